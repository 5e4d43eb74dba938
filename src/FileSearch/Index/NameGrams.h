#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

// What a folder's names hold, kept beside its name table so that a search can pass over the
// folder without reading a name: four Bloom filters. The first holds the byte triples of the
// names' lower-case forms and, hashed otherwise, the triples of bytes that a pinyin match of an
// ASCII word can step through in the names' syllables (from byte to byte within a syllable, or
// from any byte of a syllable to the first byte of the next; three syllables of one letter each,
// such as the letters of a Chinese name's English words, also as a name's triple, which they
// mostly are already). Triples of three digits, of the forms and of the steps alike, are kept in a
// filter of their own: there are only a thousand of them and a folder holds few, so a number is
// not let through by a common triple of letters or syllables that happens to share its bit. The
// third holds the pairs of syllable steps. A word can be in a name only when every triple of the
// word is in the first two; an ASCII word can match a name's syllables only when every pair of
// adjacent bytes of the word is in the third and every triple among the steps' (a name's triples
// say nothing of its syllables). Each filter has one bit per entry.
//
// A fourth filter holds the pairs of adjacent ASCII letters of the lower-case forms: a word of two
// letters has no triple, and the folder's pairs of all bytes (FolderEntries::namePairs, 64 bits
// for every byte pair, also those of the UTF-8 of Chinese names) are mostly all set, so without
// it a word like "zw" (pinyin initials, which no name spells in letters) would be taken as held by
// nearly every folder, worth a word's points in a name rather than pinyin's.
//
// The same type holds a word's bits, which are then compared with a folder's.
struct NameGrams {
    // 80 bytes a folder in all: a million names in fifty thousand folders cost about 4.4 bytes a
    // name (the letter pairs 0.9 of them), and the folder table's node grows by as much.
    static constexpr std::size_t tripleWords = 5;  // 320 bits
    static constexpr std::size_t digitWords = 1;  // 64 bits
    static constexpr std::size_t syllableWords = 2;  // 127 bits and spokenFolder
    static constexpr std::size_t letterWords = 2;  // 128 bits

    // A folder's filters start full: they tell nothing until its names are added.
    // The letter pairs first: a folder table keeps them in its first 64 bytes (see FolderEntries).
    std::array<std::uint64_t, letterWords> letterPairs;
    std::array<std::uint64_t, tripleWords> triples;
    std::array<std::uint64_t, digitWords> digitTriples;
    std::array<std::uint64_t, syllableWords> syllablePairs;

    // Every bit set (a folder's, telling nothing) or none (a word's, asking nothing).
    static NameGrams full();
    static NameGrams empty();

    // Adds the triples and the letter pairs of a lower-case form.
    void addForm(std::span<const std::uint8_t> form);
    // Adds the steps of a pinyin form in the packed syllables of PinyinIndex::packSyllables (a
    // byte below 128 begins a syllable, a byte with the top bit set continues one, 0 is a
    // syllable without an ASCII reading), as pairs and as triples.
    void addPinyin(std::span<const std::uint8_t> packed);

    // A word's bits: the triples and the letter pairs of its bytes, and when it is ASCII and
    // shorter than `pinyinBytes` the pairs of its adjacent bytes as syllable steps.
    static NameGrams ofWord(std::span<const std::uint8_t> bytes, bool isASCII);
    // Words of this many bytes and more are matched against syllables another way, and ask
    // nothing of the second filter.
    static constexpr std::size_t pinyinBytes = 64;

    // Whether every triple of `word` is among this folder's.
    bool mayHoldTriples(const NameGrams& word) const
    {
        std::uint64_t missing = 0;
        for (std::size_t i = 0; i < tripleWords; ++i) missing |= word.triples[i] & ~triples[i];
        for (std::size_t i = 0; i < digitWords; ++i) missing |= word.digitTriples[i] & ~digitTriples[i];
        return missing == 0;
    }
    // Adds a triple of a lower-case form, and a triple of syllable steps (`letters`: three
    // syllables of one letter each, added as a form's triple).
    void addTriple(std::uint8_t a, std::uint8_t b, std::uint8_t c)
    {
        if (areDigits(a, b, c)) {
            const unsigned bit = digitTripleBit(a, b, c);
            digitTriples[bit >> 6] |= std::uint64_t(1) << (bit & 63);
            return;
        }
        const unsigned bit = tripleBit(a, b, c);
        triples[bit >> 6] |= std::uint64_t(1) << (bit & 63);
    }
    void addStepTriple(std::uint8_t a, std::uint8_t b, std::uint8_t c, bool letters)
    {
        if (areDigits(a, b, c)) {
            addTriple(a, b, c);
            return;
        }
        // Three one-letter syllables also stand for a name's triple; the steps keep it too, so that
        // a word spelled by syllables is asked of the steps alone.
        if (letters) addTriple(a, b, c);
        const unsigned bit = syllableTripleBit(a, b, c);
        triples[bit >> 6] |= std::uint64_t(1) << (bit & 63);
    }
    // Whether some folder's name (or some display name) has a pinyin form: the last bit of
    // `syllablePairs`, which no step sets. A word that the names can only spell in syllables is
    // found only in such names, so without one no entry that a word finds so is a folder.
    bool spokenFolder() const { return (syllablePairs[syllableWords - 1] >> 63) & 1; }
    void addSpokenFolder() { syllablePairs[syllableWords - 1] |= std::uint64_t(1) << 63; }

    // Whether every pair of adjacent ASCII letters of `word` is among this folder's.
    bool mayHoldLetterPairs(const NameGrams& word) const
    {
        std::uint64_t missing = 0;
        for (std::size_t i = 0; i < letterWords; ++i) missing |= word.letterPairs[i] & ~letterPairs[i];
        return missing == 0;
    }
    // Whether every step of a word (its grams and its bytes) is among this folder's: each pair,
    // and each triple either as syllable steps or, where three syllables of one letter each
    // spell it, as a name's triple.
    bool maySpellSyllables(const NameGrams& word, std::span<const std::uint8_t> bytes) const;

    // The bit of a triple of syllable steps: hashed otherwise than a name's triples, so that a
    // word spelled by a name's syllables is not taken for a word in its name.
    static unsigned syllableTripleBit(std::uint8_t a, std::uint8_t b, std::uint8_t c)
    {
        const std::uint32_t h = (std::uint32_t(a) << 16 | std::uint32_t(b) << 8 | c) * 0x85EBCA77u;
        return unsigned((std::uint64_t(h) * (tripleWords * 64)) >> 32);
    }

    static unsigned tripleBit(std::uint8_t a, std::uint8_t b, std::uint8_t c)
    {
        const std::uint32_t h = (std::uint32_t(a) << 16 | std::uint32_t(b) << 8 | c) * 0x9E3779B1u;
        return unsigned((std::uint64_t(h) * (tripleWords * 64)) >> 32);
    }
    // Whether three bytes are all ASCII digits, and the bit of such a triple.
    static bool areDigits(std::uint8_t a, std::uint8_t b, std::uint8_t c)
    {
        return std::uint8_t(a - '0') <= 9 && std::uint8_t(b - '0') <= 9 && std::uint8_t(c - '0') <= 9;
    }
    static unsigned digitTripleBit(std::uint8_t a, std::uint8_t b, std::uint8_t c)
    {
        const std::uint32_t value = std::uint32_t(a - '0') * 100 + std::uint32_t(b - '0') * 10 + std::uint32_t(c - '0');
        const std::uint32_t h = (value + 1) * 0x9E3779B1u;
        return unsigned((std::uint64_t(h) * (digitWords * 64)) >> 32);
    }
    // Whether two adjacent bytes are both lower-case ASCII letters, and the bit of such a pair.
    static bool areLetters(std::uint8_t a, std::uint8_t b)
    {
        return std::uint8_t(a - 'a') <= 'z' - 'a' && std::uint8_t(b - 'a') <= 'z' - 'a';
    }
    static unsigned letterPairBit(std::uint8_t a, std::uint8_t b)
    {
        const std::uint32_t h = (std::uint32_t(a) << 8 | b) * 0x9E3779B1u;
        return unsigned((std::uint64_t(h) * (letterWords * 64)) >> 32);
    }
    // A syllable byte "v" stands for a typed "u" too: both count as "u".
    static unsigned syllablePairBit(std::uint8_t a, std::uint8_t b)
    {
        a = a == 'v' ? 'u' : a;
        b = b == 'v' ? 'u' : b;
        const std::uint32_t h = (std::uint32_t(a) << 8 | b) * 0x85EBCA77u;
        return unsigned((std::uint64_t(h) * (syllableWords * 64 - 1)) >> 32);  // the last bit is spokenFolder's
    }

    bool operator==(const NameGrams&) const = default;
};

// The byte triples of many folders' names, of their pinyin steps (as NameGrams adds them) and of
// their lower-case paths, each counted in two of 65,536 buckets: kept for a whole partition of a
// folder table, so that a search passes over the partition when a word has a triple whose buckets
// are not both counted, without reading a single folder's summary. The byte pairs of the same
// forms and steps are counted too (hashed otherwise), for words of two bytes, which have no
// triple: the first letters of a word that no name holds ("xy") then pass over whole partitions
// as the word does. A count takes half a byte (bucket 2i the low half of byte i) and stops at 15,
// then stays: removing a table takes away what adding it counted, except from a full bucket, which
// says "may" for good. 32 KB however many folders it counts.
class NameTripleCounts {
public:
    static constexpr std::size_t bucketCount = std::size_t(1) << 16;

    // Counts (sign 1) or takes back (sign -1) the triples of a lower-case form.
    void addForm(std::span<const std::uint8_t> form, int sign);
    // The same for the steps of a pinyin form (NameGrams::addPinyin), each triple under the hash
    // of syllable steps (also where three one-letter syllables spell it: a name's triple that is
    // not in its form is not one of its letters).
    void addPinyin(std::span<const std::uint8_t> packed, int sign);

    // The buckets that forms' triples and pairs fall into, each time one falls into one (both of a
    // triple's two), gathered while folders are read and counted later, partition by partition: the
    // counting then works in one partition's 64 KB at a time rather than in all of them in turn.
    class Staged {
    public:
        Staged() = default;
        Staged(Staged&&) = default;
        Staged& operator=(Staged&&) = default;

        void addForm(std::span<const std::uint8_t> form);
        // addForm and addDigitQuads, and `grams`.addForm of the same form, in one walk over it
        // (its buckets counted straight away while a NameBlockGrams::Gathering counts them so).
        void addFormWith(NameGrams& grams, std::span<const std::uint8_t> form);
        void addPinyin(std::span<const std::uint8_t> packed);
        // addPinyin and addPinyinDigitQuads, and `grams`.addPinyin of the same form, in one walk
        // over its steps (counted as addFormWith counts).
        void addPinyinWith(NameGrams& grams, std::span<const std::uint8_t> packed);
        // For a block's bits only (NameBlockGrams): the runs of four digits of a form, and those a
        // pinyin match can step through in the syllables (as forEachPinyinStep steps).
        void addDigitQuads(std::span<const std::uint8_t> form);
        void addPinyinDigitQuads(std::span<const std::uint8_t> packed);
        // For a block: a lower-case path, counted by a partition's counts as a form is
        // (countStaged) but kept out of the block's bits of names, its triples kept apart
        // (NameBlockGrams::pathsMayHold), and its runs of four digits.
        void addPath(std::span<const std::uint8_t> path);
        std::size_t size() const { return m_buckets.size(); }

        // Buckets written in place at the end: room taken with grow() is left unwritten (a vector
        // would clear it first) until the writer fills it, and the room is kept when it is emptied.
        class Buckets {
        public:
            const std::uint16_t* data() const { return m_data.get(); }
            const std::uint16_t* begin() const { return m_data.get(); }
            const std::uint16_t* end() const { return m_data.get() + m_size; }
            std::size_t size() const { return m_size; }
            bool empty() const { return m_size == 0; }
            void clear() { m_size = 0; }
            // Room for `n` more at the end, counted in size(): the caller writes all of it, or
            // gives back what it left with cutTo().
            std::uint16_t* grow(std::size_t n)
            {
                if (m_size + n > m_capacity) reserve(std::max(m_size + n, 2 * m_capacity));
                std::uint16_t* const at = m_data.get() + m_size;
                m_size += n;
                return at;
            }
            void cutTo(const std::uint16_t* end) { m_size = std::size_t(end - m_data.get()); }

        private:
            void reserve(std::size_t capacity);
            std::unique_ptr<std::uint16_t[]> m_data;
            std::size_t m_size = 0;
            std::size_t m_capacity = 0;
        };

    private:
        friend class NameTripleCounts;
        friend class NameBlockGrams;
        template <class Out>
        void formWith(NameGrams& grams, std::span<const std::uint8_t> form, Out put);
        Buckets m_buckets;
        // Where addFormWith and addPinyinWith count their buckets instead of staging them: a
        // gathering block's counts, which take them while they are at hand.
        std::uint8_t* m_counting = nullptr;
        std::vector<std::uint16_t> m_quads;  // 0 to 9999, the four digits' value
        std::vector<std::uint16_t> m_paths;  // the first buckets of the paths' triples
        Buckets m_pathForms;  // the paths' buckets as a form's (both of each)
    };
    // Counts every bucket of `staged` as addForm and addPinyin would have (sign 1), and empties it.
    void add(Staged& staged);
    // The same, leaving `staged` as it is (for NameBlockGrams to take next).
    void countStaged(const Staged& staged);

    // Whether every triple of a word's bytes is counted as a name's or a path's, or, with
    // `syllables`, as a pinyin step; a word of two bytes the same for its pair. A word of one byte
    // may always be there.
    bool mayHold(std::span<const std::uint8_t> word, bool syllables) const;
    // The same asked of any filter that holds the same buckets: `counted(both)` tells whether
    // both buckets of a triple or pair (as buckets() packs them) are held.
    template <class Counted>
    static bool mayHoldBy(std::span<const std::uint8_t> word, bool syllables, Counted&& counted)
    {
        if (word.size() == 2)
            return counted(pairBuckets(word[0], word[1])) || (syllables && counted(syllablePairBuckets(word[0], word[1])));
        // A name holds every triple of the word, or its syllables spell every one: one kind alone
        // has to hold them all.
        auto all = [&](auto&& bucketsOf) {
            for (std::size_t i = 2; i < word.size(); ++i)
                if (!counted(bucketsOf(word[i - 2], word[i - 1], word[i]))) return false;
            return true;
        };
        return all(&NameTripleCounts::buckets) || (syllables && all(&NameTripleCounts::syllableBuckets));
    }

    // Adds every count of `other` (a bucket full in either, or by the sum, is full): what counting
    // other's triples here one by one would give.
    void add(const NameTripleCounts& other);
    // Every bucket back to 0.
    void clear() { m_counts.fill(0); }

    bool operator==(const NameTripleCounts&) const = default;

private:
    friend class NameBlockGrams;
    // A triple's two buckets, the first in the low half; a syllable step's are hashed otherwise.
    static std::uint32_t buckets(std::uint8_t a, std::uint8_t b, std::uint8_t c)
    {
        return std::uint32_t((std::uint64_t(a) << 16 | std::uint64_t(b) << 8 | c) * 0x9E3779B97F4A7C15ull >> 32);
    }
    static std::uint32_t syllableBuckets(std::uint8_t a, std::uint8_t b, std::uint8_t c)
    {
        return std::uint32_t((std::uint64_t(a) << 16 | std::uint64_t(b) << 8 | c) * 0xC2B2AE3D27D4EB4Full >> 32);
    }
    // A pair's two buckets, and a syllable step's (its "v"s read as "u", as syllablePairBit reads them).
    static std::uint32_t pairBuckets(std::uint8_t a, std::uint8_t b)
    {
        return std::uint32_t((std::uint64_t(a) << 8 | b | std::uint64_t(1) << 24) * 0x165667B19E3779F9ull >> 32);
    }
    static std::uint32_t syllablePairBuckets(std::uint8_t a, std::uint8_t b)
    {
        a = a == 'v' ? 'u' : a;
        b = b == 'v' ? 'u' : b;
        return std::uint32_t((std::uint64_t(a) << 8 | b | std::uint64_t(1) << 24) * 0xD6E8FEB86659FD93ull >> 32);
    }
    static constexpr unsigned full = 15;
    unsigned countOf(std::uint32_t bucket) const { return unsigned(m_counts[bucket >> 1] >> ((bucket & 1) * 4)) & full; }
    void countOne(std::uint16_t bucket)
    {
        std::uint8_t& pair = m_counts[bucket >> 1];
        const unsigned shift = (bucket & 1u) * 4;
        if (((pair >> shift) & full) != full) pair = std::uint8_t(pair + (1u << shift));
    }
    void count(std::uint32_t both, int sign)
    {
        for (const std::uint32_t bucket : {both & 0xFFFF, both >> 16}) {
            std::uint8_t& pair = m_counts[bucket >> 1];
            const unsigned shift = (bucket & 1u) * 4;
            const unsigned c = (unsigned(pair) >> shift) & full;
            // Taking one from 0 (a table taken back that was never counted) makes the bucket full.
            if (c != full) pair = std::uint8_t((pair & ~(full << shift)) | (((c + unsigned(sign)) & full) << shift));
        }
    }
    bool counted(std::uint32_t both) const { return countOf(both & 0xFFFF) != 0 && countOf(both >> 16) != 0; }

    std::array<std::uint8_t, bucketCount / 2> m_counts{};
};

// The first summary bytes of a block's tables folded together (FolderEntries::Heads): each bit
// that any of them has, the least depth and the fewest characters of a file. A search asks them
// before any table of the block, and a floor that none of its tables could reach passes over it.
struct FolderHeads {
    std::uint32_t leads = 0;
    std::uint32_t wordStarts = 0;
    std::uint16_t lengths = 0;
    std::uint8_t depth = 255;
    std::uint8_t shortestFile = 80;  // 0 tells nothing
    bool hasPronunciations = false;
    bool any = false;  // some table was folded in
    // The forms and stems of one or two bytes alone (all bits: not known), by shortBit: a word of
    // one or two bytes is a whole form or stem only where its bit is set.
    std::uint64_t shortForms = ~std::uint64_t(0);
    // A byte's bit (one of its own for each lower-case ASCII letter and digit), two bytes' bit.
    static std::uint64_t shortBit(std::uint8_t first)
    {
        const unsigned bit = std::uint8_t(first - 'a') < 26   ? unsigned(first - 'a')
                             : std::uint8_t(first - '0') < 10 ? 26u + unsigned(first - '0')
                                                              : 36u + unsigned(first) % 4u;
        return std::uint64_t(1) << bit;
    }
    static std::uint64_t shortBit(std::uint8_t first, std::uint8_t second)
    {
        return std::uint64_t(1) << (40u + ((std::uint32_t(first) << 8 | second) * 0x9E3779B1u >> 16) % 24u);
    }
    // Not folded: bit i tells that the block's folder i (its place in the partition less the
    // block's first) lies inside a folder whose name begins with "." (its path holds "/."), so
    // that each of its rows loses the hidden-name points unless the query asks for a dot name.
    // Set and cleared by the folder table as folders take the places; 0 tells nothing.
    std::uint64_t hidden = 0;
    bool operator==(const FolderHeads&) const = default;
    void fold(std::uint32_t tableLeads, std::uint32_t tableWordStarts, std::uint16_t tableLengths, std::uint8_t tableDepth,
              std::uint8_t tableShortestFile, bool tablePronunciations, std::uint64_t tableShortForms = ~std::uint64_t(0))
    {
        shortForms = any ? shortForms | tableShortForms : tableShortForms;
        leads |= tableLeads;
        wordStarts |= tableWordStarts;
        lengths |= tableLengths;
        if (tableDepth < depth) depth = tableDepth;
        if (tableShortestFile < shortestFile) shortestFile = tableShortestFile;
        hasPronunciations = hasPronunciations || tablePronunciations;
        any = true;
    }
};
static_assert(sizeof(FolderHeads) == 32, "a block's heads take no more room for its hidden folders");

// The buckets of NameTripleCounts held for one block of a partition's folders (a few dozen
// folders, some thousand names): one bit a bucket, 65,536 buckets folded onto as few bits as keep
// about a fifth of them set, so that a word that no name or syllable of the block holds is told
// apart by one or two of its triples. The paths' triples are kept apart (pathsMayHold): a word that
// only a name can hold is not let through by a folder's path. A search passes over a block whose
// bits lack a word's triple as it passes over a partition whose counts do. Bits are only ever
// added: a table taken out of the block leaves its bits until the block is built again.
class NameBlockGrams {
public:
    // A block's bits from its buckets, taken table by table as they are staged, while they are
    // still in the processor's cache (a whole block's would not be). With `counts`, every bucket
    // taken is counted there too, as NameTripleCounts::countStaged counts it.
    //
    // The block's buckets are counted in counts of the block's own (one store a bucket), which
    // give its bits and are added to the partition's at the end: a count stops at 255 either way,
    // so the partition's come out as counting every bucket there would make them.
    class Gathering {
    public:
        // The longest front of a path counted last whose pairs and triples have both buckets
        // full in a partition's counts: kept by a caller that gathers one partition's blocks
        // into the same counts (which only grow meanwhile), one after the other.
        using FullFront = std::vector<std::uint8_t>;
        explicit Gathering(NameTripleCounts* counts = nullptr, FullFront* fullFront = nullptr);
        Gathering(const Gathering&) = delete;
        Gathering& operator=(const Gathering&) = delete;
        // Counts the buckets staged so far (the paths' in the partition's counts alone), and
        // empties them; the digit runs and paths stay staged for the block.
        void take(NameTripleCounts::Staged& staged);
        // From now until finish(), `staged`'s addFormWith and addPinyinWith count their buckets
        // here as they make them rather than staging them for take().
        void countAsStaged(NameTripleCounts::Staged& staged);
        // Staged::addPath of a folder's lower-case path, its pairs and triples counted in the
        // partition's counts right away. A path mostly begins with much of the block's previous
        // path, whose triples and runs of four digits are staged already (the block's bits hold
        // each once however often it comes), and with a front whose pairs and triples the
        // partition's counts hold full (where counting them again changes nothing): neither is
        // staged or counted again.
        void takePath(NameTripleCounts::Staged& staged, std::span<const std::uint8_t> path);
        // The block of every bucket taken and of what `staged` still holds (which it empties).
        NameBlockGrams finish(NameTripleCounts::Staged& staged);

    private:
        NameTripleCounts* m_counts;
        std::unique_ptr<std::uint8_t[]> m_block;  // the block's counts (64 KB)
        FullFront* m_fullFront = nullptr;
        std::vector<std::uint8_t> m_lastPath;  // the path taken last for the block
    };
    // The same bits, digit runs, heads and additions.
    bool operator==(const NameBlockGrams&) const = default;
    // Adds the buckets staged (empties `staged`), on the bits the block has.
    void add(NameTripleCounts::Staged& staged);

    bool mayHold(std::span<const std::uint8_t> word, bool syllables) const
    {
        return mayHoldDigitQuads(word) && NameTripleCounts::mayHoldBy(word, syllables, [this](std::uint32_t both) {
                   return has(std::uint16_t(both & 0xFFFF)) && has(std::uint16_t(both >> 16));
               });
    }
    // Whether every run of four digits in `word` is one of the block's. The triples of digits
    // tell little: a thousand names hold most of the thousand there are, while they hold about
    // one run of four in eight, so a number of five digits or more that no name of the block
    // holds is mostly told apart by its runs of four.
    bool mayHoldDigitQuads(std::span<const std::uint8_t> word) const
    {
        unsigned run = 0, value = 0;
        for (const std::uint8_t b : word) {
            if (std::uint8_t(b - '0') > 9) {
                run = 0;
                value = 0;
                continue;
            }
            value = (value * 10 + unsigned(b - '0')) % digitQuadCount;
            if (++run >= 4 && !hasQuad(value)) return false;
        }
        return true;
    }
    // Whether every triple of `word` (three bytes or more) and every run of four digits may be in
    // a path of the block, as its folders' keys are lowered (the names and syllables left out): a
    // word that no name of a folder can hold is then also in none of the block's paths, and no
    // path is read to tell.
    bool pathsMayHold(std::span<const std::uint8_t> word) const
    {
        if (word.size() < 3) return true;
        return mayHoldDigitQuads(word) && NameTripleCounts::mayHoldBy(word, false, [this](std::uint32_t both) {
                   return hasPath(std::uint16_t(both & 0xFFFF));
               });
    }
    // The triples of digits of each of the block's folders (by its place less the block's
    // first), from its table's bytes: 64 bits a folder, hashed otherwise than the folder's own
    // NameGrams::digitTriples, so that a number that neither holds is mostly told apart, and
    // without reading the folder's table. A word of digits whose bytes some folder's table lacks
    // is in none of its names (FolderEntries::spelledOnlyInPlace). Set by the folder table as
    // folders take the places; a place never set tells nothing.
    static std::uint64_t folderDigitBits(std::span<const std::uint8_t> bytes);
    static constexpr unsigned digitFolderCount = 64;  // IndexedFolders::blockFolders
    void setFolderDigits(std::size_t index, std::uint64_t bits);
    // Whether every triple of digits of a word (`asked`: its folderDigitBits) may be in the table
    // of the block's folder `index`.
    bool folderMayHoldDigits(std::size_t index, std::uint64_t asked) const
    {
        const Words::View<const std::uint64_t> folders = m_words[Words::folderDigits];
        return index >= folders.size() || (asked & ~folders[index]) == 0;
    }
    // The bytes of its bits.
    std::size_t size() const { return m_words.total() * sizeof(std::uint64_t); }
    // The same of the names' and syllables' bits, the digit runs and the paths' bits apart.
    std::size_t nameBitBytes() const { return bits().size() * sizeof(std::uint64_t); }
    std::size_t digitRunBytes() const { return quads().size() * sizeof(std::uint64_t); }
    std::size_t pathBitBytes() const { return pathBits().size() * sizeof(std::uint64_t); }
    std::size_t folderDigitBytes() const { return m_words[Words::folderDigits].size() * sizeof(std::uint64_t); }
    // How many tables were added since the block was built.
    std::uint32_t additions = 0;
    // Its tables' first summary bytes, set beside the bits by the folder table.
    FolderHeads heads;

private:
    NameBlockGrams() = default;
    // The bits from every bucket's bit in `all`, with the digit runs and paths of `staged`.
    void setBits(const std::uint64_t* all, NameTripleCounts::Staged& staged);
    bool has(std::uint16_t bucket) const
    {
        const unsigned bit = unsigned(bucket) >> m_shift;
        return (bits()[bit >> 6] >> (bit & 63)) & 1;
    }
    bool hasPath(std::uint16_t bucket) const
    {
        if (pathBits().empty()) return true;
        const unsigned bit = pathBit(bucket);
        return (pathBits()[bit >> 6] >> (bit & 63)) & 1;
    }
    unsigned pathBit(std::uint16_t bucket) const
    {
        return unsigned((std::uint32_t(bucket) * std::uint32_t(pathBits().size() * 64)) >> 16);
    }
    void addQuads(NameTripleCounts::Staged& staged);
    // Whether the run of four digits of `value` is one of the block's.
    bool hasQuad(unsigned value) const;
    // The runs of four digits held, by their bit in `out` (digitQuadWords words).
    void quadBits(std::uint64_t* out) const;
    void addPaths(NameTripleCounts::Staged& staged);
    static constexpr unsigned digitQuadCount = 10000;
    static constexpr std::size_t digitQuadWords = (digitQuadCount + 63) / 64;
    // The words of the names' bits, the digit runs and the paths' bits, back to back in one heap
    // block (a block of bits costs one allocation, not three), each part by its length.
    class Words {
    public:
        enum Part { names, digitRuns, paths, folderDigits };
        Words() = default;
        Words(const Words& other) { assignAll(other); }
        Words(Words&&) noexcept = default;
        Words& operator=(const Words& other)
        {
            if (this != &other) assignAll(other);
            return *this;
        }
        Words& operator=(Words&&) noexcept = default;
        std::size_t total() const { return std::size_t(m_sizes[0]) + m_sizes[1] + m_sizes[2] + m_sizes[3]; }
        bool operator==(const Words& other) const
        {
            return m_sizes == other.m_sizes && std::equal(m_words.get(), m_words.get() + total(), other.m_words.get());
        }
        // A part as an array of words (changed in place; its length by assign alone).
        template <typename Word>
        struct View {
            Word* start;
            std::size_t count;
            std::size_t size() const { return count; }
            bool empty() const { return count == 0; }
            Word* data() const { return start; }
            Word* begin() const { return start; }
            Word* end() const { return start + count; }
            Word& operator[](std::size_t i) const { return start[i]; }
        };
        View<std::uint64_t> operator[](Part part) { return {m_words.get() + offset(part), m_sizes[part]}; }
        View<const std::uint64_t> operator[](Part part) const { return {m_words.get() + offset(part), m_sizes[part]}; }
        // The part made `count` words long, of `from` when given, else of 0; the others kept.
        void assign(Part part, std::size_t count, const std::uint64_t* from = nullptr);

    private:
        std::size_t offset(Part part) const
        {
            std::size_t at = 0;
            for (int p = names; p < part; ++p) at += m_sizes[size_t(p)];
            return at;
        }
        void assignAll(const Words& other);
        std::unique_ptr<std::uint64_t[]> m_words;
        std::array<std::uint32_t, 4> m_sizes{};
    };
    Words m_words;
    Words::View<std::uint64_t> bits() { return m_words[Words::names]; }
    Words::View<const std::uint64_t> bits() const { return m_words[Words::names]; }
    Words::View<std::uint64_t> quads() { return m_words[Words::digitRuns]; }
    Words::View<const std::uint64_t> quads() const { return m_words[Words::digitRuns]; }
    Words::View<std::uint64_t> pathBits() { return m_words[Words::paths]; }
    Words::View<const std::uint64_t> pathBits() const { return m_words[Words::paths]; }
    unsigned m_shift = 0;  // a bucket's bit is bucket >> m_shift
    // quads(): the runs of four digits that the block's forms, paths and syllables hold; empty when they
    // hold none. A block holds about one in eight of the 10,000, spread evenly: they lie as their
    // values in order, each cut into a high part (value >> low bits, told by a run of ones ended by
    // a zero, one run per high part, in `highWords` words) and its low bits packed after, which
    // takes about five bits a run rather than eight bits of a bitmap; the position of every 64th
    // zero is kept in front (four to a word), so that finding a high part's run reads a word or two.
    // A block that holds so many that a bitmap takes less room keeps one bit a run instead (low
    // bits `bitmapForm`). The first word holds the count of runs (bits 0 to 15), the low bits
    // (16 to 23), the high part's words (24 to 39) and the kept positions (40 to 55).
    static constexpr unsigned bitmapForm = 0xFF;
    // pathBits(): the paths' triples, each by the first of its two buckets, on about one and a half bits a
    // triple (the block's names cost seven times as much): about half of them are set, and a word
    // of several triples that no path holds is mostly told apart by two or three of them. Empty:
    // nothing is known.
};
