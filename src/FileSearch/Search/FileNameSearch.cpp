#include "FileSearch/Search/FileNameSearch.h"

#include "Base/Locked.h"
#include "Base/ParallelFor.h"
#include "Base/Scheduler.h"
#include "FileSearch/Index/FileIndex.h"
#include "FileSearch/Index/FileSearchDirectory.h"
#include "FileSearch/Index/FileSearchFolder.h"
#include "FileSearch/Query/FileSearchCalendar.h"
#include "Platform/CurrentScheduler.h"
#include "Shared/Text.h"

#include <QFileInfo>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

QString searchChildPath(const QString& folder, const QString& name)
{
    return folder == QLatin1String("/") ? QLatin1Char('/') + name : folder + QLatin1Char('/') + name;
}

QString searchParentFolder(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// Whether a unit is one of the common ideographs, which composing and lower-casing leave alone.
bool isCommonIdeograph(char16_t u) { return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF); }

// The folder words as the matcher compares them: composed, then lower-cased. Paths of ASCII and
// the common ideographs, by far the most, are already composed and change only in their ASCII
// letters, so they are lowered eight units at a time without the Unicode tables.
// Into `out`, whose storage is reused when it has room.
void foldFolderWords(const QString& words, QString& out)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(words.utf16());
    const qsizetype n = words.size();
    out.resize(n);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    qsizetype i = 0;
#if defined(__SSE2__)
    // Unsigned 16-bit comparisons as signed ones with the top bit flipped.
    const __m128i flip = _mm_set1_epi16(short(0x8000));
    auto below = [&](__m128i v, std::uint16_t low, std::uint16_t count) {
        return _mm_cmplt_epi16(_mm_xor_si128(_mm_sub_epi16(v, _mm_set1_epi16(short(low))), flip),
                               _mm_set1_epi16(short(count ^ 0x8000)));
    };
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        const __m128i plain = _mm_or_si128(below(v, 0, 0x80),
                                           _mm_or_si128(below(v, 0x3400, 0x4DC0 - 0x3400), below(v, 0x4E00, 0xA000 - 0x4E00)));
        if (_mm_movemask_epi8(plain) != 0xFFFF) {
            out = Text::lowercased(Text::nfc(words));
            return;
        }
        const __m128i upper = below(v, u'A', 26);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_add_epi16(v, _mm_and_si128(upper, _mm_set1_epi16(0x20))));
    }
#endif
    for (; i < n; ++i) {
        const char16_t u = units[i];
        if (u >= 0x80 && !isCommonIdeograph(u)) {
            out = Text::lowercased(Text::nfc(words));
            return;
        }
        o[i] = (u >= u'A' && u <= u'Z') ? char16_t(u - u'A' + u'a') : u;
    }
}

QString foldedFolderWords(const QString& words)
{
    QString out;
    foldFolderWords(words, out);
    return out;
}

#if defined(__SSE2__)
// Sixteen ASCII bytes with their capitals lowered.
inline __m128i lowerASCII(__m128i v)
{
    const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
    return _mm_add_epi8(v, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
}
#endif

// foldFolderWords() of a folder table's key, made from its bytes: ASCII, sixteen bytes at a time,
// and the common ideographs are read straight from their UTF-8; a key with other characters is
// read as a path first. `out` keeps its room from one folder to the next.
void foldFolderKey(QByteArrayView key, QString& out)
{
    const auto* b = reinterpret_cast<const unsigned char*>(key.data());
    const qsizetype n = key.size();
    // Every character takes at least one byte of the key.
    out.resize(n);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < n) {
#if defined(__SSE2__)
        if (i + 16 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            if (_mm_movemask_epi8(v) == 0) {
                const __m128i lowered = lowerASCII(v);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + j), _mm_unpacklo_epi8(lowered, _mm_setzero_si128()));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + j + 8), _mm_unpackhi_epi8(lowered, _mm_setzero_si128()));
                i += 16;
                j += 16;
                continue;
            }
        }
#endif
        const unsigned char c = b[i];
        if (c < 0x80) {
            o[j++] = (c >= 'A' && c <= 'Z') ? char16_t(c - 'A' + 'a') : char16_t(c);
            ++i;
            continue;
        }
        if ((c & 0xF0) == 0xE0 && i + 2 < n) {
            const char16_t u = char16_t(((c & 0x0F) << 12) | ((b[i + 1] & 0x3F) << 6) | (b[i + 2] & 0x3F));
            if (isCommonIdeograph(u)) {
                o[j++] = u;
                i += 3;
                continue;
            }
        }
        foldFolderWords(IndexedFolders::pathOf(key), out);
        return;
    }
    out.truncate(j);
}

}  // namespace

// A small cache, by the address of a whole key's block: the slot of a key holds its lowered
// bytes until another key takes it. The keys stay alive for the whole search, so an address
// stands for one key throughout.
class LoweredKeyFronts {
public:
    static constexpr std::size_t slotCount = 64;
    static constexpr std::size_t mostBytes = 248;  // a longer front is lowered each time
    struct Slot {
        const void* key = nullptr;
        std::uint16_t size = 0;
        bool unfoldable = false;  // holds a character that only the fold reads
        unsigned char bytes[mostBytes];
    };
    Slot& slotOf(const void* key) { return m_slots[(std::uintptr_t(key) >> 4) * 0x9E3779B97F4A7C15ull >> 58]; }

private:
    static_assert(slotCount == 64, "slotOf takes the top six bits of the hash");
    std::array<Slot, slotCount> m_slots;
};

namespace {

// A folder table's key with its ASCII capitals lowered, made when a word is first asked of it and
// then read for every word: whether the key, folded as foldFolderKey folds it, holds a word (the
// UTF-8 of its text), told from the key's own bytes without folding it, since the fold leaves the
// bytes of ASCII and of the common ideographs as they are but for the ASCII capitals. None when the
// key holds any other character (which only the fold tells), or the word's text a lone surrogate
// (whose UTF-8 is not that of its text). The lowered bytes go into `room`, which one thread keeps:
// the same folder's key, asked again (its path was looked at before its records), is not lowered
// again. The front that a key refers to another key for is lowered once into `fronts` and copied
// from there for the next key that refers to the same one.
class LoweredKey {
public:
    using Room = FolderKeyRoom;
    LoweredKey(const IndexedFolders::Key& key, QByteArray& keyRoom, Room& room, std::shared_ptr<LoweredKeyFronts>& fronts)
        : m_source(key), m_keyRoom(keyRoom), m_room(room), m_fronts(fronts)
    {
        if (key.address() && room.of == key.address() && room.size == key.size())
            m_state = room.foldable ? State::lowered : State::unfoldable;
    }

    // The key's bytes, written out when first asked for (keyRoom holds them when the key does not).
    QByteArrayView key()
    {
        if (!m_written) {
            m_key = m_source.bytes(m_keyRoom);
            m_written = true;
        }
        return m_key;
    }

    std::optional<bool> holds(const FileMatcher::Term& word)
    {
        if (!word.isASCII && std::any_of(word.text.cbegin(), word.text.cend(), [](QChar c) { return c.isSurrogate(); }))
            return std::nullopt;
        // Folding changes no ASCII digit and makes none: a number is looked for in the key's
        // pieces as they lie, which need not be lowered for it. No number spans the pieces, since
        // the second begins at a "/".
        if (m_state == State::unknown && !word.bytes.empty()
            && std::all_of(word.bytes.begin(), word.bytes.end(), [](std::uint8_t b) { return std::uint8_t(b - '0') <= 9; })) {
            auto in = [&word](QByteArrayView piece) {
                const auto* hay = reinterpret_cast<const std::uint8_t*>(piece.data());
                const std::size_t n = std::size_t(piece.size());
                return FolderEntries::findBytes(hay, n, 0, word.bytes.data(), word.bytes.size()) != n;
            };
            return in(m_source.ownBytes()) || in(m_source.prefixBytes());
        }
        if (m_state == State::unknown) {
            m_room.of = nullptr;
            m_room.foldable = lower();
            m_room.of = m_source.address();
            m_room.size = m_source.size();
            m_state = m_room.foldable ? State::lowered : State::unfoldable;
        }
        if (m_state == State::unfoldable) return std::nullopt;
        if (word.bytes.empty()) return true;
        const std::size_t n = std::size_t(m_source.size());
        return FolderEntries::findBytes(m_room.bytes.data(), n, 0, word.bytes.data(), word.bytes.size()) != n;
    }

private:
    // The key lowered from its pieces as they lie (a character never spans them: the second
    // begins at a "/", or follows the root's).
    bool lower()
    {
        m_room.bytes.resize(size_t(m_source.size()));
        if (m_source.isWhole()) return lower(m_source.ownBytes(), m_room.bytes.data());
        // A front met before is copied as it was lowered, and its key's block is not read.
        if (!m_fronts) m_fronts = std::make_shared<LoweredKeyFronts>();
        const void* const anchor = m_source.prefixAddress();
        LoweredKeyFronts::Slot& slot = m_fronts->slotOf(anchor);
        qsizetype frontSize = 0;
        if (slot.key == anchor) {
            if (slot.unfoldable) return false;
            frontSize = slot.size;
            std::memcpy(m_room.bytes.data(), slot.bytes, std::size_t(frontSize));
        } else {
            const QByteArrayView front = m_source.prefixBytes();
            frontSize = front.size();
            if (std::size_t(frontSize) > LoweredKeyFronts::mostBytes) {
                if (!lower(front, m_room.bytes.data())) return false;
            } else {
                slot.key = anchor;
                slot.size = std::uint16_t(frontSize);
                slot.unfoldable = !lower(front, slot.bytes);
                if (slot.unfoldable) return false;
                std::memcpy(m_room.bytes.data(), slot.bytes, std::size_t(frontSize));
            }
        }
        return lower(QByteArrayView(m_source.ownData(), m_source.size() - frontSize), m_room.bytes.data() + frontSize);
    }
    static bool lower(QByteArrayView piece, unsigned char* o)
    {
        const auto* b = reinterpret_cast<const unsigned char*>(piece.data());
        const qsizetype n = piece.size();
        bool restTried = false;
        for (qsizetype i = 0; i < n;) {
#if defined(__SSE2__)
            // Sixteen ASCII bytes at a time: most paths are ASCII throughout. The last few go
            // through a copy, since a piece is mostly shorter than sixteen bytes.
            if (i + 16 <= n) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
                if (_mm_movemask_epi8(v) == 0) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), lowerASCII(v));
                    i += 16;
                    continue;
                }
            } else if (!restTried) {
                restTried = true;
                alignas(16) unsigned char rest[16] = {};
                std::memcpy(rest, b + i, std::size_t(n - i));
                const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(rest));
                if (_mm_movemask_epi8(v) == 0) {
                    _mm_store_si128(reinterpret_cast<__m128i*>(rest), lowerASCII(v));
                    std::memcpy(o + i, rest, std::size_t(n - i));
                    return true;
                }
            }
#endif
            const unsigned char c = b[i];
            if (c < 0x80) {
                o[i++] = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
                continue;
            }
            if ((c & 0xF0) == 0xE0 && i + 2 < n && (b[i + 1] & 0xC0) == 0x80 && (b[i + 2] & 0xC0) == 0x80
                && isCommonIdeograph(char16_t(((c & 0x0F) << 12) | ((b[i + 1] & 0x3F) << 6) | (b[i + 2] & 0x3F)))) {
                o[i] = c;
                o[i + 1] = b[i + 1];
                o[i + 2] = b[i + 2];
                i += 3;
                continue;
            }
            return false;
        }
        return true;
    }

    enum class State { unknown, lowered, unfoldable };
    const IndexedFolders::Key& m_source;
    QByteArray& m_keyRoom;
    bool m_written = false;
    QByteArrayView m_key;
    Room& m_room;
    std::shared_ptr<LoweredKeyFronts>& m_fronts;
    State m_state = State::unknown;
};

// Whether folded folder words hold a query word. Eight places at a time, a place looked at only
// when the word's first and last units are both in place there.
bool folderWordsHold(const QString& folded, const QString& word)
{
    const char16_t* hay = reinterpret_cast<const char16_t*>(folded.utf16());
    const char16_t* needle = reinterpret_cast<const char16_t*>(word.utf16());
    const qsizetype n = folded.size();
    const qsizetype m = word.size();
    if (m == 0) return true;
    if (m > n) return false;
    const qsizetype lastStart = n - m;
    qsizetype i = 0;
    const size_t middleBytes = m >= 2 ? size_t(m - 2) * 2 : 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi16(short(needle[0]));
    const __m128i last = _mm_set1_epi16(short(needle[m - 1]));
    for (; i + 8 <= lastStart + 1; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + m - 1));
        // Two mask bits per unit: the even ones say which places hold both.
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, last)))) & 0x5555u;
        while (mask) {
            const qsizetype p = i + qsizetype(__builtin_ctz(mask) / 2);
            if (m <= 2 || std::memcmp(hay + p + 1, needle + 1, middleBytes) == 0) return true;
            mask &= mask - 1;
        }
    }
#endif
    for (; i <= lastStart; ++i)
        if (hay[i] == needle[0] && hay[i + m - 1] == needle[m - 1]
            && (m <= 2 || std::memcmp(hay + i + 1, needle + 1, middleBytes) == 0))
            return true;
    return false;
}

// A cancellation test that, once it has said yes, keeps saying yes: a run that saw a yes anywhere
// never delivers a page, whatever the caller's function answers later.
FileNameSearch::Cancelled latched(const FileNameSearch::Cancelled& isCancelled)
{
    auto seen = std::make_shared<std::atomic<bool>>(false);
    return [seen, isCancelled] {
        if (seen->load(std::memory_order_relaxed)) return true;
        if (isCancelled && isCancelled()) {
            seen->store(true, std::memory_order_relaxed);
            return true;
        }
        return false;
    };
}

// How many folders ahead of the one being matched a whole-index worker asks for a folder's
// record, and for what its record points to: the latter for that many folders at a time, between
// one and two times as many ahead.
constexpr int recordPrefetchDistance = 24;
constexpr int prefetchDistance = 8;
// How many folders ahead a folder's table header is asked for: past the furthest folder whose
// records and bytes are asked for.
constexpr int tablePrefetchDistance = 2 * prefetchDistance + 8;
// How many folders ahead the names that may begin with a word are asked for.
constexpr int wordStartDistance = 4;
// How many folders ahead a folder's summaries are asked for.
constexpr size_t summaryPrefetchDistance = 8;
// How much of a table's bytes is asked for ahead of a search of them for a word of digits (most
// tables' bytes are shorter).
constexpr qsizetype searchedBytesAsked = 1024;
// How many folders ahead a folder's path is asked for (and twice as far, the hash node that
// points to it).
constexpr size_t keyPrefetchDistance = 16;
// The pieces that the deepest level of each partition is cut into for a whole-index search.
constexpr int piecesPerPartition = 2;
// How many of a deepest slice's folders, the best by their ceilings, go in the first round.
constexpr size_t firstRoundFolders = 60;

// Asks for a folder's records (whole, up to 2 KB), and for its path and its names' bytes (up to
// 4 KB) when the matching will read them: each lies elsewhere in the heap, and a folder's matching
// reads them too briefly for the processor's own prefetching to learn the stream. A floor that
// asks for names beginning with a word is met by the records' lead bytes alone, and the bytes
// would only take room and memory bandwidth.
// The block of the whole key that a key refers to for the front of its path (read from the key's
// own block, which should be at hand).
void prefetchFront(const IndexedFolders::Key& path)
{
    if (const char* front = static_cast<const char*>(path.prefixAddress())) {
        __builtin_prefetch(front);
        __builtin_prefetch(front + 64);
    }
}

// `recordBytes`: how much of its records is asked for (a folder whose bytes are searched first
// mostly has no use for them).
void prefetchFolder(const IndexedFolders::Key& path, const FolderEntries& entries, bool withPath, bool withBytes,
                    qsizetype recordBytes = 2048)
{
    // The path's block: its first three lines, which hold most paths whole (its length is not
    // read here, which would wait for the first).
    if (withPath && path.address()) {
        const char* key = static_cast<const char*>(path.address());
        for (int o = 0; o < 192; o += 64) __builtin_prefetch(key + o);
    }
    const char* items = reinterpret_cast<const char*>(entries.items.constData());
    const qsizetype itemBytes = std::min<qsizetype>(entries.items.size() * qsizetype(sizeof(FolderEntries::Item)), recordBytes);
    for (qsizetype o = 0; o < itemBytes; o += 64) __builtin_prefetch(items + o);
    // The records are also read once: a prefetch that misses the address translation may be
    // dropped, and a read is not. Nothing waits for its value, so the reads of the folders asked
    // for together are under way at the same time.
    if (itemBytes > 0) asm volatile("" ::"r"(*reinterpret_cast<const volatile char*>(items)));
    if (!withBytes) return;
    const char* bytes = entries.bytes.constData();
    const qsizetype byteCount = std::min<qsizetype>(entries.bytes.size(), 4096);
    for (qsizetype o = 0; o < byteCount; o += 64) __builtin_prefetch(bytes + o);
}

constexpr double noCutoff = -std::numeric_limits<double>::infinity();
// What a row loses for a hidden name: one that begins with ".", or lies inside a folder whose
// name does, when the query asks for no dot name.
constexpr double hiddenPoints = 8;

double currentSeconds() { return std::chrono::duration<double>(currentScheduler().wallNow().time_since_epoch()).count(); }

}  // namespace

class FileNameSearch::SharedBest {
public:
    // Pages of more rows are not shared: each row offered would be compared with too many.
    static constexpr int mostRows = 256;

    SharedBest(int limit, std::atomic<double>& cutoff) : m_limit(limit), m_cutoff(cutoff) { }

    // A row some worker's collector is offered. Rows are counted by path, each at its best, so
    // that the cutoff is the score of the page's last row among the rows found so far: the
    // page of all the rows can only end higher.
    void offer(const FileSearchResult& row)
    {
        const bool exact = row.nameRank != FileSearchResult::NameRank::partial;
        if (!exact && row.score < m_cutoff.load(std::memory_order_relaxed)) return;
        // Whether (exact, score) ranks before a row kept.
        auto before = [exact, &row](const Row& kept) { return exact != kept.exact ? exact : row.score > kept.score; };
        std::lock_guard lock(m_mutex);
        for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
            if (it->path != row.path) continue;
            if (!before(*it)) return;
            m_rows.erase(it);
            break;
        }
        m_rows.insert(std::find_if(m_rows.begin(), m_rows.end(), before), Row{exact, row.score, row.path});
        if (qsizetype(m_rows.size()) > m_limit) m_rows.pop_back();
        if (qsizetype(m_rows.size()) < m_limit) return;
        // A page of exact names leaves no room for any other row.
        const double c = m_rows.back().exact ? std::numeric_limits<double>::infinity() : m_rows.back().score;
        double seen = m_cutoff.load(std::memory_order_relaxed);
        while (c > seen && !m_cutoff.compare_exchange_weak(seen, c, std::memory_order_relaxed)) { }
        if (m_rows.back().exact) {
            const double s = m_rows.back().score;
            double known = m_exactCutoff.load(std::memory_order_relaxed);
            while (s > known && !m_exactCutoff.compare_exchange_weak(known, s, std::memory_order_relaxed)) { }
        }
    }
    // Once the rows found so far fill a page with exact names: the score of its last. An exact name
    // of the same rank that scores less cannot enter the page. Minus infinity before.
    double exactCutoff() const { return m_exactCutoff.load(std::memory_order_relaxed); }

private:
    struct Row {
        bool exact;
        double score;
        QString path;
    };
    const qsizetype m_limit;
    std::atomic<double>& m_cutoff;
    std::atomic<double> m_exactCutoff{-std::numeric_limits<double>::infinity()};
    std::mutex m_mutex;
    std::vector<Row> m_rows;  // best first, at most m_limit
};

const NetworkSearchSnapshot* FileNameSearch::networkSnapshot(const QString& path) const
{
    const NetworkSearchSnapshot* best = nullptr;
    for (const NetworkSearchSnapshot& s : network) {
        const bool covers = s.root == QLatin1String("/") || s.root == path || path.startsWith(s.root + QLatin1Char('/'));
        if (covers && (!best || s.root.size() > best->root.size())) best = &s;
    }
    return best;
}

std::optional<FileSearchMetadata> FileNameSearch::metadata(const QString& path) const
{
    if (const NetworkSearchSnapshot* s = networkSnapshot(path)) {
        const auto it = s->metadata.constFind(path);
        if (it == s->metadata.constEnd()) return std::nullopt;
        return it.value();
    }
    return FileSearchMetadata::read(path);
}

std::optional<FileSearchResult> FileNameSearch::accepted(FileSearchResult row, std::optional<double> since) const
{
    const bool isFolder = row.isDirectory && !row.path.endsWith(QLatin1String(".app"));
    if (!options.acceptsKind(row.path, isFolder)) return std::nullopt;
    if (options.needsMetadata() || !query.filters.sizes.empty() || query.filters.modifiedSince) {
        std::optional<FileSearchMetadata> md = metadata(row.path);
        if (!options.accepts(md, since) || !query.filters.accepts(md)) return std::nullopt;
        row.metadata = std::move(md);
    }
    return row;
}

bool FileNameSearch::wordsInFolder(const QString& folderWords, const FileMatcher::Term& t)
{
    const QString lower = foldedFolderWords(folderWords);
    if (folderWordsHold(lower, t.text)) return true;
    const FileMatcher::Aliases& aliases = FileMatcher::folderAliases();
    const auto alias = aliases.constFind(t.text);
    return alias != aliases.constEnd() && lower.split(QLatin1Char('/')).contains(alias.value());
}

std::vector<bool> FileNameSearch::wordsInFolder(const QString& folderWords) const
{
    const QString lower = foldedFolderWords(folderWords);
    std::vector<bool> out;
    out.reserve(query.terms.size());
    const FileMatcher::Aliases& aliases = FileMatcher::folderAliases();
    // A word typed again has the same answer: a pasted text is tested once per distinct word.
    QHash<QString, bool> answered;
    for (const FileMatcher::Term& t : query.terms) {
        if (const auto known = answered.constFind(t.text); known != answered.constEnd()) {
            out.push_back(known.value());
            continue;
        }
        bool inFolder = folderWordsHold(lower, t.text);
        if (!inFolder) {
            const auto alias = aliases.constFind(t.text);
            inFolder = alias != aliases.constEnd() && lower.split(QLatin1Char('/')).contains(alias.value());
        }
        answered.insert(t.text, inFolder);
        out.push_back(inFolder);
    }
    return out;
}

FileNameSearch::Words::Words(const std::vector<FileMatcher::Term>& typed)
{
    QHash<QByteArray, size_t> seen;
    for (const FileMatcher::Term& t : typed) {
        QByteArray key(reinterpret_cast<const char*>(t.bytes.data()), qsizetype(t.bytes.size()));
        if (t.pronunciation) {
            key += '\xFF';  // no UTF-8 byte: the pronunciation part cannot be confused with the word's
            key += QByteArray(reinterpret_cast<const char*>(t.pronunciation->data()), qsizetype(t.pronunciation->size()));
        }
        const auto known = seen.constFind(key);
        if (known != seen.constEnd()) {
            ++repeats[known.value()];
            continue;
        }
        seen.insert(key, terms.size());
        terms.push_back(t);
        repeats.push_back(1);
        std::optional<Spoken>& spelled = spoken.emplace_back();
        // Packed syllables: each syllable's first byte below 128, its further bytes with the top
        // bit set; the pronunciation of a homophone query has no unusable syllable (0).
        if (t.pronunciation && !t.pronunciation->empty()
            && std::find(t.pronunciation->begin(), t.pronunciation->end(), std::uint8_t(0)) == t.pronunciation->end()) {
            spelled.emplace();
            for (const std::uint8_t b : *t.pronunciation) spelled->bytes.push_back(std::uint8_t(b & 0x7F));
            spelled->grams = NameGrams::ofWord(spelled->bytes, true);
            FolderEntries::addSpokenPairs(spelled->pairs, *t.pronunciation);
        }
    }
}

bool FileNameSearch::Words::mayBeSpoken(const FolderEntries& entries, size_t w) const
{
    if (!entries.hasPronunciations || !terms[w].pronunciation) return false;
    const std::optional<Spoken>& s = spoken[w];
    return !s || !entries.summarized()
           || (entries.mayHoldSpokenPairs(s->pairs) && entries.grams.maySpellSyllables(s->grams, s->bytes));
}

FileNameSearch::Prepared::Prepared(const FileMatcher::Query& q, const FileSearchOptions& options)
    : q(q), words(q.terms),
      readsFolderWords(q.isPlainName && (q.terms.size() >= 2 || (q.terms.size() == 1 && !q.filters.suffixes.empty()))),
      plan(words.terms, words.repeats, q.isPlainName ? &q.fullName.bytes : nullptr),
      readsMetadata(options.needsMetadata() || !q.filters.sizes.empty() || q.filters.modifiedSince),
      allowEmpty(options.hasFilters() || options.recursive)
{
    if (q.nameTerms) {
        nameWords.emplace(*q.nameTerms);
        namePlan.emplace(nameWords->terms, nameWords->repeats, plan.keep());
    }
    for (const FileMatcher::Term& t : words.terms) {
        inPlace.push_back(t.isASCII && !t.pronunciation && !t.bytes.empty() && FolderEntries::spelledOnlyInPlace(t));
        anyInPlace = anyInPlace || inPlace.back();
        digitBits.push_back(inPlace.back() && !aliases().contains(t.text) ? NameBlockGrams::folderDigitBits(t.bytes) : 0);
        if (t.text.startsWith(QLatin1Char('.'))) asksForDotName = true;
        const std::vector<std::uint8_t>& full = q.fullName.bytes;
        if (std::search(full.begin(), full.end(), t.bytes.begin(), t.bytes.end()) == full.end()) fullNameHoldsWords = false;
    }
    for (const std::set<QString>& set : q.folders) {
        std::vector<QByteArray>& members = folderSets.emplace_back();
        for (const QString& name : set) {
            if (name.startsWith(QLatin1Char('.'))) asksForDotName = true;
            members.push_back(name.toUtf8());
        }
    }
}

double FileNameSearch::cutoffScore(const BestFileResults& collector, const std::atomic<double>* sharedCutoff)
{
    double c = -std::numeric_limits<double>::infinity();
    if (collector.order != FileSearchOrder::relevance) return c;
    if (collector.cutoff)
        c = collector.cutoff->nameRank != FileSearchResult::NameRank::partial ? std::numeric_limits<double>::infinity()
                                                                              : collector.cutoff->score;
    if (sharedCutoff) c = std::max(c, sharedCutoff->load(std::memory_order_relaxed));
    return c;
}

void FileNameSearch::Prepared::settleLettersAbsent(const NameTripleCounts* counts) const
{
    lettersAbsent.clear();
    if (!counts) return;
    for (const FileMatcher::Term& t : words.terms) {
        // As mayPassIn: a word whose UTF-8 is not that of its text (a lone surrogate) tells nothing.
        const bool plain = std::none_of(t.text.cbegin(), t.text.cend(), [](QChar c) { return c.isSurrogate(); });
        lettersAbsent.push_back(plain && !counts->mayHold(t.bytes, false));
    }
}

bool FileNameSearch::Prepared::mayReach(const FolderEntries& entries, const IndexedFolders::Key& key, double cutoff,
                                        double folderMaxBoost, std::optional<std::optional<double>>* keyBonus) const
{
    // What mayHold tells of the words here is asked afresh for each folder.
    heldTable = &entries;
    heldWords = {};
    auto passMay = [&entries, this](const Words& w) {
        const bool absentKnown = &w == &words && !lettersAbsent.empty();
        for (size_t i = 0; i < w.terms.size(); ++i) {
            const FileMatcher::Term& t = w.terms[i];
            if (!entries.hasPronunciations && !t.isASCII) return false;  // every name is ASCII
            const bool mayHold = !(absentKnown && lettersAbsent[i]) && (&w == &words ? held(entries, i) : entries.mayHold(t));
            if (!mayHold && !w.mayBeSpoken(entries, i) && !entries.maySpellSyllables(t)) return false;
        }
        return true;
    };
    if (words.terms.empty()) return true;
    // The floors that matchWith sets for a folder of the whole index: what the summaries say at
    // them is what they say there.
    const bool known = cutoff != -std::numeric_limits<double>::infinity() && entries.depth != FolderEntries::unknownDepth;
    const std::vector<std::uint8_t>* keep = q.isPlainName ? &q.fullName.bytes : nullptr;
    auto floorAt = [&](double bonus) { return FolderEntries::MatchFloor{cutoff - bonus - folderMaxBoost - 1e-6, keep}; };
    auto reaches = [&](const FolderEntries::WordPlan& p, bool folderWords, double bonus, bool filesOnly) {
        if (!known) return true;
        const FolderEntries::WordCaps caps = &p == &plan ? entries.wordCaps(p, heldBits(entries)) : entries.wordCaps(p);
        const FolderEntries::Outlook outlook = entries.outlook(p, caps, entries.depth, floorAt(bonus), folderWords,
                                                               fullNameHoldsWords, filesOnly);
        return outlook.anyMatch && outlook.reachesFloor;
    };
    // The largest folder bonus first; the folder's own bonus (its path read) only when that one
    // would let it through.
    const double most = q.folders.empty() ? 0 : 40;
    const bool filesOnly = !q.filters.suffixes.empty();
    // Without name terms a folder that fails either test of the start pairs holds no row: they are
    // asked first, as they cost less than the first look at the table's heads below, and for
    // several words turn most folders away.
    const bool pairsTell = known && !hasNamePass();
    if (pairsTell && plan.asksStartPairs() && !entries.startPairsMayReach(plan, entries.depth, floorAt(most))) return false;
    // A floor that asks for a name beginning with a word: the start pairs tell whether any does.
    if (pairsTell && plan.asksStarts() && !entries.startsMayReach(plan, entries.depth, floorAt(most))) return false;
    // Mostly the table's first bytes tell at once, before its name filters are read. Of several
    // words without name terms or a folder bonus to weigh, this first look turns away few of the
    // folders that the start pairs above let through, and the outlook below, which says no
    // wherever it does, reads the same summaries: it is left to the outlook.
    const bool looksFirst = known && (most != 0 || words.terms.size() < 2 || !pairsTell);
    if (!looksFirst || entries.firstLookMayReach(plan, entries.depth, floorAt(most), readsFolderWords, filesOnly)) {
        // Without a suffix filter some word has to be in a name, whatever the path holds.
        auto someWordMay = [&] {
            for (size_t i = 0; i < words.terms.size(); ++i) {
                const FileMatcher::Term& t = words.terms[i];
                if (!entries.hasPronunciations && !t.isASCII) continue;
                const bool absent = !lettersAbsent.empty() && lettersAbsent[i];
                if ((!absent && held(entries, i)) || words.mayBeSpoken(entries, i) || entries.maySpellSyllables(t)) return true;
            }
            return false;
        };
        const bool pathMay = readsFolderWords && (filesOnly || someWordMay());
        if ((pathMay || passMay(words)) && reaches(plan, readsFolderWords, most, filesOnly)) {
            if (most == 0 || !known) return true;
            const std::optional<double> b = keyBonus && *keyBonus ? **keyBonus : keyFolderBonus(key.bytes(keyBytes));
            if (keyBonus) *keyBonus = b;
            const double bonus = b.value_or(most);
            if (bonus == most || reaches(plan, readsFolderWords, bonus, filesOnly)) return true;
        }
    }
    // The name terms' rows get no folder bonus.
    return hasNamePass() && (!known || entries.firstLookMayReach(*namePlan, entries.depth, floorAt(0), false))
           && passMay(*nameWords) && reaches(*namePlan, false, 0, false);
}

bool FileNameSearch::Prepared::blockMayReach(const NameBlockGrams* block, double cutoff, double mostBoost, bool withKept) const
{
    // As mayReach's first look, with the largest folder bonus; the name terms' rows are told apart.
    if (!block || words.terms.empty() || hasNamePass() || cutoff == -std::numeric_limits<double>::infinity()) return true;
    const std::vector<std::uint8_t>* keep = q.isPlainName && withKept ? &q.fullName.bytes : nullptr;
    const double most = q.folders.empty() ? 0 : 40;
    const FolderEntries::MatchFloor floor{cutoff - most - mostBoost - 1e-6, keep};
    // A word that no name of the block holds earns at most what a path gives it: with a common
    // word beside it, the rare one decides.
    std::uint32_t inNoName = 0;
    for (size_t w = 0; w < words.terms.size() && w < 32; ++w)
        if (!wordMayBeInBlock(*block, w)) inNoName |= std::uint32_t(1) << w;
    return FolderEntries::firstLookMayReach(plan, block->heads, floor, readsFolderWords, !q.filters.suffixes.empty(), inNoName);
}

void FileNameSearch::Prepared::settlePathsAbsent(const NameBlockGrams* block) const
{
    pathsAbsent.clear();
    if (!block) return;
    for (const FileMatcher::Term& t : words.terms) {
        // As mayPassIn: an alias stands in for the word in a path, and a word whose UTF-8 is not
        // that of its text (a lone surrogate) tells nothing.
        const bool plain = std::none_of(t.text.cbegin(), t.text.cend(), [](QChar c) { return c.isSurrogate(); });
        pathsAbsent.push_back(plain && !aliases().contains(t.text) && !block->pathsMayHold(t.bytes));
    }
}

std::uint32_t FileNameSearch::Prepared::pathsAbsentBits() const
{
    std::uint32_t bits = 0;
    for (size_t w = 0; w < pathsAbsent.size() && w < 32; ++w)
        if (pathsAbsent[w]) bits |= std::uint32_t(1) << w;
    return bits;
}

bool FileNameSearch::Prepared::namesOrPathMayHold(const FolderEntries& entries, const IndexedFolders::Key& key) const
{
    bool anyInNames = false;
    spelled = {};
    LoweredKey lowered(key, keyBytes, loweredKey, loweredFronts);
    // Whether the path may hold word `i`: the key tells unless the word may name a folder by an
    // alias that the path's components would show.
    auto pathMay = [&](size_t i) {
        if (!pathsAbsent.empty() && pathsAbsent[i]) return false;
        const FileMatcher::Term& t = words.terms[i];
        const std::optional<bool> held = lowered.holds(t);
        return !held || *held || aliases().contains(t.text);
    };
    // The summaries first. The words that only the syllables' steps let through are walked over
    // the table's bytes last, once no other word is missing from both the names and the path.
    std::uint32_t walked = 0;
    for (size_t i = 0; i < words.terms.size(); ++i) {
        const FileMatcher::Term& t = words.terms[i];
        // As matchWith tells it, with what the partition's counts told of the letters.
        const bool absent = !lettersAbsent.empty() && lettersAbsent[i];
        if ((!absent && held(entries, i)) || (entries.hasPronunciations && t.pronunciation)) {
            anyInNames = true;
            continue;
        }
        if (i < 32 && entries.maySpellSyllables(t)) {
            walked |= std::uint32_t(1) << i;
            continue;
        }
        if (i >= 32 && spells(entries, i)) {
            anyInNames = true;
            continue;
        }
        if (!pathMay(i)) return false;
    }
    // A word of digits is looked for in the table's bytes, which costs less than a walk.
    if (anyInPlace && !bytesOrPathMayHold(entries, key)) return false;
    // Where no word is in a name's letters, the matcher walks its sieve's word over the same bytes
    // anyway, and only after its cheaper tests: the steps' bits are taken as they are.
    if (!anyInNames) return walked != 0 || !q.filters.suffixes.empty();
    for (size_t i = 0; walked; ++i, walked >>= 1) {
        if (!(walked & 1)) continue;
        if (spells(entries, i)) {
            anyInNames = true;
            continue;
        }
        if (!pathMay(i)) return false;
    }
    return anyInNames || !q.filters.suffixes.empty();
}

bool FileNameSearch::Prepared::bytesSearchedFirst(const FolderEntries& entries) const
{
    if (!anyInPlace) return false;
    for (size_t i = 0; i < words.terms.size(); ++i) {
        if (inPlace[i]) continue;
        const FileMatcher::Term& t = words.terms[i];
        const bool absent = !lettersAbsent.empty() && lettersAbsent[i];
        if ((!absent && entries.mayHold(t)) || (entries.hasPronunciations && t.pronunciation)) continue;
        if (!entries.maySpellSyllables(t)) return false;
    }
    return true;
}

bool FileNameSearch::Prepared::inNoNameNorPath(const FolderEntries& entries) const
{
    // As namesOrPathMayHold's first look, where only the block's bits tell of the path.
    for (size_t i = 0; i < pathsAbsent.size() && i < words.terms.size(); ++i) {
        if (!pathsAbsent[i]) continue;
        const FileMatcher::Term& t = words.terms[i];
        const bool absent = !lettersAbsent.empty() && lettersAbsent[i];
        if ((!absent && entries.mayHold(t)) || (entries.hasPronunciations && t.pronunciation)) continue;
        if (!entries.maySpellSyllables(t)) return true;
    }
    return false;
}

bool FileNameSearch::Prepared::digitsInNoNameNorPath(const NameBlockGrams* block, std::size_t index) const
{
    if (!anyInPlace || !block) return false;
    for (const std::uint64_t bits : digitBits)
        if (bits && !block->folderMayHoldDigits(index, bits)) return true;
    return false;
}

bool FileNameSearch::Prepared::held(const FolderEntries& entries, size_t w) const
{
    if (heldTable != &entries) {
        heldTable = &entries;
        heldWords = {};
    }
    return heldWords.of(w, [&] { return entries.mayHold(words.terms[w]); });
}

std::uint32_t FileNameSearch::Prepared::heldBits(const FolderEntries& entries) const
{
    std::uint32_t bits = 0;
    for (size_t w = 0; w < words.terms.size() && w < 32; ++w)
        if (held(entries, w)) bits |= std::uint32_t(1) << w;
    return bits;
}

bool FileNameSearch::Prepared::spells(const FolderEntries& entries, size_t w) const
{
    return spelled.of(w, [&] { return entries.spellsInBytes(words.terms[w]); });
}

bool FileNameSearch::Prepared::bytesOrPathMayHold(const FolderEntries& entries, const IndexedFolders::Key& key) const
{
    const auto* hay = reinterpret_cast<const std::uint8_t*>(entries.bytes.constData());
    const std::size_t n = std::size_t(entries.bytes.size());
    std::optional<LoweredKey> lowered;
    for (size_t i = 0; i < words.terms.size(); ++i) {
        if (!inPlace[i]) continue;
        const FileMatcher::Term& t = words.terms[i];
        if (FolderEntries::findBytes(hay, n, 0, t.bytes.data(), t.bytes.size()) != n) continue;
        // Only the path can hold it, unless it names a folder by an alias; the block's bits may
        // tell that none of its paths does.
        if (i < pathsAbsent.size() && pathsAbsent[i]) return false;
        if (!lowered) lowered.emplace(key, keyBytes, loweredKey, loweredFronts);
        const std::optional<bool> held = lowered->holds(t);
        if (held && !*held && !aliases().contains(t.text)) return false;
    }
    return true;
}

bool FileNameSearch::Prepared::mayMatch(const FolderEntries& entries) const
{
    auto passMay = [&entries](const Words& w) {
        for (size_t i = 0; i < w.terms.size(); ++i) {
            const FileMatcher::Term& t = w.terms[i];
            if (!entries.hasPronunciations && !t.isASCII) return false;  // every name is ASCII
            if (!entries.mayHold(t) && !w.mayBeSpoken(entries, i) && !entries.maySpellSyllables(t)) return false;
        }
        return true;
    };
    // With no words every entry may be listed; with folder words the path may hold a word.
    if (words.terms.empty() || readsFolderWords || passMay(words)) return true;
    return hasNamePass() && passMay(*nameWords);
}

template <class Grams>
bool FileNameSearch::Prepared::wordMayBeIn(const Grams& counts, const Words& pass, size_t w) const
{
    const FileMatcher::Term& t = pass.terms[w];
    // A folder's alias stands in for the word in its path; the path's triples are those of its
    // UTF-8, which hold a word's own UTF-8 wherever its text holds the word, unless a surrogate
    // stands alone. A pronunciation is matched by the names' syllables, whose steps spell it.
    if (aliases().contains(t.text)) return true;
    if (std::any_of(t.text.cbegin(), t.text.cend(), [](QChar c) { return c.isSurrogate(); })) return true;
    if (counts.mayHold(t.bytes, t.isASCII)) return true;
    if (!t.pronunciation) return false;
    return !pass.spoken[w] || counts.mayHold(pass.spoken[w]->bytes, true);
}

bool FileNameSearch::Prepared::wordMayBeInBlock(const NameBlockGrams& block, size_t w) const
{
    if (wordsBlock != &block) {
        wordsBlock = &block;
        blockWords = {};
    }
    return blockWords.of(w, [&] { return wordMayBeIn(block, words, w); });
}

template <class Grams>
bool FileNameSearch::Prepared::mayPassIn(const Grams* counts, const Words& pass, bool heldInPaths) const
{
    if (!counts) return true;
    if constexpr (std::is_same_v<Grams, NameBlockGrams>) {
        auto wordMay = [&](size_t w) { return &pass == &words ? wordMayBeInBlock(*counts, w) : wordMayBeIn(*counts, pass, w); };
        // A block keeps its paths apart from its names: a word may be in a path only where a row
        // can hold it there (a folder word), and then some word still has to be in a name unless
        // a suffix filter names the rows.
        const bool pathMay = heldInPaths || (&pass == &words && readsFolderWords);
        bool anyInNames = heldInPaths;
        for (size_t w = 0; w < pass.terms.size(); ++w) {
            if (wordMay(w)) {
                anyInNames = true;
                continue;
            }
            if (!pathMay || !counts->pathsMayHold(pass.terms[w].bytes)) return false;
        }
        return anyInNames || !q.filters.suffixes.empty();
    } else {
        for (size_t w = 0; w < pass.terms.size(); ++w)
            if (!wordMayBeIn(*counts, pass, w)) return false;
        return true;
    }
}

template <class Grams>
bool FileNameSearch::Prepared::mayMatchIn(const Grams* counts, bool heldInPaths) const
{
    if (words.terms.empty()) return true;
    return mayPassIn(counts, words, heldInPaths) || (hasNamePass() && mayPassIn(counts, *nameWords));
}

bool FileNameSearch::Prepared::folderNamesMayBeIn(const NameTripleCounts* counts) const
{
    if (!counts) return true;
    // A component that is a folder name lies between two slashes in the path with a slash added.
    for (const std::vector<QByteArray>& members : folderSets)
        for (const QByteArray& m : members) {
            const QByteArray between = '/' + m + '/';
            if (counts->mayHold(std::span(reinterpret_cast<const std::uint8_t*>(between.constData()), size_t(between.size())),
                                false))
                return true;
        }
    return false;
}

std::optional<double> FileNameSearch::Prepared::oneFolderBonus(QByteArrayView key) const
{
    // One folder name: 40 when the last component is one of its spellings, 30 when another
    // component is, else 0. The components are compared as keyFolderBonus lowers them, without
    // copying the path.
    const std::vector<QByteArray>& members = folderSets.front();
    const auto* b = reinterpret_cast<const unsigned char*>(key.data());
    auto equalsLowered = [&](qsizetype start, qsizetype length, const QByteArray& m) {
        if (m.size() != length) return false;
        for (qsizetype i = 0; i < length; ++i) {
            const unsigned char c = b[start + i];
            const unsigned char lowered = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
            if (lowered != static_cast<unsigned char>(m[i])) return false;
        }
        return true;
    };
    // Anything but ASCII and the common ideographs is lowered by the query's own comparison. One
    // pass: runs of ASCII eight bytes at a time, their slashes found in the same word; a component
    // is compared only when some spelling has its length.
    const qsizetype size = key.size();
    std::uint64_t lengths = 0;  // bit n: some spelling is n bytes long (63: that long or longer)
    for (const QByteArray& m : members) lengths |= std::uint64_t(1) << std::min<qsizetype>(m.size(), 63);
    // Only the last component that is not empty earns 40.
    bool lastMatches = false, anyMatches = false;
    qsizetype start = 0;
    auto componentEnds = [&](qsizetype end) {
        const qsizetype length = end - start;
        if (length > 0) {
            lastMatches = (lengths >> std::min<qsizetype>(length, 63) & 1)
                          && std::any_of(members.begin(), members.end(),
                                         [&](const QByteArray& m) { return equalsLowered(start, length, m); });
            anyMatches = anyMatches || lastMatches;
        }
        start = end + 1;
    };
    constexpr std::uint64_t high = 0x8080808080808080ull, low7 = 0x7F7F7F7F7F7F7F7Full, slashes = 0x2F2F2F2F2F2F2F2Full;
    for (qsizetype i = 0; i < size;) {
        if (i + 8 <= size) {
            std::uint64_t eight;
            std::memcpy(&eight, b + i, sizeof eight);
            if ((eight & high) == 0) {
                // The top bit of each byte that is a slash (exact for bytes below 128).
                const std::uint64_t x = eight ^ slashes;
                std::uint64_t found = ~(((x & low7) + low7) | x | low7);
                while (found) {
                    componentEnds(i + qsizetype(__builtin_ctzll(found) / 8));
                    found &= found - 1;
                }
                i += 8;
                continue;
            }
        }
        const unsigned char c = b[i];
        if (c < 0x80) {
            if (c == '/') componentEnds(i);
            ++i;
            continue;
        }
        if ((c & 0xF0) != 0xE0 || i + 2 >= size || (b[i + 1] & 0xC0) != 0x80 || (b[i + 2] & 0xC0) != 0x80) return std::nullopt;
        if (!isCommonIdeograph(char16_t(((c & 0x0F) << 12) | ((b[i + 1] & 0x3F) << 6) | (b[i + 2] & 0x3F)))) return std::nullopt;
        i += 3;
    }
    if (start < size) componentEnds(size);
    return lastMatches ? 40.0 : anyMatches ? 30.0 : 0.0;
}

std::optional<double> FileNameSearch::Prepared::keyFolderBonus(QByteArrayView key) const
{
    const size_t n = folderSets.size();
    if (n == 0) return 0.0;
    if (n == 1) return oneFolderBonus(key);
    // The path's components lower-cased, empty ones left out. A path of ASCII and the common
    // ideographs is composed already and changes only in its ASCII letters (as foldFolderKey).
    QVarLengthArray<QByteArrayView, 32> components;
    QVarLengthArray<char, 256> lowered(key.size());
    const auto* b = reinterpret_cast<const unsigned char*>(key.data());
    for (qsizetype i = 0; i < key.size();) {
        const unsigned char c = b[i];
        if (c < 0x80) {
            lowered[i++] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
            continue;
        }
        if ((c & 0xF0) != 0xE0 || i + 2 >= key.size() || (b[i + 1] & 0xC0) != 0x80 || (b[i + 2] & 0xC0) != 0x80)
            return std::nullopt;
        if (!isCommonIdeograph(char16_t(((c & 0x0F) << 12) | ((b[i + 1] & 0x3F) << 6) | (b[i + 2] & 0x3F)))) return std::nullopt;
        for (int k = 0; k < 3; ++k, ++i) lowered[i] = char(b[i]);
    }
    qsizetype start = 0;
    for (qsizetype i = 0; i <= key.size(); ++i) {
        if (i < key.size() && lowered[i] != '/') continue;
        if (i > start) components.append(QByteArrayView(lowered.data() + start, i - start));
        start = i + 1;
    }
    auto inSet = [&](size_t set, QByteArrayView component) {
        const std::vector<QByteArray>& members = folderSets[set];
        return std::any_of(members.begin(), members.end(), [&](const QByteArray& m) { return QByteArrayView(m) == component; });
    };
    const size_t count = size_t(components.size());
    if (count >= n) {
        for (size_t e = count; e >= n; --e) {
            bool matches = true;
            for (size_t i = 0; i < n && matches; ++i) matches = inSet(i, components[qsizetype(e - n + i)]);
            if (matches) return e == count ? 40.0 : 30.0;
        }
    }
    int matched = 0;
    for (size_t set = 0; set < n; ++set)
        for (const QByteArrayView component : components)
            if (inSet(set, component)) {
                ++matched;
                break;
            }
    return 20.0 * matched / double(n);
}

void FileNameSearch::match(const FolderEntries& entries, const QString& folder, BestFileResults& collector, bool direct,
                           std::optional<double> since, double folderMaxBoost, const Cancelled& isCancelled) const
{
    matchWith(Prepared(query, options), entries, MatchedFolder(folder), collector, direct, since, folderMaxBoost, isCancelled);
}

void FileNameSearch::matchWith(const Prepared& prepared, const FolderEntries& entries, const MatchedFolder& folder,
                               BestFileResults& collector, bool direct, std::optional<double> since, double folderMaxBoost,
                               const Cancelled& isCancelled, std::atomic<double>* sharedCutoff, bool* wordStarts,
                               SharedBest* sharedBest, bool* noMatch) const
{
    // Until a floor is set or a row is reported, every way out tells that no row is here at any
    // score.
    if (noMatch) *noMatch = true;
    if (!prepared.mayMatch(entries)) return;
    const FileMatcher::Query& q = prepared.q;
    const size_t wordCount = q.terms.size();
    std::optional<QString> folderWordsCache;
    auto folderWords = [&]() -> const QString& {
        if (!within) return folder.path();
        if (!folderWordsCache) {
            const QString& scope = within->path();
            folderWordsCache = scope.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty)
                               + folder.path().mid(scope.size());
        }
        return *folderWordsCache;
    };

    // The table knows its path's depth when a folder table stores it.
    const int depth = entries.depth != FolderEntries::unknownDepth ? entries.depth : FolderEntries::depthOf(folder.path());
    const bool exactAllowed = direct || q.isPlainName;
    // The matcher's floor: a row that is not exact is turned away below when the cutoff's score
    // exceeds its score with the largest folder bonus and boost it can get, so the matcher need
    // not score in full what falls below that (the margin covers the sums' rounding). A cutoff of
    // exact names turns every other row away.
    const bool ranked = collector.order == FileSearchOrder::relevance;
    double bonusAtMost = direct || q.folders.empty() ? 0 : 40;
    // The folder bonus, computed once per folder when first needed; a folder of the whole index
    // whose path is ASCII has it worked out from its key at once, and its floor is then the
    // cutoff less that bonus rather than less the largest one.
    bool bonusKnown = false;
    double bonus = 0;
    if (bonusAtMost > 0 && !within && folder.key()) {
        if (const std::optional<double> b = folder.keyBonus() ? *folder.keyBonus()
                                                              : prepared.keyFolderBonus(folder.key()->bytes(prepared.keyBytes))) {
            bonus = bonusAtMost = *b;
            bonusKnown = true;
        }
    }
    constexpr double none = -std::numeric_limits<double>::infinity();
    auto cutoffScore = [&] { return FileNameSearch::cutoffScore(collector, sharedCutoff); };
    // Every row of a folder inside a hidden one loses the hidden-name points.
    const double hiddenLoss = prepared.hiddenFolder ? hiddenPoints : 0;
    auto floorScore = [&] {
        const double c = cutoffScore();
        return c == none ? none : c - bonusAtMost - folderMaxBoost - 1e-6 + hiddenLoss;
    };
    // Shares this collector's cutoff with the other workers once it rose.
    auto publish = [&] {
        if (!sharedCutoff || !ranked || !collector.cutoff) return;
        const double c = collector.cutoff->nameRank != FileSearchResult::NameRank::partial
                             ? std::numeric_limits<double>::infinity()
                             : collector.cutoff->score;
        double seen = sharedCutoff->load(std::memory_order_relaxed);
        while (c > seen && !sharedCutoff->compare_exchange_weak(seen, c, std::memory_order_relaxed)) { }
    };
    const FolderEntries::MatchFloor floor{floorScore(), exactAllowed ? &q.fullName.bytes : nullptr};
    if (noMatch && floor.score != none) *noMatch = false;

    const std::vector<FileMatcher::Term>& distinct = prepared.words.terms;
    const FolderEntries::WordPlan& plan = prepared.plan;
    if (wordStarts) *wordStarts = !prepared.hasNamePass() && plan.floorAsksForWordStart(depth, floor.score);
    // The table's summary may tell, before its path or any record is read, that nothing here can
    // reach the floor, or that a word in the path can no longer make up for one missing in a name.
    const FolderEntries::WordCaps caps = entries.wordCaps(plan);
    bool readsFolderWords = prepared.readsFolderWords;
    if (!prepared.hasNamePass() && wordCount > 0) {
        const FolderEntries::Outlook outlook = entries.outlook(plan, caps, depth, floor, readsFolderWords,
                                                               prepared.fullNameHoldsWords, !q.filters.suffixes.empty());
        if (!outlook.anyMatch || !outlook.reachesFloor) return;
        if (plan.asksStarts() && !entries.startsMayReach(plan, depth, floor)) return;
        readsFolderWords = readsFolderWords && outlook.folderWordsCount;
    }
    std::vector<bool>& folderTerms = prepared.folderTerms;
    folderTerms.clear();
    if (readsFolderWords) {
        // A floor that asks for names beginning with a word passes over a table none of whose
        // names does, without reading the folder's path.
        if (!prepared.hasNamePass() && !entries.mayReach(plan, depth, floor)) return;
        // Every reported entry holds every word in its name or has it in the folder words. A word
        // that no name of the table can hold (its byte pairs are missing and no pinyin can stand
        // in) must therefore lie in the folder words, or the folder has no match.
        bool folded = false;
        QString& lowerFolder = prepared.foldedPath;
        std::optional<LoweredKey> lowered;
        if (!within && folder.key())
            lowered.emplace(*folder.key(), prepared.keyBytes, prepared.loweredKey, prepared.loweredFronts);
        auto inFolder = [&](size_t w) {
            const FileMatcher::Term& t = distinct[w];
            // A word that the bits of the folder's block show in none of its paths is not looked
            // for in this one.
            if (w < 32 && (prepared.wordsInNoPath >> w) & 1) return false;
            // A folder of the whole index mostly tells from its key's bytes; a word that is not
            // there may still name a folder by an alias, which the path's components tell.
            if (!folded && lowered)
                if (const std::optional<bool> held = lowered->holds(t); held && (*held || !prepared.aliases().contains(t.text)))
                    return *held;
            if (!folded) {
                if (!within && folder.key())
                    foldFolderKey(lowered->key(), lowerFolder);
                else
                    foldFolderWords(folderWords(), lowerFolder);
                folded = true;
            }
            if (folderWordsHold(lowerFolder, t.text)) return true;
            const FileMatcher::Aliases& aliases = prepared.aliases();
            const auto alias = aliases.constFind(t.text);
            return alias != aliases.constEnd() && lowerFolder.split(QLatin1Char('/')).contains(alias.value());
        };
        // Without a suffix filter an entry is reported only when some word is in its name: a
        // table none of whose names can hold any word has no match, whatever its path holds, and
        // its path is not read.
        std::vector<bool>& inNames = prepared.wordsInNames;
        inNames.clear();
        prepared.spelled = folder.spelled;
        bool anyInNames = false;
        // A word that only the syllables' steps let through is walked over the table's bytes
        // where another word is in a name's letters (as namesOrPathMayHold tells it).
        bool anyInLetters = false;
        for (const FileMatcher::Term& t : distinct) {
            inNames.push_back(entries.mayHold(t) || (entries.hasPronunciations && t.pronunciation));
            anyInLetters = anyInLetters || inNames.back();
        }
        for (size_t w = 0; w < distinct.size(); ++w) {
            if (!inNames[w]) inNames[w] = anyInLetters ? prepared.spells(entries, w) : entries.maySpellSyllables(distinct[w]);
            anyInNames = anyInNames || inNames[w];
        }
        if (!anyInNames && q.filters.suffixes.empty()) return;
        // The words missing from the names first: the path must hold each of them. Every word is
        // asked of the path once.
        folderTerms.assign(distinct.size(), false);
        for (size_t w = 0; w < distinct.size(); ++w)
            if (!inNames[w]) {
                if (!inFolder(w)) return;
                folderTerms[w] = true;
            }
        for (size_t w = 0; w < distinct.size(); ++w)
            if (inNames[w]) folderTerms[w] = inFolder(w);
    } else if (!prepared.hasNamePass() && wordCount == 1) {
        // The word has to be in a name, or be read in its syllables.
        const FileMatcher::Term& t = q.terms[0];
        if (!entries.hasPronunciations && !t.isASCII) return;  // every name is ASCII
        const bool pinyinMayMatch = (entries.hasPronunciations && t.pronunciation) || entries.maySpellSyllables(t);
        if (!entries.mayHold(t) && !pinyinMayMatch) return;
    }

    const int interval = prepared.readsMetadata ? 32 : 512;
    const bool allowEmpty = prepared.allowEmpty;

    // Computed once per folder, when first needed: the bonus for the first reported entry, the
    // rest for the first entry that passes the early rejection.
    bool dotsKnown = false;
    bool insideDotFolder = false;
    bool asksForDotName = false;
    auto prepare = [&] {
        if (dotsKnown) return;
        dotsKnown = true;
        insideDotFolder = folder.key() ? IndexedFolders::insideDotFolder(*folder.key())
                                       : folder.path().contains(QStringView(u"/."));
        asksForDotName = prepared.asksForDotName;
    };

    auto build = [&](qsizetype index, double matcherScore, bool withBonus) {
        if (noMatch) *noMatch = false;
        if (withBonus && !bonusKnown) {
            bonusKnown = true;
            bonus = direct || q.folders.empty() ? 0 : q.folderBonus(folderWords());
        }
        const double base = matcherScore + (withBonus ? bonus : 0);
        const bool exact = exactAllowed && entries.hasFullName(q.fullName.bytes, index);
        if (!exact && collector.order == FileSearchOrder::relevance && collector.cutoff) {
            if (collector.cutoff->nameRank != FileSearchResult::NameRank::partial
                || collector.cutoff->score > base + folderMaxBoost + 1e-9)
                return;
        }
        prepare();
        const FolderEntries::Item& item = entries.items.at(index);
        const QString name = QString::fromUtf8(entries.name(item));
        FileSearchResult r;
        r.path = searchChildPath(folder.path(), name);
        if ((item.flags & FolderEntries::aliased) && index + 1 < entries.items.size())
            r.name = QString::fromUtf8(entries.name(entries.items.at(index + 1)));
        else
            r.name = name;
        const double dotPenalty = !asksForDotName && (insideDotFolder || name.startsWith(QLatin1Char('.'))) ? hiddenPoints : 0;
        r.isDirectory = item.flags & FolderEntries::folder;
        r.score = base - dotPenalty + boosts.value(r.path, 0);
        r.nameRank = !exact                                                 ? FileSearchResult::NameRank::partial
                     : preferredFolder && *preferredFolder == folder.path() ? FileSearchResult::NameRank::exactInFinder
                                                                            : FileSearchResult::NameRank::exact;
        r.canSearchInside = item.flags & FolderEntries::scanned;
        if (std::optional<FileSearchResult> kept = accepted(std::move(r), since)) {
            if (sharedBest) sharedBest->offer(*kept);
            collector.add(std::move(*kept));
            publish();
        }
    };

    // One word that the table holds in no form and no syllables leaves no row at any score, for it
    // and for every word typed on from it, whatever the floor.
    bool foundNowhere = false;
    FolderEntries::MatchFloor matchFloor = floor;
    matchFloor.searched = folder.searched;
    if (noMatch && wordCount == 1 && folderTerms.empty() && !prepared.hasNamePass()) matchFloor.foundNowhere = &foundNowhere;
    // The callbacks hold two references, which a std::function keeps in place: no allocation a
    // folder.
    entries.forEachMatch(plan, &caps, depth, folderTerms, q.filters, allowEmpty, interval, isCancelled, matchFloor,
                         [&build, &floorScore](qsizetype i, double score) {
                             build(i, score, true);
                             return floorScore();
                         });
    if (foundNowhere) *noMatch = true;
    if (prepared.hasNamePass())
        entries.forEachMatch(*prepared.namePlan, nullptr, depth, {}, FileSearchFilters(), false, interval, isCancelled,
                             FolderEntries::MatchFloor{floorScore(), floor.keep},
                             [&build, &floorScore](qsizetype i, double score) {
                                 build(i, score, false);
                                 return floorScore();
                             });
}

QHash<QString, double> FileNameSearch::folderBoosts() const
{
    QHash<QString, double> out;
    for (auto it = boosts.constBegin(); it != boosts.constEnd(); ++it) {
        if (!(it.value() > 0)) continue;
        double& slot = out[searchParentFolder(it.key())];
        slot = std::max(slot, it.value());
    }
    return out;
}

std::vector<FileSearchResult> FileNameSearch::finish(BestFileResults& collector, bool preferPath,
                                                     std::optional<double> since) const
{
    collector.trim();
    std::vector<FileSearchResult> rows = collector.rows;
    if (preferPath && query.absolutePath) {
        std::vector<FileSearchResult> copy = rows;
        if (std::optional<FileSearchResult> typed = FileIndex::existingFile(*query.absolutePath, copy)) {
            if (std::optional<FileSearchResult> kept = accepted(std::move(*typed), since)) {
                copy.insert(copy.begin(), std::move(*kept));
                if (options.order != FileSearchOrder::relevance)
                    std::stable_sort(copy.begin(), copy.end(), [this](const FileSearchResult& a, const FileSearchResult& b) {
                        return options.order.precedes(a, b);
                    });
                if (qsizetype(copy.size()) > std::max(limit, 0)) copy.resize(size_t(std::max(limit, 0)));
                rows = std::move(copy);
            }
        }
    }
    const bool readMetadata = options.needsMetadata() || !query.filters.sizes.empty() || query.filters.modifiedSince;
    if (options.showsMetadata && !readMetadata)
        for (FileSearchResult& r : rows) r.metadata = metadata(r.path);
    return rows;
}

int FileNameSearch::workerCount(const std::vector<const IndexedFolders*>& sources)
{
    for (const IndexedFolders* s : sources)
        if (s->fileCount() >= parallelThreshold)
            return std::max(1, std::min({ParallelFor::activeProcessorCount(), 8, workerCap.load()}));
    return 1;
}

std::optional<FileNameSearch::Page> FileNameSearch::run(const IndexedFolders& folders, const Cancelled& isCancelled) const
{
    const Cancelled cancelled = latched(isCancelled);
    if (selected) *selected = nullptr;
    std::optional<Page> page = matchingPage(folders, cancelled);
    if (!page) return std::nullopt;
    // A run cancelled after its first pass gives nothing either, not that pass's empty page.
    if (cancelled()) return std::nullopt;
    if (!page->results.empty()) return page;
    std::optional<FileMatcher::Query> homophones = query.withHomophones();
    if (!homophones) return page;
    FileNameSearch second = *this;
    second.query = std::move(*homophones);
    second.narrowTo = nullptr;
    second.selected = nullptr;
    std::optional<Page> retry = second.matchingPage(folders, cancelled);
    if (!retry) return std::nullopt;
    for (FileSearchResult& r : retry->results) r.isHomophone = true;
    return retry;
}

bool FileNameSearch::selectsFolders(const FileMatcher::Query& q)
{
    if (!q.isPlainName || !q.filters.isEmpty() || q.terms.empty()) return false;
    const FileMatcher::Aliases& aliases = FileMatcher::folderAliases();
    // A word that names a folder by an alias is in a path that does not hold its letters, and
    // "." alone asks for names that begin with it, not for names that hold it.
    return std::none_of(q.terms.begin(), q.terms.end(), [&](const FileMatcher::Term& t) {
        return t.pronunciation || t.text == QLatin1String(".") || aliases.contains(t.text);
    });
}

FileNameFolderSelection::Covering FileNameFolderSelection::covering(const FileMatcher::Query& q,
                                                                    const IndexedFolders& table) const
{
    if (!FileNameSearch::selectsFolders(q)) return {};
    for (int k = 0; k < IndexedFolders::partitionCount; ++k)
        if (folders.partitions()[size_t(k)].storage() != table.partitions()[size_t(k)].storage()) return {};
    std::vector<const std::vector<std::uint8_t>*> distinct;
    for (const FileMatcher::Term& t : q.terms)
        if (std::none_of(distinct.begin(), distinct.end(), [&](const std::vector<std::uint8_t>* d) { return *d == t.bytes; }))
            distinct.push_back(&t.bytes);
    auto begins = [](const std::vector<std::uint8_t>& word, const QByteArray& start) {
        return word.size() >= size_t(start.size()) && std::memcmp(word.data(), start.constData(), size_t(start.size())) == 0;
    };
    // A row of the query holds each of its words in a name (as letters or by its syllables) or
    // in its path, and so each beginning of such a word.
    if (distinct.size() == words.size()) {
        bool inPlace = true;
        for (size_t i = 0; i < words.size() && inPlace; ++i) inPlace = begins(*distinct[i], words[i]);
        if (inPlace) return {&held, &matched};
    }
    const bool eachBegun = std::all_of(words.begin(), words.end(), [&](const QByteArray& w) {
        return std::any_of(distinct.begin(), distinct.end(), [&](const std::vector<std::uint8_t>* d) { return begins(*d, w); });
    });
    return eachBegun ? Covering{&held, nullptr} : Covering{};
}

bool FileNameSearch::Prepared::namesMayHold(const FolderEntries& entries, size_t w) const
{
    const FileMatcher::Term& t = words.terms[w];
    return entries.mayHold(t) || (entries.hasPronunciations && t.pronunciation) || entries.maySpellSyllables(t);
}

bool FileNameSearch::Prepared::mayHoldRows(const FolderEntries& entries, const IndexedFolders::Key& key) const
{
    bool folded = false;
    LoweredKey lowered(key, keyBytes, loweredKey, loweredFronts);
    for (size_t i = 0; i < words.terms.size(); ++i) {
        const FileMatcher::Term& t = words.terms[i];
        if (namesMayHold(entries, i)) continue;
        // A word of one or two bytes is not looked for in the path: no block's bits tell of it,
        // and nearly every path that a name lacks it in would be read. The folder stays selected.
        if (t.bytes.size() < shortestWordInBlockBits) continue;
        if (!pathsAbsent.empty() && pathsAbsent[i]) return false;
        // A short word that the bits let through is found in most paths: reading them costs the
        // keystroke more than the folders it would turn away save the next one.
        if (t.bytes.size() < shortestWordInPaths) continue;
        if (!folded) {
            if (const std::optional<bool> held = lowered.holds(t)) {
                if (!*held) return false;
                continue;
            }
            foldFolderKey(lowered.key(), foldedPath);
            folded = true;
        }
        if (!folderWordsHold(foldedPath, t.text)) return false;
    }
    return true;
}

std::optional<FileNameSearch::Page> FileNameSearch::matchingPage(const IndexedFolders& folders,
                                                                 const Cancelled& isCancelledIn) const
{
    const Cancelled isCancelled = latched(isCancelledIn);
    if (isCancelled()) return std::nullopt;
    if (within && !networkSnapshot(within->path()) && !within->rootIsAvailable()) return Page{{}, DirectoryStatus::unavailable};

    const std::optional<double> since = options.modified.since(currentSeconds(), FileSearchCalendar::current());

    std::optional<FileMatcher::Query::DirectoryInput> folder = query.directoryInput;
    const bool noQuery = query.terms.empty() && query.filters.suffixes.empty() && query.filters.excluded.empty()
                         && query.filters.sizes.empty() && !query.filters.modifiedSince && !query.directoryInput;
    if (within && noQuery && !options.hasFilters() && !options.recursive) {
        folder = FileMatcher::Query::DirectoryInput{within->path(), true};
    } else if (within && query.absolutePath) {
        const QString& typed = *query.absolutePath;
        bool names = typed == within->path();
        if (!names && !networkSnapshot(within->path()))
            names = typed.compare(within->path(), Qt::CaseInsensitive) == 0 && within->canonicalSpelling(typed) == within->path();
        if (names) folder = FileMatcher::Query::DirectoryInput{within->path(), true};
    }

    const QHash<QString, double> boost = folderBoosts();
    if (folder) {
        bool fallBack = false;
        std::optional<Page> page = folderMode(folders, folder->folder, folder->listsChildren, since, boost, isCancelled,
                                              fallBack);
        if (!fallBack) return page;
    }
    if (within) return scopeWalk(since, boost, folders, isCancelled);
    return wholeIndex(folders, since, boost, isCancelled);
}

std::optional<FileNameSearch::Page> FileNameSearch::folderMode(const IndexedFolders& folders, QString f, bool listsChildren,
                                                               std::optional<double> since,
                                                               const QHash<QString, double>& folderBoost,
                                                               const Cancelled& isCancelled, bool& fallBack) const
{
    if (within && !networkSnapshot(within->path())) f = within->canonicalSpelling(f);
    const NetworkSearchSnapshot* snapshot = networkSnapshot(f);
    const bool outside = within && f != within->path() && !f.startsWith(within->prefix());

    std::optional<FolderEntries> entries;
    if (snapshot) {
        if (within && outside) return Page{{}, DirectoryStatus::outsideFolder};
        entries = snapshot->folders[f];
    } else if (within) {
        if (outside) return Page{{}, DirectoryStatus::outsideFolder};
        if (!within->canBrowse(f, folders, isCancelled)) {
            if (isCancelled()) return std::nullopt;
            return Page{{}, DirectoryStatus::unavailable};
        }
        entries = within->entries(f, folders, isCancelled);
    } else {
        entries = folders[f];
        if (!entries) {
            if (std::optional<FileSearchDirectory> live = FileSearchDirectory::read(f, false, isCancelled))
                entries = std::move(live->entries);
        }
    }
    if (isCancelled()) return std::nullopt;

    if (!entries) {
        if (snapshot || within || listsChildren) return Page{{}, DirectoryStatus::unavailable};
        const QFileInfo info(f);
        if (!info.exists() || !info.isDir()) {
            fallBack = true;
            return std::nullopt;
        }
        if (query.absolutePath) {
            std::vector<FileSearchResult> none;
            if (std::optional<FileSearchResult> typed = FileIndex::existingFile(*query.absolutePath, none))
                if (std::optional<FileSearchResult> kept = accepted(std::move(*typed), since))
                    return Page{{std::move(*kept)}, DirectoryStatus::unavailable};
        }
        return Page{{}, DirectoryStatus::unavailable};
    }

    BestFileResults collector(limit, !hasWords() || listsChildren, options.order);
    if (listsChildren) {
        const qsizetype n = entries->items.size();
        qsizetype visited = 0;
        for (qsizetype i = 0; i < n;) {
            const FolderEntries::Item& item = entries->items.at(i);
            const qsizetype index = i;
            i += (item.flags & FolderEntries::aliased) ? 2 : 1;
            if (item.flags & FolderEntries::alias) continue;
            if (visited++ % 512 == 0 && isCancelled()) return std::nullopt;
            const QString name = QString::fromUtf8(entries->name(item));
            FileSearchResult r;
            r.path = searchChildPath(f, name);
            r.name = (item.flags & FolderEntries::aliased) && index + 1 < n
                         ? QString::fromUtf8(entries->name(entries->items.at(index + 1)))
                         : name;
            r.isDirectory = item.flags & FolderEntries::folder;
            r.score = r.isDirectory ? 1.0 : 0.0;
            r.canSearchInside = item.flags & FolderEntries::scanned;
            if (std::optional<FileSearchResult> kept = accepted(std::move(r), since)) collector.add(std::move(*kept));
        }
    } else {
        match(*entries, f, collector, true, since, folderBoost.value(f, 0), isCancelled);
    }
    if (isCancelled()) return std::nullopt;
    std::vector<FileSearchResult> rows = finish(collector, !within && !listsChildren && !snapshot, since);
    if (isCancelled()) return std::nullopt;
    return Page{std::move(rows), DirectoryStatus::listing};
}

std::optional<FileNameSearch::Page> FileNameSearch::scopeWalk(std::optional<double> since,
                                                              const QHash<QString, double>& folderBoost,
                                                              const IndexedFolders& folders, const Cancelled& isCancelled) const
{
    BestFileResults collector(limit, !hasWords(), options.order);
    const Prepared prepared(query, options);
    const NetworkSearchSnapshot* snapshot = networkSnapshot(within->path());
    std::vector<QString> stack{within->path()};
    std::optional<DirectoryStatus> status;
    while (!stack.empty()) {
        const QString p = std::move(stack.back());
        stack.pop_back();
        if (isCancelled()) return std::nullopt;
        const std::optional<FolderEntries> entries = snapshot ? snapshot->folders[p] : within->entries(p, folders, isCancelled);
        if (!entries) {
            if (isCancelled()) return std::nullopt;
            if (p == within->path()) return Page{{}, DirectoryStatus::unavailable};
            status = DirectoryStatus::partial;
            continue;
        }
        matchWith(prepared, *entries, MatchedFolder(p), collector, false, since, folderBoost.value(p, 0), isCancelled);
        if (isCancelled()) return std::nullopt;
        for (const FolderEntries::Item& item : entries->items) {
            if ((item.flags & FolderEntries::alias) || !(item.flags & FolderEntries::scanned)) continue;
            stack.push_back(searchChildPath(p, QString::fromUtf8(entries->name(item))));
        }
    }
    std::vector<FileSearchResult> rows = finish(collector, false, since);
    if (isCancelled()) return std::nullopt;
    return Page{std::move(rows), status};
}

bool FileNameSearch::hasFewBlocksToRead(const IndexedFolders& folders) const
{
    if (query.terms.empty()) return false;
    const Prepared prepared(query, options);
    qsizetype left = 0;
    for (int part = 0; part < IndexedFolders::partitionCount; ++part) {
        const IndexedFolders::Partition& partition = folders.partitions()[size_t(part)];
        if (partition.isEmpty()) continue;
        // As a worker tells a partition and its blocks.
        const NameTripleCounts* counts = folders.tripleCounts(part);
        prepared.nameWordsAbsent = prepared.nameWords && !prepared.mayPassIn(counts, *prepared.nameWords);
        if (!prepared.mayMatchIn(counts)) continue;
        for (qsizetype start = 0; start < partition.size(); start += IndexedFolders::blockFolders) {
            if (!prepared.mayMatchIn(folders.blockGrams(part, start / IndexedFolders::blockFolders))) continue;
            left += std::min(IndexedFolders::blockFolders, partition.size() - start);
            if (left > fewFoldersToRead) return false;
        }
    }
    return true;
}

std::optional<FileNameSearch::Page> FileNameSearch::wholeIndex(const IndexedFolders& folders, std::optional<double> since,
                                                               const QHash<QString, double>& folderBoost,
                                                               const Cancelled& isCancelled) const
{
    std::vector<const IndexedFolders*> sources{&folders};
    for (const NetworkSearchSnapshot& s : network) sources.push_back(&s.folders);
    const bool blocks = passesOverBlocks.load(std::memory_order_relaxed);
    int workers = workerCount(sources);
    // Where the bits of the partitions and blocks leave few folders to read, one thread reads them:
    // waking the others would cost more than they could take over, most of all on a busy machine,
    // where a woken thread may wait long for a core and the search for it.
    if (workers > 1 && blocks && sources.size() == 1 && hasFewBlocksToRead(folders)) workers = 1;

    Locked<std::vector<std::vector<FileSearchResult>>> delivered;
    std::atomic<bool> stopped{false};
    std::atomic<double> sharedCutoff{noCutoff};
    // With one worker its own collector knows every row.
    std::optional<SharedBest> sharedBest;
    if (workers > 1 && options.order == FileSearchOrder::relevance && limit > 0 && limit <= SharedBest::mostRows)
        sharedBest.emplace(limit, sharedCutoff);
    // The folders are handed out in pieces, a run of one partition's folders each, to whichever
    // worker is free: a worker that falls behind (its folders cost more, or its core is busy) holds
    // the search up by one piece at most, not by whole partitions. The pieces go shallow first:
    // the folders of one level in every partition (each partition holds its folders by level),
    // then those of the next level, the deepest level in `pieces` slices. A row loses 0.4 points
    // a level, so the page fills with the best rows early, and its cutoff turns the many deeper
    // folders away by their summaries before their names are read. The page is the same in any
    // order.
    //
    // One word to be found in a name orders each piece's folders by the most any of their rows can
    // score (scoreCeiling), best first, and passes over each that can no longer reach the cutoff
    // (nor hold the full name) before its path or records are asked for. The deepest level, where
    // most folders lie and every row loses the same for its depth, goes in two rounds: first the
    // best few folders of every slice, so that the cutoff is near its last value before the rest
    // of them are looked at, most of which it then turns away unread.
    const int pieces = workers > 1 ? piecesPerPartition : 1;
    constexpr int levels = IndexedFolders::Partition::levelCount;
    const bool ceilings = options.order == FileSearchOrder::relevance && limit > 0 && query.isPlainName && query.terms.size() == 1
                          && query.filters.suffixes.empty();
    const int rounds = ceilings ? 2 : 1;
    const int bands = levels - 1 + pieces * rounds;
    const int pieceCount = int(sources.size()) * IndexedFolders::partitionCount * bands;
    struct Folder {
        const IndexedFolders::Key* key;
        const FolderEntries* entries;
        std::optional<std::optional<double>> bonus;  // keyFolderBonus of the key, once worked out
        std::uint32_t place = 0;  // in its partition
        std::uint32_t candidate = 0;  // its place among the piece's candidates
        double ceiling = std::numeric_limits<double>::infinity();  // scoreCeiling with the folder's boost
        bool mayHoldKept = true;  // its summaries do not rule out the full name
        std::uint32_t inNoPath = 0;  // Prepared::pathsAbsentBits of its block, when known
        // It lies inside a hidden folder (its block's heads tell), and the query asks for no dot
        // name: each of its rows loses hiddenPoints.
        bool hidden = false;
        WordAnswers spelled{};  // what Prepared::spells told of it
    };
    // The deepest slices' folders put off to the second round, best first, and where each slice
    // stands. Neither round waits for the other: a second round that comes while the first is
    // under way leaves the rest to it.
    enum SliceState : int { firstRoundUnderWay, restPutOff, restLeftToFirst };
    const size_t slices = ceilings ? sources.size() * size_t(IndexedFolders::partitionCount) * size_t(pieces) : 0;
    std::vector<std::vector<Folder>> putOff(slices);
    std::unique_ptr<std::atomic<int>[]> sliceStates(new std::atomic<int>[slices]);
    for (size_t i = 0; i < slices; ++i) sliceStates[i].store(firstRoundUnderWay, std::memory_order_relaxed);
    std::atomic<int> nextPiece{0};
    // The folders that may hold rows, piece by piece, for the next keystroke; and those of the
    // keystroke before, when they cover this query.
    const bool records = selected && network.empty() && selectsFolders(query);
    std::vector<std::vector<std::uint32_t>> recordedMatched(records ? size_t(pieceCount) : 0);
    std::vector<std::vector<std::uint32_t>> recordedHeld(records ? size_t(pieceCount) : 0);
    // Of one word's folders that the keystroke before found no row in, those selected again (by
    // their blocks' path bits alone, as select tells them): they are not made candidates.
    std::vector<std::vector<std::uint32_t>> recordedRowlessHeld(records ? size_t(pieceCount) : 0);
    // A slice whose rest is put off while the keystroke selects folders for the next one: its
    // candidates and what was found of them, kept until both rounds have matched their folders,
    // so that the folders of the second round are selected by what it found too. The round that
    // ends last selects them.
    struct SliceCandidates {
        std::vector<Folder> candidates;
        std::vector<std::uint8_t> noMatch;
        std::atomic<int> rounds{0};  // the rounds still to end
        int piece = 0;
    };
    const bool selectsAfterBoth = records && ceilings;
    std::unique_ptr<SliceCandidates[]> sliceCandidates(selectsAfterBoth ? new SliceCandidates[slices] : nullptr);
    const FolderSelection::Covering narrow = narrowTo && network.empty() ? narrowTo->covering(query, folders)
                                                                         : FolderSelection::Covering{};
    // The boosts by the keys the workers meet.
    QHash<IndexedFolders::Key, double> keyBoost;
    double mostBoost = 0;
    for (auto it = folderBoost.cbegin(); it != folderBoost.cend(); ++it) {
        keyBoost.insert(IndexedFolders::keyOf(it.key()), it.value());
        mostBoost = std::max(mostBoost, it.value());
    }
    ParallelFor::run(workers, [&](int) {
        const FileMatcher::Query q = workers < 2 ? query : query.workerCopy();
        const Prepared prepared(q, options);
        BestFileResults collector(limit, q.terms.empty(), options.order);
        // The path is read for the folder words; the names' bytes unless the last folder's floor
        // asked only for names that begin with a word.
        bool wordStarts = false;
        // Per candidate of a piece: 0, or no row at any score (rowlessFolder), or in a block whose
        // heads could not reach the cutoff (passedOverBlock: not read, and kept for the next
        // keystroke as it is).
        constexpr std::uint8_t rowlessFolder = 1, passedOverBlock = 2;
        std::vector<std::uint8_t> noMatch;
        std::vector<Folder> run;
        // Room for sorting a run by its ceilings.
        std::vector<std::pair<double, std::uint32_t>> order;
        std::vector<Folder> sorted;
        std::vector<Folder> candidates;
        // The places of the candidates that the summaries leave to be looked at further.
        std::vector<std::uint32_t> live;
        // Per candidate: put off to the second pass.
        std::vector<std::uint8_t> later;
        // A cutoff that, for one word, only a name that begins with it reaches (an occurrence
        // elsewhere earns 60 at most, a package 8 more), with the largest folder bonus.
        const double beginsAt = 70 + (query.folders.empty() ? 0 : 40);
        // What a partition's counts tell, worked out when this worker first meets the partition.
        struct PartitionOutlook {
            bool known = false;
            bool passedOver = false;
            bool nameWordsAbsent = false;
            std::vector<bool> lettersAbsent;
            bool noBonus = false;
        };
        std::vector<PartitionOutlook> outlooks(sources.size() * size_t(IndexedFolders::partitionCount));
        qint64 matchedHere = 0;
        // One word looked for in the names alone, which the full name holds: a table whose bytes
        // hold it nowhere and whose syllables cannot spell it has no row at any score, nor the
        // full name. Where the floor lets a name hold the word anywhere, the matcher would search
        // those bytes first in any case: they are searched here, before the table's summaries are
        // asked again and its records are set up for the matcher.
        const FileMatcher::Term* searchedFirst = nullptr;
        if (prepared.words.terms.size() == 1 && !prepared.readsFolderWords && q.folders.empty()) {
            const FileMatcher::Term& t = prepared.words.terms.front();
            const std::vector<std::uint8_t>& whole = q.fullName.bytes;
            if (t.bytes.size() >= 3 && !t.pronunciation
                && std::search(whole.begin(), whole.end(), t.bytes.begin(), t.bytes.end()) != whole.end())
                searchedFirst = &t;
        }
        // One word of digits (three or more) looked for in the names alone.
        const bool oneNumber = q.terms.size() == 1 && prepared.words.terms.size() == 1 && !prepared.readsFolderWords
                               && !prepared.hasNamePass() && q.folders.empty() && prepared.anyInPlace
                               && prepared.digitBits.front() != 0;
        // Until the page has a cutoff, the matcher searches those bytes first for any one word.
        const bool nowhereFirst = ceilings && !prepared.hasNamePass() && prepared.words.terms.size() == 1;
        // What the search found is kept in `searched` for the matcher. Where the floor is above
        // what a name's syllables can earn for the word typed once (30 points, a package's 8 more,
        // less the depth), a table whose bytes lack the word has no row at it: its syllables are
        // not walked, and `unwalked` tells that the folder may still hold rows below the floor.
        auto holdsNowhere = [&](const Folder& f, double boost, FolderEntries::BytesSearched* searched, bool* unwalked) {
            const FolderEntries& e = *f.entries;
            const double c = cutoffScore(collector, &sharedCutoff);
            if (c == noCutoff && nowhereFirst) return e.findsNowhere(prepared.words.terms.front(), searched);
            if (!searchedFirst || prepared.hasNamePass() || e.depth == FolderEntries::unknownDepth) return false;
            const double floor = c - boost - 1e-6 + (f.hidden ? hiddenPoints : 0);
            if (c != noCutoff && prepared.plan.floorAsksForWordStart(e.depth, floor)) return false;
            const bool aboveSyllables = c != noCutoff && q.terms.size() == 1
                                        && floor > 30 + 8 - 0.4 * std::min<int>(e.depth, 12) + 1e-6;
            return e.findsNowhere(*searchedFirst, searched, aboveSyllables ? unwalked : nullptr);
        };
        // Once the page holds exact names only, a row enters it only as an exact name that scores
        // at least what the page's last does (all of one rank while no folder is preferred): what
        // that last scores, else minus infinity. A folder whose ceiling is below it has nothing to
        // add, even where it may hold the full name.
        auto exactCutoff = [&] {
            if (preferredFolder) return noCutoff;
            const double own = collector.cutoff && collector.cutoff->nameRank == FileSearchResult::NameRank::exact
                                   ? collector.cutoff->score
                                   : noCutoff;
            return sharedBest ? std::max(own, sharedBest->exactCutoff()) : own;
        };
        // Matches the folders of `run` in order; with `marks` (the piece's noMatch), those it finds
        // no row in are marked there. With ceilings, a folder that cannot reach the cutoff (nor hold
        // the full name that still has a place) is passed over. False when the search was cancelled.
        auto below = [&](const Folder& f) {
            if (!ceilings) return false;
            const double c = cutoffScore(collector, &sharedCutoff);
            if (!f.mayHoldKept) return f.ceiling < c - 1e-6;
            return c == std::numeric_limits<double>::infinity() && f.ceiling < exactCutoff() - 1e-6;
        };
        auto matchRun = [&](std::vector<std::uint8_t>* marks) {
            if (ceilings) std::erase_if(run, below);
            const qsizetype n = qsizetype(run.size());
            // A folder's path and arrays lie anywhere in the heap: they are asked for a few
            // folders ahead, so that their reads overlap the matching of the folders before.
            for (qsizetype k = 0; k < std::min<qsizetype>(n, 2 * tablePrefetchDistance); ++k) {
                if (k < recordPrefetchDistance) __builtin_prefetch(run[size_t(k)].entries);
                __builtin_prefetch(reinterpret_cast<const char*>(run[size_t(k)].entries) + offsetof(FolderEntries, items));
            }
            // Where each table's bytes are searched for the word before its records are set up,
            // the records of the many tables that hold it nowhere are not asked for ahead.
            auto recordBytes = [&] {
                const bool bytesFirst = (nowhereFirst && cutoffScore(collector, &sharedCutoff) == noCutoff)
                                        || (searchedFirst && !wordStarts && !prepared.hasNamePass());
                return bytesFirst ? qsizetype(64) : qsizetype(2048);
            };
            qsizetype ahead = 0;
            for (; ahead < std::min<qsizetype>(n, 2 * prefetchDistance); ++ahead)
                prefetchFolder(*run[size_t(ahead)].key, *run[size_t(ahead)].entries, prepared.readsFolderWords, !wordStarts,
                               recordBytes());
            for (qsizetype i = 0; i < n; ++i) {
                if (i % 64 == 0 && isCancelled()) {
                    stopped = true;
                    return false;
                }
                const Folder& f = run[size_t(i)];
                // The line of the folder's struct that points to its table, then the table's
                // header, each further ahead than the step that reads it: reading the header's
                // sizes for the records and bytes asked for below would wait on memory otherwise.
                if (i + recordPrefetchDistance < n) __builtin_prefetch(run[size_t(i + recordPrefetchDistance)].entries);
                if (i + 2 * tablePrefetchDistance < n)
                    __builtin_prefetch(reinterpret_cast<const char*>(run[size_t(i + 2 * tablePrefetchDistance)].entries)
                                       + offsetof(FolderEntries, items));
                if (i + tablePrefetchDistance < n) run[size_t(i + tablePrefetchDistance)].entries->prefetchTable();
                // Several folders at a time, so that their reads are under way together.
                if (i % prefetchDistance == 0)
                    for (int k = 0; k < prefetchDistance && ahead < n; ++k, ++ahead)
                        prefetchFolder(*run[size_t(ahead)].key, *run[size_t(ahead)].entries, prepared.readsFolderWords,
                                       !wordStarts, recordBytes());
                // While only names that begin with a word count, the few names that may are asked
                // for a few folders ahead, once those folders' records are at hand.
                if (wordStarts && i + wordStartDistance < n)
                    run[size_t(i + wordStartDistance)].entries->prefetchWordStarts(prepared.plan);
                if (below(f)) continue;
                const double boost = keyBoost.isEmpty() ? 0 : keyBoost.value(*f.key, 0);
                FolderEntries::BytesSearched searched;
                bool unwalked = false;
                if (holdsNowhere(f, boost, &searched, &unwalked)) {
                    if (marks && records && !unwalked) (*marks)[f.candidate] = rowlessFolder;
                    continue;
                }
                bool none = false;
                ++matchedHere;
                prepared.wordsInNoPath = f.inNoPath;
                prepared.hiddenFolder = f.hidden;
                MatchedFolder matched(*f.key, f.bonus);
                matched.spelled = f.spelled;
                if (searched.term) matched.searched = &searched;
                matchWith(prepared, *f.entries, matched, collector, false, since, boost, isCancelled, &sharedCutoff, &wordStarts,
                          sharedBest ? &*sharedBest : nullptr, marks && records ? &none : nullptr);
                prepared.wordsInNoPath = 0;
                prepared.hiddenFolder = false;
                if (none) (*marks)[f.candidate] = rowlessFolder;
            }
            return true;
        };
        // Selects, of a piece's candidates, the folders the next keystroke may find rows in (by
        // what matching them found, `marks`) and those that may hold its words.
        auto select = [&](int piece, const IndexedFolders* source, int part, const std::vector<Folder>& candidates,
                          const std::vector<std::uint8_t>& noMatch) {
            const size_t m = candidates.size();
            // A folder that may hold a row holds its words. Of the others, each word has to
            // be in a name or in the path, whose paths are read unless the block's bits tell
            // (and asked for ahead, as in the walk above). One word that a folder has no row of
            // is in none of its names (nor spelled by their syllables): such a folder holds the
            // word only in its path, and stays selected wherever its block's bits may hold it
            // there. Neither its table nor its path is read again for that.
            const bool oneWord = prepared.words.terms.size() == 1;
            const bool readsPaths = !oneWord
                                    && std::any_of(prepared.words.terms.begin(), prepared.words.terms.end(),
                                                   [&](const FileMatcher::Term& t) {
                                                       return t.bytes.size() >= Prepared::shortestWordInPaths;
                                                   });
            qsizetype pathBlock = -1;
            prepared.pathsAbsent.clear();
            // Written in place, then cut to what was kept: a piece's lists are sized once.
            std::vector<std::uint32_t>& matchedHere = recordedMatched[size_t(piece)];
            std::vector<std::uint32_t>& heldHere = recordedHeld[size_t(piece)];
            matchedHere.resize(m);
            heldHere.resize(m);
            size_t matchedCount = 0, heldCount = 0;
            for (size_t k = 0; k < m; ++k) {
                if (readsPaths && k + keyPrefetchDistance < m) {
                    const char* path = static_cast<const char*>(candidates[k + keyPrefetchDistance].key->address());
                    __builtin_prefetch(path);
                    __builtin_prefetch(path + 64);
                }
                if (readsPaths && k + keyPrefetchDistance / 2 < m) prefetchFront(*candidates[k + keyPrefetchDistance / 2].key);
                if (readsPaths && k + 2 * keyPrefetchDistance < m)
                    __builtin_prefetch(candidates[k + 2 * keyPrefetchDistance].key);
                const Folder& c = candidates[k];
                const std::uint8_t mark = noMatch[c.candidate];
                if (mark != rowlessFolder) {
                    matchedHere[matchedCount++] = c.place;
                    heldHere[heldCount++] = c.place;
                    continue;
                }
                if (blocks && qsizetype(c.place) / IndexedFolders::blockFolders != pathBlock) {
                    pathBlock = qsizetype(c.place) / IndexedFolders::blockFolders;
                    prepared.settlePathsAbsent(source->blockGrams(part, pathBlock));
                }
                const bool held = oneWord ? prepared.pathsMayHoldFirstWord() : prepared.mayHoldRows(*c.entries, *c.key);
                if (held) heldHere[heldCount++] = c.place;
            }
            matchedHere.resize(matchedCount);
            heldHere.resize(heldCount);
            prepared.pathsAbsent.clear();
            const std::vector<std::uint32_t>& rowlessHeld = recordedRowlessHeld[size_t(piece)];
            if (!rowlessHeld.empty()) {
                heldHere.insert(heldHere.end(), rowlessHeld.begin(), rowlessHeld.end());
                std::inplace_merge(heldHere.begin(), heldHere.begin() + qsizetype(heldCount), heldHere.end());
            }
        };
        for (int piece = nextPiece.fetch_add(1, std::memory_order_relaxed); piece < pieceCount;
             piece = nextPiece.fetch_add(1, std::memory_order_relaxed)) {
            const int sourceIndex = piece / (IndexedFolders::partitionCount * bands);
            const IndexedFolders* source = sources[size_t(sourceIndex)];
            const int inSource = piece % (IndexedFolders::partitionCount * bands);
            const int part = inSource % IndexedFolders::partitionCount;
            const int band = inSource / IndexedFolders::partitionCount;
            const IndexedFolders::Partition& partition = source->partitions()[size_t(part)];
            const int level = std::min(band, levels - 1);
            qsizetype first = level == 0 ? 0 : partition.levelEnd(level - 1);
            qsizetype last = partition.levelEnd(level);
            const bool secondRound = band >= levels - 1 + pieces;
            std::atomic<int>* done = nullptr;
            size_t sliceIndex = 0;
            if (band >= levels - 1) {
                const qsizetype start = first, deep = last - first;
                const int slice = (band - (levels - 1)) % pieces;
                first = start + deep * slice / pieces;
                last = start + deep * (slice + 1) / pieces;
                sliceIndex = (size_t(sourceIndex) * IndexedFolders::partitionCount + size_t(part)) * size_t(pieces)
                             + size_t(slice);
                if (ceilings && !secondRound) done = &sliceStates[sliceIndex];
            }
            // However the first round of a slice ends, the second may take what it put off (nothing,
            // unless it put the rest off below).
            struct MarkDone {
                std::atomic<int>* state;
                ~MarkDone()
                {
                    if (state) state->exchange(restPutOff, std::memory_order_acq_rel);
                }
            } markDone{done};
            if (first == last) continue;
            PartitionOutlook& seen = outlooks[size_t(sourceIndex * IndexedFolders::partitionCount + part)];
            if (!seen.known) {
                seen.known = true;
                // A partition none of whose names, syllables and paths holds some word's triples is
                // passed over whole; where the name terms' triples are missing, its folders are
                // searched by the words alone.
                const NameTripleCounts* counts = source->tripleCounts(part);
                seen.nameWordsAbsent = prepared.nameWords && !prepared.mayPassIn(counts, *prepared.nameWords);
                prepared.nameWordsAbsent = seen.nameWordsAbsent;
                seen.passedOver = !prepared.mayMatchIn(counts);
                // A word that no name of the partition holds in its letters (a homophone query's
                // Chinese word, mostly) lets through only the folders that its syllables may.
                prepared.settleLettersAbsent(counts);
                seen.lettersAbsent = prepared.lettersAbsent;
                // Where no path has a component that the query names, every folder's bonus is 0 and
                // no key is read for it.
                seen.noBonus = !prepared.folderSets.empty() && !prepared.folderNamesMayBeIn(counts);
            }
            if (seen.passedOver) continue;
            prepared.nameWordsAbsent = seen.nameWordsAbsent;
            prepared.lettersAbsent = seen.lettersAbsent;
            if (secondRound) {
                // A first round still under way on another worker matches the rest itself.
                int state = firstRoundUnderWay;
                if (sliceStates[sliceIndex].compare_exchange_strong(state, restLeftToFirst, std::memory_order_acq_rel)) continue;
                run = std::move(putOff[sliceIndex]);
                // The rest of a slice whose candidates are kept: marked, and selected by the round
                // that ends last.
                SliceCandidates* kept = selectsAfterBoth && sliceCandidates[sliceIndex].rounds.load(std::memory_order_acquire) > 0
                                            ? &sliceCandidates[sliceIndex]
                                            : nullptr;
                if (!matchRun(kept ? &kept->noMatch : nullptr)) return;
                if (kept && kept->rounds.fetch_sub(1, std::memory_order_acq_rel) == 1)
                    select(kept->piece, source, part, kept->candidates, kept->noMatch);
                continue;
            }
            const bool noBonus = seen.noBonus;
            const bool readsKeys = !query.folders.empty() && !noBonus;
            // A word that no name of a folder can hold has to be in its path: the path is read
            // before the folder's records are asked for, which most such folders then do not need.
            const bool checksPath = prepared.readsFolderWords && !prepared.hasNamePass() && !query.terms.empty();
            const bool prefetchesKeys = readsKeys || checksPath;
            // Only the folders whose summaries let a name match: the others are passed over before
            // their paths or records are asked for.
            candidates.clear();
            const std::optional<std::optional<double>> knownBonus = noBonus ? std::optional<std::optional<double>>(0.0)
                                                                            : std::nullopt;
            // Of the folders the keystroke before selected, those it found no row in have none of
            // this query's either: they are only selected again.
            std::vector<std::uint8_t>& passed = noMatch;
            passed.clear();
            // The cutoff so far: a folder that cannot reach it now cannot reach it later either. A
            // block none of whose tables' heads can reach it is passed over before any of them is
            // read; its folders are only selected again, all of them (passedOverBlock).
            const double cutoff = cutoffScore(collector, &sharedCutoff);
            // A block all of whose folders lie inside hidden ones reaches the cutoff only with the
            // hidden-name points more; within a block, such a folder does the same (hiddenMask).
            const bool hiddenLoses = !prepared.asksForDotName;
            // Of a page of exact names only, what its last scores, as `below` tells it.
            const double exactScore = ceilings && cutoff == std::numeric_limits<double>::infinity() ? exactCutoff() : noCutoff;
            auto blockReaches = [&](qsizetype block) {
                if (!blocks) return true;
                const double loss = hiddenLoses && source->isHiddenBlock(part, block) ? hiddenPoints : 0;
                const NameBlockGrams* bits = source->blockGrams(part, block);
                return prepared.blockMayReach(bits, cutoff + loss, mostBoost)
                       && (exactScore == noCutoff || prepared.blockMayReach(bits, exactScore + loss, mostBoost, false));
            };
            auto hiddenMask = [&](const NameBlockGrams* bits) {
                return hiddenLoses && bits ? bits->heads.hidden : std::uint64_t(0);
            };
            auto isHidden = [](std::uint64_t mask, qsizetype place) {
                return ((mask >> (place % IndexedFolders::blockFolders)) & 1) != 0;
            };
            if (narrow && sourceIndex == 0) {
                const std::vector<std::uint32_t>& places = (*narrow.held)[size_t(part)];
                const std::vector<std::uint32_t>* matching = narrow.matched ? &(*narrow.matched)[size_t(part)] : nullptr;
                auto m = matching ? std::lower_bound(matching->begin(), matching->end(), std::uint32_t(first))
                                  : std::vector<std::uint32_t>::const_iterator();
                qsizetype block = -1;
                bool blockMay = true;
                bool blockReached = true;
                bool blockHeld = true;
                std::uint64_t blockHidden = 0;
                // One word's folders with no row are only selected again, by their blocks' path
                // bits: they are kept aside here rather than made candidates.
                const bool rowlessAside = records && prepared.words.terms.size() == 1;
                bool blockPathMay = true;
                std::vector<std::uint32_t>* rowlessHeld = rowlessAside ? &recordedRowlessHeld[size_t(piece)] : nullptr;
                if (rowlessHeld) rowlessHeld->clear();
                for (auto p = std::lower_bound(places.begin(), places.end(), std::uint32_t(first));
                     p != places.end() && qsizetype(*p) < last; ++p) {
                    if (blocks && qsizetype(*p) / IndexedFolders::blockFolders != block) {
                        block = qsizetype(*p) / IndexedFolders::blockFolders;
                        const NameBlockGrams* bits = source->blockGrams(part, block);
                        blockMay = prepared.mayMatchIn(bits);
                        // A block whose names hold no row may still hold folders to select by
                        // their paths.
                        blockHeld = blockMay || (records && prepared.mayMatchIn(bits, true));
                        blockReached = blockMay && blockReaches(block);
                        blockHidden = hiddenMask(bits);
                        if (rowlessAside) {
                            prepared.settlePathsAbsent(bits);
                            blockPathMay = prepared.pathsMayHoldFirstWord();
                            prepared.pathsAbsent.clear();
                        }
                    }
                    if (!blockHeld) continue;
                    bool rowless = !blockMay;
                    if (matching) {
                        while (m != matching->end() && *m < *p) ++m;
                        rowless = rowless || m == matching->end() || *m != *p;
                    }
                    if (rowless && rowlessAside) {
                        if (blockPathMay) rowlessHeld->push_back(*p);
                        continue;
                    }
                    if ((rowless || !blockReached) && !records) continue;
                    candidates.push_back(
                        {&partition.key(*p), &partition.entries(*p), knownBonus, *p, std::uint32_t(candidates.size())});
                    candidates.back().hidden = isHidden(blockHidden, qsizetype(*p));
                    passed.push_back(rowless ? rowlessFolder : !blockReached ? passedOverBlock : 0);
                }
            } else {
                // A block of folders none of whose names, syllables and paths holds some word's
                // triples is passed over as a partition is.
                for (qsizetype k = first; k < last;) {
                    const qsizetype block = k / IndexedFolders::blockFolders;
                    const qsizetype end = std::min(last, (block + 1) * IndexedFolders::blockFolders);
                    bool rowless = false;
                    if (blocks && !prepared.mayMatchIn(source->blockGrams(part, block))) {
                        // No name of the block holds a row; its folders whose paths may hold the
                        // words are still selected for the keystrokes after.
                        rowless = true;
                        if (!records || !prepared.mayMatchIn(source->blockGrams(part, block), true)) {
                            k = end;
                            continue;
                        }
                    }
                    const bool reached = !rowless && blockReaches(block);
                    if (!reached && !records) {
                        k = end;
                        continue;
                    }
                    const std::uint64_t blockHidden = blocks ? hiddenMask(source->blockGrams(part, block)) : 0;
                    for (; k < end; ++k) {
                        candidates.push_back({&partition.key(k), &partition.entries(k), knownBonus, std::uint32_t(k),
                                              std::uint32_t(candidates.size())});
                        candidates.back().hidden = isHidden(blockHidden, k);
                        passed.push_back(rowless ? rowlessFolder : reached ? 0 : passedOverBlock);
                    }
                }
            }
            const size_t m = candidates.size();
            // Of several words, a folder none of whose names can hold a word that its block's bits
            // show in none of its paths has no row at any score: its summaries tell, which lie in
            // the folder's own entry. Those folders are told apart first, so that the paths,
            // headers and bytes asked for ahead below are only those of the folders left (`live`,
            // the candidates' places in order).
            live.clear();
            // One number alone, which a name holds only in the table's bytes, is turned away by
            // the same digit bits, before the table is read.
            if ((checksPath || oneNumber) && blocks) {
                qsizetype pathBlock = -1;
                const NameBlockGrams* digitBlock = nullptr;
                for (size_t k = 0; k < m; ++k) {
                    if (checksPath && k + summaryPrefetchDistance < m)
                        __builtin_prefetch(candidates[k + summaryPrefetchDistance].entries);
                    if (noMatch[k]) continue;
                    const Folder& c = candidates[k];
                    if (qsizetype(c.place) / IndexedFolders::blockFolders != pathBlock) {
                        pathBlock = qsizetype(c.place) / IndexedFolders::blockFolders;
                        digitBlock = source->blockGrams(part, pathBlock);
                        if (checksPath) prepared.settlePathsAbsent(digitBlock);
                    }
                    // A number that the block's bits show in neither the folder's table nor its
                    // path turns it away before either is read.
                    if (prepared.digitsInNoNameNorPath(digitBlock, c.place % std::uint32_t(IndexedFolders::blockFolders))
                        || (checksPath && prepared.inNoNameNorPath(*c.entries))) {
                        if (records) noMatch[k] = rowlessFolder;
                        continue;
                    }
                    live.push_back(std::uint32_t(k));
                }
            } else {
                for (size_t k = 0; k < m; ++k)
                    if (!noMatch[k]) live.push_back(std::uint32_t(k));
            }
            const size_t n = live.size();
            // One word whose page is not full of names that begin with it yet: the folders where a
            // name may begin with it are matched first (at a floor that only such names reach), so
            // that the page fills with the best rows before the others are looked at, most of which
            // its cutoff then turns away by their summaries. The page is the same in any order.
            const bool firstBegun = !ceilings && prepared.words.terms.size() == 1 && !prepared.hasNamePass()
                                    && options.order == FileSearchOrder::relevance && cutoff < beginsAt;
            later.assign(firstBegun ? m : 0, 0);
            // The slice's candidates, when kept for the round that ends last to select.
            SliceCandidates* kept = nullptr;
            for (int pass = 0; pass < (firstBegun ? 2 : 1); ++pass) {
                const bool deferring = firstBegun && pass == 0;
                // The cutoff so far, for the folders put off.
                const double passCutoff = pass == 0 ? cutoff : cutoffScore(collector, &sharedCutoff);
                run.clear();
                // The block whose paths pathsAbsent tells of.
                qsizetype pathBlock = -1;
                std::uint32_t blockInNoPath = 0;
                prepared.pathsAbsent.clear();
                // Whether the tables of the folders a few ahead were asked for (by their place in
                // `live`, modulo the size).
                std::array<bool, 2 * summaryPrefetchDistance> tableAsked{};
                for (size_t j = 0; j < n; ++j) {
                    const size_t k = live[j];
                    if (pass == 1 && !later[k]) continue;
                    // The first look at a folder waits for its table's first line: a folder table's
                    // nodes lie too far apart for the processor to fetch them ahead on its own.
                    if (j + 2 * summaryPrefetchDistance < n)
                        __builtin_prefetch(candidates[live[j + 2 * summaryPrefetchDistance]].entries);
                    if (j + summaryPrefetchDistance < n) {
                        // Several words are mostly told by the start pairs, which lie further on in
                        // the table: those are asked for too.
                        if ((prepared.plan.asksStartPairs() || prepared.plan.asksStarts())
                            && passCutoff != -std::numeric_limits<double>::infinity()) {
                            const char* next = reinterpret_cast<const char*>(
                                candidates[live[j + summaryPrefetchDistance]].entries);
                            __builtin_prefetch(next + offsetof(FolderEntries, startPairs));
                            __builtin_prefetch(next + offsetof(FolderEntries, startPairs) + sizeof(NameStartPairs) - 1);
                        }
                    }
                    // A query that names folders reads the folder's path for its bonus, and one of
                    // several words the path of a folder none of whose names can hold the word: the
                    // key's block (its first two lines), whose address the hash node asked for further
                    // ahead holds. Each waits on memory, so both are asked for well ahead.
                    if (prefetchesKeys && j + keyPrefetchDistance < n) {
                        const char* path = static_cast<const char*>(candidates[live[j + keyPrefetchDistance]].key->address());
                        __builtin_prefetch(path);
                        __builtin_prefetch(path + 64);
                    }
                    // The whole key that a key refers to, once the key's own block is at hand.
                    if (prefetchesKeys && j + keyPrefetchDistance / 2 < n)
                        prefetchFront(*candidates[live[j + keyPrefetchDistance / 2]].key);
                    if (prefetchesKeys && j + 2 * keyPrefetchDistance < n)
                        __builtin_prefetch(candidates[live[j + 2 * keyPrefetchDistance]].key);
                    // A word of digits is looked for in the bytes of the tables that may hold it:
                    // their lines (most tables' bytes whole) are asked for a few folders ahead, so
                    // that a search that finds nothing, as most do, reads them at hand rather than
                    // waiting on each line in turn. Where the bytes begin and how many there are is
                    // told by the table's header, which is asked for first: reading it unasked
                    // would hold up every folder, most of which never reach that search.
                    if (checksPath && prepared.anyInPlace && j + 2 * summaryPrefetchDistance < n)
                        __builtin_prefetch(
                            reinterpret_cast<const char*>(candidates[live[j + 2 * summaryPrefetchDistance]].entries)
                            + offsetof(FolderEntries, bytes));
                    if (checksPath && prepared.anyInPlace && j + summaryPrefetchDistance < n) {
                        const FolderEntries& ahead = *candidates[live[j + summaryPrefetchDistance]].entries;
                        const bool asked = prepared.bytesSearchedFirst(ahead);
                        tableAsked[(j + summaryPrefetchDistance) % tableAsked.size()] = asked;
                        if (asked) ahead.prefetchTable();
                    }
                    if (checksPath && prepared.anyInPlace && j + wordStartDistance < n
                        && tableAsked[(j + wordStartDistance) % tableAsked.size()]) {
                        const QByteArrayView bytes = candidates[live[j + wordStartDistance]].entries->bytes;
                        const qsizetype asked = std::min<qsizetype>(bytes.size(), searchedBytesAsked);
                        for (qsizetype o = 0; o < std::max<qsizetype>(asked, 1); o += 64) __builtin_prefetch(bytes.data() + o);
                    }
                    Folder& c = candidates[k];
                    if (checksPath && blocks && qsizetype(c.place) / IndexedFolders::blockFolders != pathBlock) {
                        pathBlock = qsizetype(c.place) / IndexedFolders::blockFolders;
                        prepared.settlePathsAbsent(source->blockGrams(part, pathBlock));
                        blockInNoPath = prepared.pathsAbsentBits();
                    }
                    const double boost = keyBoost.isEmpty() ? 0 : keyBoost.value(*c.key, 0);
                    const double loss = c.hidden ? hiddenPoints : 0;
                    const bool reaches = prepared.mayReach(
                        *c.entries, *c.key, deferring ? std::max(passCutoff + loss, beginsAt + boost) : passCutoff + loss, boost,
                        &c.bonus);
                    if (!reaches && deferring) {
                        later[k] = 1;
                        continue;
                    }
                    // Neither its names nor its path can hold some word: no row at any score. A
                    // word of digits is looked for in the table's bytes first.
                    if (reaches && checksPath && !prepared.namesOrPathMayHold(*c.entries, *c.key)) {
                        if (records) noMatch[k] = rowlessFolder;
                    } else if (reaches) {
                        run.push_back(c);
                        if (checksPath && blocks) run.back().inNoPath = blockInNoPath;
                        if (checksPath) run.back().spelled = prepared.spelled;
                        if (ceilings) {
                            run.back().ceiling = c.entries->scoreCeiling(prepared.plan, c.entries->wordCaps(prepared.plan),
                                                                         c.entries->depth)
                                                 + boost - loss;
                            run.back().mayHoldKept = c.entries->mayHoldKept(prepared.plan);
                            if (below(run.back())) run.pop_back();
                        }
                    }
                    // With no cutoff yet, the summaries told that no row is there at any score.
                    else if (records && passCutoff == noCutoff)
                        noMatch[k] = rowlessFolder;
                }
                if (ceilings) {
                    // Best first, in their order where they tie: the ceilings are sorted with the
                    // folders' places in the run, and the folders moved once.
                    order.clear();
                    for (size_t k = 0; k < run.size(); ++k) order.emplace_back(run[k].ceiling, std::uint32_t(k));
                    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
                        return a.first > b.first || (a.first == b.first && a.second < b.second);
                    });
                    sorted.clear();
                    for (const auto& [ceiling, k] : order) sorted.push_back(run[k]);
                    run.swap(sorted);
                    if (done && run.size() > firstRoundFolders) {
                        std::vector<Folder>& rest = putOff[sliceIndex];
                        rest.assign(run.begin() + qsizetype(firstRoundFolders), run.end());
                        if (selectsAfterBoth) {
                            kept = &sliceCandidates[sliceIndex];
                            kept->candidates = std::move(candidates);
                            kept->noMatch = std::move(noMatch);
                            kept->piece = piece;
                            kept->rounds.store(2, std::memory_order_relaxed);
                        }
                        if (done->exchange(restPutOff, std::memory_order_acq_rel) == restLeftToFirst) {
                            rest.clear();
                            if (kept) kept->rounds.fetch_sub(1, std::memory_order_relaxed);  // no second round comes
                        } else {
                            run.resize(firstRoundFolders);
                        }
                    }
                }
                if (!matchRun(kept ? &kept->noMatch : records ? &noMatch : nullptr)) return;
            }
            if (kept) {
                if (kept->rounds.fetch_sub(1, std::memory_order_acq_rel) == 1)
                    select(kept->piece, source, part, kept->candidates, kept->noMatch);
            } else if (records) {
                select(piece, source, part, candidates, noMatch);
            }
        }
        foldersMatched.fetch_add(matchedHere, std::memory_order_relaxed);
        collector.trim();
        delivered.withLock(
            [&](std::vector<std::vector<FileSearchResult>>& lists) { lists.push_back(std::move(collector.rows)); });
    });
    if (stopped || isCancelled()) return std::nullopt;
    if (records) {
        auto selection = std::make_shared<FolderSelection>();
        selection->folders = folders;
        for (const FileMatcher::Term& t : Words(query.terms).terms)
            selection->words.push_back(QByteArray(reinterpret_cast<const char*>(t.bytes.data()), qsizetype(t.bytes.size())));
        // The pieces of a partition come band after band, each its folders in order.
        std::array<size_t, IndexedFolders::partitionCount> matchedSizes{}, heldSizes{};
        for (int piece = 0; piece < pieceCount; ++piece) {
            matchedSizes[size_t(piece % IndexedFolders::partitionCount)] += recordedMatched[size_t(piece)].size();
            heldSizes[size_t(piece % IndexedFolders::partitionCount)] += recordedHeld[size_t(piece)].size();
        }
        for (size_t part = 0; part < size_t(IndexedFolders::partitionCount); ++part) {
            selection->matched[part].reserve(matchedSizes[part]);
            selection->held[part].reserve(heldSizes[part]);
        }
        for (int piece = 0; piece < pieceCount; ++piece) {
            const size_t part = size_t(piece % IndexedFolders::partitionCount);
            selection->matched[part].insert(selection->matched[part].end(), recordedMatched[size_t(piece)].begin(),
                                            recordedMatched[size_t(piece)].end());
            selection->held[part].insert(selection->held[part].end(), recordedHeld[size_t(piece)].begin(),
                                         recordedHeld[size_t(piece)].end());
        }
        *selected = std::move(selection);
    }

    BestFileResults merged(limit, !hasWords(), options.order);
    for (std::vector<FileSearchResult>& list :
         delivered.withLock([](std::vector<std::vector<FileSearchResult>>& lists) { return std::move(lists); }))
        for (FileSearchResult& r : list) merged.add(std::move(r));
    std::vector<FileSearchResult> rows = finish(merged, true, since);
    if (isCancelled()) return std::nullopt;
    return Page{std::move(rows), std::nullopt};
}
