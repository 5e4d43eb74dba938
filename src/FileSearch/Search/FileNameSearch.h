#pragma once

#include "FileSearch/Index/FileMatcher.h"
#include "FileSearch/Index/FileNameRequest.h"
#include "FileSearch/Index/IndexedFolders.h"
#include "FileSearch/Index/NetworkSearchSnapshot.h"
#include "FileSearch/Query/FileSearchOptions.h"
#include "FileSearch/Query/FileSearchResult.h"
#include "FileSearch/Search/BestFileResults.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The folders of a whole index that may hold the rows of the queries typed on from a plain query,
// so that the next keystroke reads only those. Valid for the very folder table it was made from, of
// which it keeps a copy. The index keeps the last one for its search queue without reading it.
struct FileNameFolderSelection {
    using Places = std::array<std::vector<std::uint32_t>, IndexedFolders::partitionCount>;
    IndexedFolders folders;
    std::vector<QByteArray> words;  // the query's distinct words, in order
    // Per partition, the places of the folders, in increasing order. `matched`: every folder
    // but those where the matcher found no row at any score: a query of as many distinct
    // words, each beginning with the word in the same place here, has its rows among them.
    // `held`: every folder where each word may be in some name (by the summaries) or in the path
    // (by its block's bits, or read), and every `matched` one: a query whose words each begin
    // with one of these words, with words added, has its rows among them.
    Places matched;
    Places held;
    // The places that `q` may be found among in `table` (its `held` ones, all of whose folders
    // are to be selected for the next keystroke; and of those the `matched` ones, where its
    // rows may be, when it has as many words typed on in place), or nulls.
    struct Covering {
        const Places* held = nullptr;
        const Places* matched = nullptr;
        explicit operator bool() const { return held != nullptr; }
    };
    Covering covering(const FileMatcher::Query& q, const IndexedFolders& table) const;
};

// A folder table's key with its ASCII capitals lowered, as the search last lowered it for one
// thread, kept while the same folder is asked again.
struct FolderKeyRoom {
    std::vector<unsigned char> bytes;
    const void* of = nullptr;  // the block of the key it was lowered from
    qsizetype size = 0;
    bool foldable = false;
};

// The lowered bytes of the whole keys that folder keys refer to for the front of their paths
// (FileNameSearch.cpp), kept by one search thread.
class LoweredKeyFronts;

// One name search run: the request (query, page size, boosts, preferred folder, scope, options)
// with what the index adds to it: the network snapshots that may be searched and the folders the
// keystroke before selected. A run reads an immutable folder table and keeps no state once it
// returns; a cancelled run gives nothing. It reads the preferred folder as the index resolved it
// and never the front window's title.
struct FileNameSearch : FileNameRequest {
    using Cancelled = std::function<bool()>;
    using FolderSelection = FileNameFolderSelection;

    FileNameSearch() = default;
    explicit FileNameSearch(FileNameRequest request) : FileNameRequest(std::move(request)) { }

    std::vector<NetworkSearchSnapshot> network;
    // When set and it covers the query, only these folders are searched.
    std::shared_ptr<const FolderSelection> narrowTo;
    // When set, a whole-index run of a plain query sets it to the folders that may hold the
    // query's rows (or to null when it cannot tell).
    std::shared_ptr<const FolderSelection>* selected = nullptr;

    // One search with the homophone retry: none when cancelled.
    std::optional<Page> run(const IndexedFolders& folders, const Cancelled& isCancelled) const;
    // One pass without the retry.
    std::optional<Page> matchingPage(const IndexedFolders& folders, const Cancelled& isCancelled) const;

    // Offers the matches of one folder's table to the collector.
    void match(const FolderEntries& entries, const QString& folder, BestFileResults& collector, bool direct,
               std::optional<double> since, double folderMaxBoost, const Cancelled& isCancelled) const;
    // Per query word, whether it occurs in the folder words (or names it by an alias).
    std::vector<bool> wordsInFolder(const QString& folderWords) const;
    // The same for one word.
    static bool wordsInFolder(const QString& folderWords, const FileMatcher::Term& word);
    // The kind, date and size filters; the row with its metadata when they were read.
    std::optional<FileSearchResult> accepted(FileSearchResult row, std::optional<double> since) const;
    std::optional<FileSearchMetadata> metadata(const QString& path) const;
    // The snapshot with the longest root covering `path`.
    const NetworkSearchSnapshot* networkSnapshot(const QString& path) const;

    // The final rows of a collector.
    std::vector<FileSearchResult> finish(BestFileResults& collector, bool preferPath, std::optional<double> since) const;

    // How many workers a whole-index search over these sources uses.
    static int workerCount(const std::vector<const IndexedFolders*>& sources);
    // Below this many names in every source one thread searches.
    static constexpr qint64 parallelThreshold = 16384;
    // The most workers a search uses (8; a benchmark lowers it to compare with one worker).
    static inline std::atomic<int> workerCap{8};
    // Whether a whole-index search passes over the blocks of folders whose bits lack a word (a
    // test or benchmark turns it off to compare: the pages are the same either way).
    static inline std::atomic<bool> passesOverBlocks{true};
    // The folders whose records whole-index searches have matched so far (a benchmark reads it).
    static inline std::atomic<qint64> foldersMatched{0};
    // At most this many folders left to read by the bits of the partitions and blocks: one thread
    // reads them.
    static constexpr qsizetype fewFoldersToRead = 4096;

private:
    friend struct FileNameFolderSelection;

    // A query's words each once, with how often each was typed: a pasted text repeats its words,
    // and every folder then costs the distinct words, not the typed ones.
    struct Words {
        std::vector<FileMatcher::Term> terms;
        std::vector<int> repeats;
        // Per word with a pronunciation (a homophone query's), its syllables spelled in ASCII and
        // their bits: a name's pinyin holds the syllables whole only where the name's syllable
        // steps spell them, so a folder or partition whose steps miss one holds no such name.
        struct Spoken {
            std::vector<std::uint8_t> bytes;
            NameGrams grams = NameGrams::empty();
            // Its pairs of adjacent syllables, which such a name's pinyin has too.
            FolderEntries::SpokenPairs pairs{};
        };
        std::vector<std::optional<Spoken>> spoken;
        explicit Words(const std::vector<FileMatcher::Term>& typed);
        // Whether a folder's names may hold word `w` by its pronunciation.
        bool mayBeSpoken(const FolderEntries& entries, size_t w) const;
    };
    // A query prepared once per run or worker.
    // What a test told of each of the first 32 words of a query (bit w: word w), each asked once;
    // a later word is asked every time.
    struct WordAnswers {
        std::uint32_t known = 0;
        std::uint32_t yes = 0;
        template <class Ask>
        bool of(size_t w, Ask&& ask)
        {
            if (w >= 32) return ask();
            const std::uint32_t bit = std::uint32_t(1) << w;
            if (!(known & bit)) {
                known |= bit;
                if (ask()) yes |= bit;
            }
            return (yes & bit) != 0;
        }
    };
    struct Prepared {
        const FileMatcher::Query& q;
        Words words;
        std::optional<Words> nameWords;
        bool asksForDotName = false;  // some word or folder name begins with "."
        // A name may hold some words while the folder's path holds the others: its folder words
        // are read (several words, or one word with a suffix filter).
        bool readsFolderWords = false;
        // Every word is part of the full name, so an entry that has the full name holds them all.
        bool fullNameHoldsWords = true;
        // What the words tell before a folder is read, with the full name kept as a plain name's
        // search keeps it.
        FolderEntries::WordPlan plan;
        std::optional<FolderEntries::WordPlan> namePlan;
        bool readsMetadata = false;  // the options or filters ask for each row's metadata
        bool allowEmpty = false;  // a row that holds no word may be listed
        // The folder aliases, read when first asked and kept: the folders of a run ask them one
        // after another, and each lookup of the table stats the user-dirs file, which costs far
        // more than a folder's summaries.
        const FileMatcher::Aliases& aliases() const
        {
            if (!m_aliases) m_aliases = FileMatcher::folderAliases();
            return *m_aliases;
        }
        mutable std::optional<FileMatcher::Aliases> m_aliases;
        // Room that matchWith reuses from folder to folder: one thread uses a Prepared.
        mutable QString foldedPath;
        mutable std::vector<bool> folderTerms;
        mutable std::vector<bool> wordsInNames;
        mutable FolderKeyRoom loweredKey;
        mutable QByteArray keyBytes;  // a folder's path written out from its key
        // The lowered fronts of the keys met last (see LoweredKeyFronts), made when first asked for.
        mutable std::shared_ptr<LoweredKeyFronts> loweredFronts;
        Prepared(const FileMatcher::Query& q, const FileSearchOptions& options);
        // Per word, whether it is ASCII without letters (FolderEntries::spelledOnlyInPlace): a
        // table's bytes hold it wherever a name does, its syllables included.
        std::vector<bool> inPlace;
        bool anyInPlace = false;
        // For a folder of the whole index whose path is read for the words: false when such a
        // word is in none of its table's bytes nor in its path, so that no entry can hold it. The
        // table's bytes are searched, its records not read.
        bool bytesOrPathMayHold(const FolderEntries& entries, const IndexedFolders::Key& key) const;
        // For a folder of the whole index whose path is read for the words: true when some word
        // is in none of its names by their summaries and, by pathsAbsent, in none of its block's
        // paths, so that no entry can hold it. Neither the path nor the table's bytes are read.
        bool inNoNameNorPath(const FolderEntries& entries) const;
        // Whether some word of digits is in neither the table nor the path of the block's folder
        // `index`, by the block's bits of them (NameBlockGrams::folderMayHoldDigits): the folder
        // has no row, and neither its table nor its path is read to tell. Null bits tell nothing.
        bool digitsInNoNameNorPath(const NameBlockGrams* block, std::size_t index) const;
        // Per word of digits (inPlace), its triples of digits as a block keeps a folder's
        // (NameBlockGrams::folderDigitBits); 0 for the others, for a word of fewer than three
        // digits in a row, and for one that may name a folder by an alias.
        std::vector<std::uint64_t> digitBits;
        // Whether the syllables of some name of the table may spell word `w`
        // (FolderEntries::spellsInBytes), kept for the table last asked: the walk over its bytes
        // is made once for each word of the folder that namesOrPathMayHold or matchWith asks
        // (set afresh for each folder).
        bool spells(const FolderEntries& entries, size_t w) const;
        mutable WordAnswers spelled;
        // FolderEntries::mayHold of word `w` (of the first 32) in the table last asked, kept from
        // mayReach's start on: the tests that mayReach and then namesOrPathMayHold make of a
        // folder ask it of each word several times. heldBits: all of them, as
        // FolderEntries::wordCaps takes them.
        bool held(const FolderEntries& entries, size_t w) const;
        std::uint32_t heldBits(const FolderEntries& entries) const;
        mutable const FolderEntries* heldTable = nullptr;
        mutable WordAnswers heldWords;
        // False only when no entry of the table can be reported, told by its summaries alone
        // (neither its path nor its records are read): each word of a pass must be in a name or
        // in its syllables, unless the folder's path may stand in for it.
        bool mayMatch(const FolderEntries& entries) const;
        // Whether a folder may hold rows of the words at any cutoff: each word may be in some
        // name (its summaries) or is in the path (`key`; by pathsAbsent first, when set). A word
        // shorter than shortestWordInBlockBits is taken to be in the path; one shorter than
        // shortestWordInPaths is judged by the block's bits alone, without reading the path.
        bool mayHoldRows(const FolderEntries& entries, const IndexedFolders::Key& key) const;
        // Whether word `w` may be in some name of the folder, by its summaries (as mayHoldRows
        // asks them first).
        bool namesMayHold(const FolderEntries& entries, size_t w) const;
        static constexpr size_t shortestWordInBlockBits = 3;
        static constexpr size_t shortestWordInPaths = 4;
        // False only when no folder that `counts` counts can pass mayMatch nor hold a word in its
        // path: each word of a pass has a triple in none of their names, syllables and paths.
        // Null counts tell nothing.
        // The same for a block of a partition's folders, by its bits (IndexedFolders::blockGrams),
        // which keep the paths apart: a path stands in for a word only where a folder word can.
        // With `heldInPaths`, whether the block may hold a folder that mayHoldRows holds: a path
        // stands in for every word.
        template <class Grams>
        bool mayMatchIn(const Grams* counts, bool heldInPaths = false) const;
        // Whether some name or syllable that `counts` counts may hold word `w` of a pass (an alias
        // or a lone surrogate tells nothing).
        template <class Grams>
        bool wordMayBeIn(const Grams& counts, const Words& pass, size_t w) const;
        // wordMayBeIn of word `w` of the query's words in a block, kept for the block last asked
        // (blockWords): a block is asked both whether its names may hold a row (mayMatchIn) and what its heads
        // let a row reach (blockMayReach), and its bits are read once for both.
        bool wordMayBeInBlock(const NameBlockGrams& block, size_t w) const;
        mutable const NameBlockGrams* wordsBlock = nullptr;
        mutable WordAnswers blockWords;
        // The same for the words of one pass.
        template <class Grams>
        bool mayPassIn(const Grams* counts, const Words& pass, bool heldInPaths = false) const;
        // Set by a whole-index worker for the folders it is about to match: no name of theirs can
        // hold the name terms (mayPassIn), so they are matched by the words alone.
        mutable bool nameWordsAbsent = false;
        // Whether the name terms are matched too.
        bool hasNamePass() const { return nameWords && !nameWordsAbsent; }
        // Set by a whole-index worker for the folders it is about to match, one flag per word:
        // the word has a triple in none of their names, so none holds it in its letters, and only
        // its syllables or the folder's path can stand in for it. Empty: nothing is known.
        mutable std::vector<bool> lettersAbsent;
        // Sets lettersAbsent from a partition's counts (null: nothing is known).
        void settleLettersAbsent(const NameTripleCounts* counts) const;
        // Set by a whole-index worker for the block of folders it is matching, one flag per word:
        // the word is in none of the block's paths (nor stands for a folder by an alias), so a
        // folder none of whose names can hold it has no row, and its path is not read. Empty:
        // nothing is known.
        mutable std::vector<bool> pathsAbsent;
        // Sets pathsAbsent from a block's bits (null: nothing is known).
        void settlePathsAbsent(const NameBlockGrams* block) const;
        // Whether the paths of the block settled may hold the first word: for a query of one word,
        // whether a folder of the block that no name holds it in may still hold it in its path.
        bool pathsMayHoldFirstWord() const { return pathsAbsent.empty() || !pathsAbsent.front(); }
        // pathsAbsent as bits (bit w: word w, of the first 32), for one folder of the whole index
        // that matchWith is about to read: a word whose bit is set is in none of its block's
        // paths, so matchWith reads no path for it. 0: nothing is known.
        std::uint32_t pathsAbsentBits() const;
        mutable std::uint32_t wordsInNoPath = 0;
        // Set by a whole-index worker for a folder that its block's heads tell lies inside a
        // folder whose name begins with "." (the query asking for no dot name): each of its rows
        // loses hiddenPoints, so matchWith reads its names at a floor that much higher.
        mutable bool hiddenFolder = false;
        // For a folder of the whole index (its table and key), whether at a collector's cutoff
        // score (cutoffScore) and with the folder's largest boost an entry may still be found by
        // the words or the name terms and enter the page, or have the full name. Told by the
        // summaries and the key alone; a folder turned away here gives no row in matchWith.
        // `keyBonus`, when given, is keyFolderBonus of the key when known, else set to it when it
        // was worked out.
        bool mayReach(const FolderEntries& entries, const IndexedFolders::Key& key, double cutoff, double folderMaxBoost,
                      std::optional<std::optional<double>>* keyBonus = nullptr) const;
        // mayReach of every folder of a block at once, by its tables' heads folded together and
        // the largest boost of any folder (`mostBoost`): false only when mayReach is false for
        // each of them. Told before any of their tables is read. Without `withKept` the full name
        // has no place of its own: false when no row, the full name's either, reaches the cutoff.
        bool blockMayReach(const NameBlockGrams* block, double cutoff, double mostBoost, bool withKept = true) const;
        // For a folder of the whole index whose path is read for the words (readsFolderWords,
        // without name terms): false when some word can be neither in a name, by the summaries,
        // nor in the path, by the key; or when no word can be in a name and there is no suffix
        // filter. Such a folder gives no row in matchWith, which would read its records to tell.
        // A word of digits is then looked for in the table's bytes (bytesOrPathMayHold), and last
        // a word that only the syllables' steps let through is walked over them (spells).
        bool namesOrPathMayHold(const FolderEntries& entries, const IndexedFolders::Key& key) const;
        // Whether namesOrPathMayHold, asked of the folder, would search its table's bytes for a
        // word of digits without reading its path first: every other word may be in a name by the
        // summaries (or spelled by its syllables). A folder whose path has to tell first mostly
        // goes no further, and its table is not asked for ahead.
        bool bytesSearchedFirst(const FolderEntries& entries) const;
        // False only when no path that `counts` counts can have a component that is one of the
        // query's folder names: every folder there earns no folder bonus. Null counts tell nothing.
        bool folderNamesMayBeIn(const NameTripleCounts* counts) const;
        // The query's folder names, as UTF-8, set by set.
        std::vector<std::vector<QByteArray>> folderSets;
        // FileMatcher::Query::folderBonus of a folder's path, from the folder table's key of it:
        // none when the path is not ASCII (the query's own comparison then decides).
        std::optional<double> keyFolderBonus(QByteArrayView key) const;
        // The same for a query that names one folder.
        std::optional<double> oneFolderBonus(QByteArrayView key) const;
    };
    // A folder being matched: its path, or the folder table's key of it, from which the path is
    // made once, when first needed.
    class MatchedFolder {
    public:
        explicit MatchedFolder(const QString& path) : m_path(path) { }
        // With keyFolderBonus of the key when it is known already.
        explicit MatchedFolder(const IndexedFolders::Key& key, std::optional<std::optional<double>> keyBonus = std::nullopt)
            : m_key(&key), m_keyBonus(keyBonus)
        {
        }
        const QString& path() const
        {
            if (!m_path) {
                QByteArray room;
                m_path = IndexedFolders::pathOf(m_key->bytes(room));
            }
            return *m_path;
        }
        // The key when the folder came from a table, else none.
        const IndexedFolders::Key* key() const { return m_key; }
        const std::optional<std::optional<double>>& keyBonus() const { return m_keyBonus; }
        // What Prepared::spells was already told of its table.
        WordAnswers spelled;
        // What FolderEntries::findsNowhere found of its table, when it was asked.
        const FolderEntries::BytesSearched* searched = nullptr;

    private:
        const IndexedFolders::Key* m_key = nullptr;
        std::optional<std::optional<double>> m_keyBonus;
        mutable std::optional<QString> m_path;
    };
    // The best rows that the workers of one whole-index search have found so far, all of them
    // together: once a page's worth are known, a row below every one of them is of no use to any
    // worker, however few rows its own worker has found.
    class SharedBest;
    // Per-folder inputs that differ between the search's own query and a worker's copy.
    // `sharedCutoff`, when given, is the best cutoff score any worker's collector of the same
    // search has reached (+infinity: a page of exact names): a row below it is of no use anywhere.
    // `wordStarts`, when given, is set to whether the floor asked only for names that begin with
    // a word (so that the names' bytes were hardly read). `sharedBest`, when given, hears of every
    // row the collector is offered, and raises `sharedCutoff`. `noMatch`, when given, is set to
    // whether the folder was found to hold no row at any score (read with no floor, or passed
    // over by what its summaries tell at every score).
    void matchWith(const Prepared& prepared, const FolderEntries& entries, const MatchedFolder& folder,
                   BestFileResults& collector, bool direct, std::optional<double> since, double folderMaxBoost,
                   const Cancelled& isCancelled, std::atomic<double>* sharedCutoff = nullptr, bool* wordStarts = nullptr,
                   SharedBest* sharedBest = nullptr, bool* noMatch = nullptr) const;
    // The score a row must beat to enter the collector's page (or the best cutoff of all the
    // search's workers): +infinity once the page holds only exact names, -infinity while it is
    // not full or when rows are not ordered by relevance.
    static double cutoffScore(const BestFileResults& collector, const std::atomic<double>* sharedCutoff);
    QHash<QString, double> folderBoosts() const;
    std::optional<Page> folderMode(const IndexedFolders& folders, QString folder, bool listsChildren, std::optional<double> since,
                                   const QHash<QString, double>& folderBoost, const Cancelled& isCancelled, bool& fallBack) const;
    std::optional<Page> scopeWalk(std::optional<double> since, const QHash<QString, double>& folderBoost,
                                  const IndexedFolders& folders, const Cancelled& isCancelled) const;
    std::optional<Page> wholeIndex(const IndexedFolders& folders, std::optional<double> since,
                                   const QHash<QString, double>& folderBoost, const Cancelled& isCancelled) const;
    // Whether the partitions' and blocks' bits leave at most fewFoldersToRead folders of a whole
    // index to read for the query.
    bool hasFewBlocksToRead(const IndexedFolders& folders) const;
    bool hasWords() const { return !query.terms.empty(); }
    // Whether a whole-index run of this query can tell the folders that may hold its rows.
    static bool selectsFolders(const FileMatcher::Query& q);
};
