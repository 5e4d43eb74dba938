#include "FileSearch/Index/FileMatcher.h"
#include "FileSearch/Index/FolderEntries.h"
#include "FileSearch/Query/FileSearchFilters.h"
#include "Shared/PinyinIndex.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The first occurrence of `needle` in `hay`, or -1.
qsizetype firstOccurrence(const std::uint8_t* hay, qsizetype hayLength, const std::uint8_t* needle, qsizetype needleLength)
{
    if (needleLength == 0) return 0;
    if (needleLength > hayLength) return -1;
    // Names are short: a scan for the first byte and a comparison beats a general search's set-up.
    const std::uint8_t first = needle[0];
    const std::uint8_t* p = hay;
    const std::uint8_t* const last = hay + (hayLength - needleLength);
    while (p <= last) {
        p = static_cast<const std::uint8_t*>(std::memchr(p, first, size_t(last - p + 1)));
        if (!p) return -1;
        if (std::memcmp(p + 1, needle + 1, size_t(needleLength - 1)) == 0) return p - hay;
        ++p;
    }
    return -1;
}

bool containsBytes(QByteArrayView hay, const std::string& needle)
{
    return firstOccurrence(reinterpret_cast<const std::uint8_t*>(hay.data()), hay.size(),
                           reinterpret_cast<const std::uint8_t*>(needle.data()), qsizetype(needle.size()))
           >= 0;
}

// The pronunciation equals a run of whole syllables of the pinyin form `y`. Both are packed: an
// occurrence that begins with a syllable's first byte (below 128) begins a syllable, and it ends
// one when the form ends there or a syllable begins after it.
bool wholeSyllables(const std::vector<std::uint8_t>& p, const std::uint8_t* y, qsizetype yLength)
{
    const qsizetype n = qsizetype(p.size());
    if (n == 0 || yLength == 0 || p[0] >= PinyinIndex::packedContinuation) return false;
    for (qsizetype from = 0; from + n <= yLength;) {
        const qsizetype a = firstOccurrence(y + from, yLength - from, p.data(), n);
        if (a < 0) return false;
        const qsizetype end = from + a + n;
        if (end == yLength || y[end] < PinyinIndex::packedContinuation) return true;
        from += a + 1;
    }
    return false;
}

// Whether the n bytes at a and b are the same: the few between a word's first and last byte are
// compared in place, without a call.
inline bool sameBytes(const std::uint8_t* a, const std::uint8_t* b, size_t n)
{
    if (n > 8) return std::memcmp(a, b, n) == 0;
    for (size_t k = 0; k < n; ++k)
        if (a[k] != b[k]) return false;
    return true;
}

#if defined(__x86_64__)
// Whether the processor has AVX2, asked once.
bool hasWideVectors()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// The needle (m ≥ 2 bytes) in starts [i, lastStart], 32 at a time as below: the first start found,
// or none with `i` moved to the first start not yet looked at.
__attribute__((target("avx2"))) std::optional<size_t> wideOccurrence(const std::uint8_t* hay, size_t lastStart, size_t& i,
                                                                     const std::uint8_t* needle, size_t m)
{
    const __m256i first = _mm256_set1_epi8(char(needle[0]));
    const __m256i last = _mm256_set1_epi8(char(needle[m - 1]));
    for (; i + 32 <= lastStart + 1; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i + m - 1));
        unsigned mask = unsigned(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
        while (mask) {
            const size_t p = i + size_t(__builtin_ctz(mask));
            if (sameBytes(hay + p + 1, needle + 1, m - 2)) return p;
            mask &= mask - 1;
        }
    }
    return std::nullopt;
}
#endif

// The first position at or after `from` where `needle` (m ≥ 1 bytes) starts in hay[0, n), or n.
// Sixteen positions at a time (32 with AVX2): a position is looked at only when the needle's
// first and last bytes are both in place, so a folder's names are passed over at a fraction of a
// byte's cost.
size_t nextOccurrence(const std::uint8_t* hay, size_t n, size_t from, const std::uint8_t* needle, size_t m)
{
    if (m > n || from > n - m) return n;
    const size_t lastStart = n - m;
    if (m == 1) {
        const void* p = std::memchr(hay + from, needle[0], n - from);
        return p ? size_t(static_cast<const std::uint8_t*>(p) - hay) : n;
    }
    size_t i = from;
#if defined(__x86_64__)
    if (lastStart + 1 - i >= 32 && hasWideVectors())
        if (const std::optional<size_t> p = wideOccurrence(hay, lastStart, i, needle, m)) return *p;
#endif
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(char(needle[0]));
    const __m128i last = _mm_set1_epi8(char(needle[m - 1]));
    for (; i + 16 <= lastStart + 1; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + m - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask) {
            const size_t p = i + size_t(__builtin_ctz(mask));
            if (sameBytes(hay + p + 1, needle + 1, m - 2)) return p;
            mask &= mask - 1;
        }
    }
    // Fewer than sixteen starts are left: the sixteen that end at the last one, those before `i`
    // left out, when the hay holds that many.
    if (i <= lastStart && lastStart + 1 >= 16) {
        const size_t j = lastStart + 1 - 16;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + j));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + j + m - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        mask &= ~0u << (i - j);
        while (mask) {
            const size_t p = j + size_t(__builtin_ctz(mask));
            if (sameBytes(hay + p + 1, needle + 1, m - 2)) return p;
            mask &= mask - 1;
        }
        return n;
    }
#endif
    for (; i <= lastStart; ++i)
        if (hay[i] == needle[0] && hay[i + m - 1] == needle[m - 1] && sameBytes(hay + i + 1, needle + 1, m - 2)) return i;
    return n;
}

// Whether the word's syllable pattern, walked over all of a table's bytes at once, may find it.
// Every pinyin form lies in the table's bytes, and such a walk finds whatever a walk over each
// form finds (what lies between them only adds to what may match). True when the walk cannot
// tell: no pattern, or a word too long for it.
bool syllablesMayLieIn(const FileMatcher::Term& t, const std::uint8_t* bytes, size_t length)
{
    if (!t.syllables || t.bytes.size() >= NameGrams::pinyinBytes) return true;
    return t.syllables->matchesPacked(std::span<const std::uint8_t>(bytes, length));
}

// The characters of UTF-8 bytes: the bytes that are not continuation bytes (0x80 to 0xBF),
// sixteen at a time.
qsizetype characterCount(const std::uint8_t* s, qsizetype n)
{
    qsizetype continuation = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    // As signed bytes the continuation bytes are exactly those below -64; each lane adds up at
    // most 255 of them before the lanes are summed.
    const __m128i limit = _mm_set1_epi8(-64);
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= n) {
        __m128i lanes = zero;
        for (int k = 0; k < 255 && i + 16 <= n; ++k, i += 16)
            lanes = _mm_sub_epi8(lanes, _mm_cmplt_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), limit));
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        continuation += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    }
#endif
    // The rest eight bytes at a time: a continuation byte has its top bit set and the next clear.
    auto continuationIn = [](std::uint64_t x) {
        const std::uint64_t marks = (x & ~(x << 1) & 0x8080808080808080ull) >> 7;
        return qsizetype((marks * 0x0101010101010101ull) >> 56);
    };
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x;
        std::memcpy(&x, s + i, 8);
        continuation += continuationIn(x);
    }
    if (i < n) {
        std::uint64_t x = 0;  // the bytes past the end read as 0, which no continuation byte is
        std::memcpy(&x, s + i, size_t(n - i));
        continuation += continuationIn(x);
    }
    return n - continuation;
}

// The points of one word against one name form (lower-case bytes, stem length, pinyin). A caller
// that has no use for fewer than `need` points gets 0 for any fewer: the stages that cannot give
// that many are not tried.
double wordPoints(const FileMatcher::Term& t, QByteArrayView lower, qsizetype stem, QByteArrayView pinyin,
                  double need = -std::numeric_limits<double>::infinity(), bool inNoForm = false, bool spellable = true)
{
    // A word known to be in no form (a search of the whole table found none) can only match by
    // pinyin.
    if (!inNoForm) {
        const auto* l = reinterpret_cast<const std::uint8_t*>(lower.data());
        const qsizetype tl = qsizetype(t.bytes.size());
        if (tl == lower.size() && (tl == 0 || std::memcmp(l, t.bytes.data(), size_t(tl)) == 0)) return 100;
        if (need > 95) return 0;
        if (tl <= lower.size()) {
            if (tl == 0 || std::memcmp(l, t.bytes.data(), size_t(tl)) == 0) return tl == stem ? 95 : 80;
            if (need > 60) return 0;
            // The first occurrence after the start decides whether the word starts a word there.
            const qsizetype p = firstOccurrence(l + 1, lower.size() - 1, t.bytes.data(), tl);
            if (p >= 0) return FileMatcher::isWordStart(l, p + 1) ? 60 : 40;
        }
    }
    if (need > 30) return 0;
    const auto* y = reinterpret_cast<const std::uint8_t*>(pinyin.data());
    if (t.pronunciation) return wholeSyllables(*t.pronunciation, y, pinyin.size()) ? 28 : 0;
    // `spellable` false: the table's summary shows that no name's syllables spell the word.
    if (t.isASCII && !pinyin.isEmpty() && spellable) {
        const std::span<const std::uint8_t> packed(y, size_t(pinyin.size()));
        const bool matches = t.syllables ? t.syllables->matchesPacked(packed)
                                         : PinyinIndex::SyllablePattern(t.bytes).matchesPacked(packed);
        return matches ? 30 : 0;
    }
    return 0;
}

// A table of first bytes that holds every byte.
constexpr std::array<std::uint8_t, 256> everyByte = [] {
    std::array<std::uint8_t, 256> all{};
    all.fill(1);
    return all;
}();

// The first of the words that the lower-case form of `item` begins with, or null: by its lead
// bytes alone for words of up to two bytes, otherwise by the lead bytes and then the form's
// further bytes (few: a word's length).
const FileMatcher::Term* wordBegun(const std::vector<FileMatcher::Term>& terms, const std::uint8_t* bytes,
                                   const FolderEntries::Item& item)
{
    const bool lead = item.hasLead();
    const std::uint8_t* form = bytes + item.lowerStart();
    for (const FileMatcher::Term& t : terms) {
        const size_t n = t.bytes.size();
        if (n > item.lowerLength) continue;
        size_t k = 0;
        if (lead) {
            if (item.lead[0] != t.bytes[0] || (n > 1 && item.lead[1] != t.bytes[1])) continue;
            k = std::min<size_t>(n, 2);
        }
        while (k < n && form[k] == t.bytes[k]) ++k;
        if (k == n) return &t;
    }
    return nullptr;
}

// Whether the entry of `item` (no display name, no package) may have the full name `keep`: its
// lower-case form would be exactly the kept bytes.
bool mayBeKept(const FolderEntries::Item& item, const std::vector<std::uint8_t>* keep)
{
    if (!keep || item.lowerLength != keep->size()) return false;
    if (!item.hasLead() || keep->empty()) return true;
    return item.lead[0] == (*keep)[0] && (keep->size() < 2 || item.lead[1] == (*keep)[1]);
}

}  // namespace

bool FolderEntries::spelledOnlyInPlace(const FileMatcher::Term& t)
{
    return std::none_of(t.bytes.begin(), t.bytes.end(), [](std::uint8_t b) { return std::uint8_t(b - 'a') < 26; });
}

std::size_t FolderEntries::findBytes(const std::uint8_t* hay, std::size_t n, std::size_t from, const std::uint8_t* needle,
                                     std::size_t m)
{
    return m == 0 ? std::min(from, n) : nextOccurrence(hay, n, from, needle, m);
}

double FolderEntries::mostPoints(const FileMatcher::Term& t) const
{
    const size_t n = t.bytes.size();
    if (n == 0) return 100;
    const std::uint8_t first = t.bytes[0];
    return mostPoints(t, leadBit(first) | (n > 1 ? pairBit(first, t.bytes[1]) : 0u), lengthBit(n));
}

bool FolderEntries::mayHold(const FileMatcher::Term& t) const
{
    if (t.bytes.size() < 2) return true;
    if ((t.namePairs & ~namePairs) != 0) return false;
    return !summarized() || (grams.mayHoldTriples(t.grams) && grams.mayHoldLetterPairs(t.grams));
}

bool FolderEntries::mayBeWhole(const FileMatcher::Term& t, std::uint16_t lengthBit) const
{
    if (!(lengths & lengthBit)) return false;
    return t.bytes.empty() || !summarized() || startPairs.mayBeWhole(t.bytes.data(), t.bytes.size());
}

bool FolderEntries::maySpellSyllables(const FileMatcher::Term& t) const
{
    if (!hasPronunciations || !t.isASCII || t.pronunciation) return false;
    return !summarized() || grams.maySpellSyllables(t.grams, t.bytes);
}

bool FolderEntries::spellsInBytes(const FileMatcher::Term& t) const
{
    return maySpellSyllables(t)
           && syllablesMayLieIn(t, reinterpret_cast<const std::uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

bool FolderEntries::findsNowhere(const FileMatcher::Term& t, BytesSearched* searched, bool* unwalked) const
{
    if (items.isEmpty()) return true;
    if (!t.isASCII || t.pronunciation || t.bytes.empty() || (leads & anyDisplayName)) return false;
    const auto* hay = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const size_t length = size_t(bytes.size());
    // As the matcher's sieve asks it: a word without letters lies in a spelling name's pinyin form
    // as it is, any other is walked over the syllables.
    const bool spells = !summarized() || maySpellSyllables(t);
    const bool inPlace = spelledOnlyInPlace(t);
    const size_t occurrence = mayHold(t) || (inPlace && hasPronunciations && spells)
                                  ? nextOccurrence(hay, length, 0, t.bytes.data(), t.bytes.size())
                                  : length;
    const bool walks = occurrence == length && !inPlace && spells;
    if (walks && unwalked) {
        *unwalked = true;
        return true;
    }
    const bool mayLie = !walks || syllablesMayLieIn(t, hay, length);
    if (searched) *searched = BytesSearched{&t, occurrence, mayLie};
    return occurrence == length && (!walks || !mayLie);
}

double FolderEntries::mostPoints(const FileMatcher::Term& t, std::uint32_t leadBits, std::uint16_t lengthBit) const
{
    return mostPoints(t, mayHold(t), leadBits, lengthBit);
}

double FolderEntries::mostPoints(const FileMatcher::Term& t, bool held, std::uint32_t leadBits, std::uint16_t lengthBit) const
{
    const size_t n = t.bytes.size();
    if (n == 0) return 100;
    // A word that no form holds begins none either; one whose first byte begins no word is
    // only held elsewhere in a name.
    if (held) {
        if (!mayStartWord(t.bytes[0])) return 40;
        if ((leads & leadBits) == leadBits) return mayBeWhole(t, lengthBit) ? 100 : 80;
        return 60;
    }
    if (hasPronunciations && t.pronunciation) return 28;
    if (maySpellSyllables(t)) return 30;
    return 0;
}

FolderEntries::WordPlan::WordPlan(const std::vector<FileMatcher::Term>& terms, const std::vector<int>& repeats,
                                  const std::vector<std::uint8_t>* keep)
    : m_terms(&terms), m_repeats(&repeats), m_keep(keep), m_small(terms.size() <= most)
{
    m_times.reserve(terms.size());
    m_startsMayAsk = !terms.empty();
    for (size_t w = 0; w < terms.size(); ++w) {
        m_times.push_back(repeats.empty() ? 1.0 : double(repeats[w]));
        if (terms[w].bytes.empty()) m_anyEmptyWord = true;
        // A word that is not at the start of a name gives at most 60 points (a word start), a
        // word found in the folder's path 15, pinyin 30; an empty word begins every name.
        m_wordStarts += 60 * m_times[w];
    }
    m_startsMayAsk = m_startsMayAsk && !m_anyEmptyWord;
    for (size_t w = 0; w < terms.size(); ++w)
        if (!terms[w].bytes.empty() && (m_longest < 0 || terms[w].bytes.size() > terms[size_t(m_longest)].bytes.size()))
            m_longest = qsizetype(w);

    // No two of the words can both begin one form when none is empty or begins another.
    m_oneWordStartsAForm = true;
    for (size_t a = 0; a < terms.size() && m_oneWordStartsAForm; ++a) {
        const std::vector<std::uint8_t>& x = terms[a].bytes;
        if (x.empty()) m_oneWordStartsAForm = false;
        for (size_t b = a + 1; b < terms.size() && m_oneWordStartsAForm; ++b) {
            const std::vector<std::uint8_t>& y = terms[b].bytes;
            const size_t n = std::min(x.size(), y.size());
            if (std::memcmp(x.data(), y.data(), n) == 0) m_oneWordStartsAForm = false;
        }
    }

    auto set = [](const std::vector<std::uint8_t>& b, std::uint16_t& value, std::uint16_t& mask) {
        value = std::uint16_t((b.empty() ? 0 : b[0]) | (b.size() > 1 ? b[1] : 0) << 8);
        mask = b.size() > 1 ? 0xFFFF : b.size() == 1 ? 0x00FF : 0;
    };
    if (m_small) {
        for (size_t w = 0; w < terms.size(); ++w) {
            const std::vector<std::uint8_t>& b = terms[w].bytes;
            const size_t n = b.size();
            m_leadBits[w] = n == 0 ? 0u : leadBit(b[0]) | (n > 1 ? pairBit(b[0], b[1]) : 0u);
            m_lengthBit[w] = lengthBit(n);
            set(b, m_leadValue[w], m_leadMask[w]);
        }
        m_leadCount = terms.size();
    }
    if (keep) {
        set(*keep, m_keepValue, m_keepMask);
        m_keepSize = qsizetype(keep->size());
        const size_t k = keep->size();
        m_keepLeadBits = k == 0 ? 0u : leadBit((*keep)[0]) | (k > 1 ? pairBit((*keep)[0], (*keep)[1]) : 0u);
        m_keepLengthBit = lengthBit(k);
        // A kept name that begins like a word needs no test of its own (mostly the one word typed).
        m_keepLooks = true;
        for (size_t k = 0; k < m_leadCount; ++k)
            if (m_leadValue[k] == m_keepValue && m_leadMask[k] == m_keepMask) m_keepLooks = false;
    }
    // A name that begins with one word and holds every other word at a word start of its own:
    // the pairs it has in `startPairs`. A word shorter than three bytes has no such pair.
    m_startPairsTell = m_small && terms.size() >= 2 && m_oneWordStartsAForm
                       && std::all_of(terms.begin(), terms.end(), [](const FileMatcher::Term& t) { return t.bytes.size() >= 3; });
    if (m_startPairsTell) {
        for (size_t w = 0; w < terms.size(); ++w) {
            const std::vector<std::uint8_t>& begun = terms[w].bytes;
            NameStartPairs& asked = m_startPairs[w] = NameStartPairs::empty();
            // The word earns 100 in a name that is the word alone, which can hold another word
            // only inside the word itself; else at most 95 (the name is the word and an extension).
            bool holdsOther = false;
            for (size_t u = 0; u < terms.size(); ++u) {
                if (u == w) continue;
                const std::vector<std::uint8_t>& other = terms[u].bytes;
                asked.add(begun.data(), other.data());
                holdsOther = holdsOther || std::search(begun.begin() + 1, begun.end(), other.begin(), other.end()) != begun.end();
            }
            m_beginCap[w] = holdsOther ? 100 : 95;
        }
        // A table that may hold the kept name (reported whatever its score) is passed over only
        // when that name's own pairs are those one word asks for.
        if (keep) {
            NameStartPairs own = NameStartPairs::empty();
            for (size_t p = 1; p + 3 <= keep->size(); ++p)
                if (FileMatcher::isWordStart(keep->data(), qsizetype(p))) own.add(keep->data(), keep->data() + p);
            m_keepHoldsStartPairs = false;
            for (size_t w = 0; w < terms.size() && !m_keepHoldsStartPairs; ++w)
                m_keepHoldsStartPairs = own.mayHold(m_startPairs[w]);
        }
    }
    // A name that begins with a word or is the kept name begins with its first three bytes.
    m_startsTell = m_small && !terms.empty() && !m_anyEmptyWord && (!keep || keep->size() >= 3)
                   && std::all_of(terms.begin(), terms.end(), [](const FileMatcher::Term& t) { return t.bytes.size() >= 3; });
    if (m_startsTell) {
        for (const FileMatcher::Term& t : terms) m_starts[m_startCount++] = NameStartPairs::startOf(t.bytes.data());
        if (keep) m_starts[m_startCount++] = NameStartPairs::startOf(keep->data());
    }
    auto mayBegin = [&](const std::vector<std::uint8_t>& b) {
        if (b.empty())
            m_firstBytes.fill(1);
        else
            m_firstBytes[b[0]] = 1;
    };
    m_firstBytes[0] = 1;  // lead bytes not known
    for (size_t w = 0; w < m_leadCount; ++w) mayBegin(terms[w].bytes);
    if (m_keepLooks) mayBegin(*keep);
}

bool FolderEntries::WordPlan::mayHoldStartPairs(const NameStartPairs& table, const std::array<double, 8>& caps,
                                                double reach) const
{
    const size_t n = m_terms->size();
    auto elsewhereOf = [&](size_t w) { return std::min(caps[w], 60.0) * m_times[w]; };
    double elsewhere = 0;
    for (size_t w = 0; w < n; ++w) elsewhere += elsewhereOf(w);
    // A name that begins with no word earns at most a word start elsewhere for each.
    if (!(elsewhere < reach)) return true;
    for (size_t w = 0; w < n; ++w) {
        // In a name that begins with this word each other word earns at most a word start
        // elsewhere (no two begin one name), and one that is not at a word start at most 40 (an
        // occurrence elsewhere; pinyin and the folder's path less). When the floor asks more of
        // every other word, such a name holds each at a word start, or it falls short.
        const double begun = std::min(caps[w], m_beginCap[w]) * m_times[w];
        bool asks = true;
        for (size_t u = 0; u < n && asks; ++u)
            if (u != w) asks = reach - (elsewhere - elsewhereOf(w) - elsewhereOf(u) + begun) > 40 * m_times[u];
        if (!asks || table.mayHold(m_startPairs[w])) return true;
    }
    return false;
}

FolderEntries::WordCaps FolderEntries::wordCaps(const WordPlan& plan) const
{
    std::uint32_t held = 0;
    if (summarized() && plan.m_small)
        for (size_t w = 0; w < plan.terms().size(); ++w)
            if (mayHold(plan.terms()[w])) held |= std::uint32_t(1) << w;
    return wordCaps(plan, held);
}

FolderEntries::WordCaps FolderEntries::wordCaps(const WordPlan& plan, std::uint32_t held) const
{
    WordCaps c;
    const std::vector<FileMatcher::Term>& terms = plan.terms();
    if (!summarized() || !plan.m_small) return c;
    c.known = true;
    for (size_t w = 0; w < terms.size(); ++w) {
        // Mostly some form may begin with the word: two tests of the summary tell its cap.
        const std::uint32_t need = plan.m_leadBits[w];
        const bool holds = (held >> w) & 1;
        const bool begins = need != 0 && (leads & need) == need && holds && mayStartWord(terms[w].bytes[0]);
        c.cap[w] = begins ? (mayBeWhole(terms[w], plan.m_lengthBit[w]) ? 100 : 80)
                          : mostPoints(terms[w], holds, need, plan.m_lengthBit[w]);
        if (c.cap[w] == 0) c.anyMissing = true;
        c.total += c.cap[w] * plan.m_times[w];
    }
    return c;
}

double FolderEntries::scoreCeiling(const WordPlan& plan, const WordCaps& caps, int depth) const
{
    constexpr double unbounded = std::numeric_limits<double>::infinity();
    const size_t wordCount = plan.terms().size();
    if (!caps.known || wordCount == 0 || depth == unknownDepth) return unbounded;
    if (caps.anyMissing) return -unbounded;
    // As outlook: a word that no form begins with earns a word start elsewhere at most.
    double total = caps.total;
    for (size_t w = 0; w < wordCount; ++w) {
        const std::vector<std::uint8_t>& b = plan.terms()[w].bytes;
        if (caps.cap[w] > 60 && b.size() >= 3 && !startPairs.mayBeginWith(NameStartPairs::startOf(b.data())))
            total -= (caps.cap[w] - 60) * plan.m_times[w];
    }
    if (!(leads & anyDisplayName) && plan.m_oneWordStartsAForm) {
        std::array<double, 8> cap = caps.cap;
        for (size_t w = 0; w < wordCount; ++w) {
            const std::vector<std::uint8_t>& b = plan.terms()[w].bytes;
            if (cap[w] > 60 && b.size() >= 3 && !startPairs.mayBeginWith(NameStartPairs::startOf(b.data()))) cap[w] = 60;
        }
        total = std::min(total, mostWithOneWordStart(cap.data(), plan.m_times.data(), wordCount));
    }
    // The kind and length as wordsReach counts them.
    const double file = -0.05 * shortestFile;
    const double kind = (leads & anyPackage) ? 8 : (leads & anyFolder) ? std::max(file, 2.0) : file;
    return total + kind - 0.4 * std::min(depth, 12);
}

FolderEntries::Outlook FolderEntries::outlook(const std::vector<FileMatcher::Term>& terms, const std::vector<int>& repeats,
                                              int depth, const MatchFloor& floor, bool folderWords, bool fullNameHoldsWords,
                                              bool filesOnly) const
{
    const WordPlan plan(terms, repeats, floor.keep);
    return outlook(plan, wordCaps(plan), depth, floor, folderWords, fullNameHoldsWords, filesOnly);
}

double FolderEntries::wordsReach(const MatchFloor& floor, int depth, bool folderKind) const
{
    return wordsReach(floor, depth, folderKind, leads, shortestFile);
}

double FolderEntries::wordsReach(const MatchFloor& floor, int depth, bool folderKind, std::uint32_t leads, int shortestFile)
{
    // An entry scores its words' points and its kind, less its length and depth: a file loses at
    // least what its shortest form costs, the kind adds at most 8 to a package, 2 to a folder. The
    // margin covers the rounding of the sums.
    const double file = -0.05 * shortestFile;
    const double kind = (leads & anyPackage) ? 8 : folderKind ? std::max(file, 2.0) : file;
    return floor.score - kind + 0.4 * std::min(depth, 12) - 1e-6;
}

bool FolderEntries::mayHoldKeptName(const WordPlan& plan) const
{
    return (lengths & plan.m_keepLengthBit) != 0 && (leads & plan.m_keepLeadBits) == plan.m_keepLeadBits;
}

double FolderEntries::mostWithOneWordStart(const double* cap, const double* times, size_t wordCount)
{
    double elsewhere = 0, lift = 0;
    for (size_t w = 0; w < wordCount; ++w) {
        const double e = std::min(cap[w], 60.0);
        elsewhere += e * times[w];
        lift = std::max(lift, (cap[w] - e) * times[w]);
    }
    return elsewhere + lift;
}

FolderEntries::Outlook FolderEntries::outlook(const WordPlan& plan, const WordCaps& names, int depth, const MatchFloor& floor,
                                              bool folderWords, bool fullNameHoldsWords, bool filesOnly) const
{
    if (plan.keep() != floor.keep) {
        const WordPlan fitted(plan.terms(), plan.repeats(), floor.keep);
        return outlook(fitted, names, depth, floor, folderWords, fullNameHoldsWords, filesOnly);
    }
    Outlook out;
    const size_t wordCount = plan.terms().size();
    if (!names.known || wordCount == 0) return out;
    const double* times = plan.m_times.data();
    // Words that no name holds in its letters (each can earn pinyin's points at most) are found
    // only in names with a pinyin form, unless the folder's path holds one: a folder adds its 2
    // points only when some folder's name is such a name.
    bool bySyllablesOnly = !folderWords;
    for (size_t w = 0; w < wordCount && bySyllablesOnly; ++w) bySyllablesOnly = names.cap[w] <= 30;
    const bool folderKind = (leads & anyFolder) && !filesOnly && (!bySyllablesOnly || grams.spokenFolder());
    const double reach = wordsReach(floor, depth, folderKind);
    // The kept full name is reported whatever its score.
    const bool mayKeep = floor.keep && ((leads & (anyPackage | anyDisplayName)) || mayHoldKeptName(plan));
    // A word that the floor leaves more to earn than a word start elsewhere in a name (60), with
    // every other word at its most, is reached only in a form that begins with it: where the
    // start pairs show that none does, it earns 60 at most in any entry that reaches the floor.
    // So a rare word beside a common one (or one found only in the path) asks the common one to
    // begin a name.
    std::array<double, 8> cap = names.cap;
    double total = names.total;
    {
        double bound = 0;
        for (size_t w = 0; w < wordCount; ++w) bound += (folderWords ? std::max(cap[w], 15.0) : cap[w]) * times[w];
        for (size_t w = 0; w < wordCount; ++w) {
            const std::vector<std::uint8_t>& b = plan.terms()[w].bytes;
            if (cap[w] <= 60 || b.size() < 3) continue;
            const double others = bound - (folderWords ? std::max(cap[w], 15.0) : cap[w]) * times[w];
            if (reach - others <= 60 * times[w] + 1e-7 || startPairs.mayBeginWith(NameStartPairs::startOf(b.data()))) continue;
            total -= (cap[w] - 60) * times[w];
            cap[w] = 60;
        }
    }
    // A word found in the path alone earns 15.
    if (folderWords) {
        double withPath = 0;
        for (size_t w = 0; w < wordCount; ++w) withPath += std::max(cap[w], 15.0) * times[w];
        out.folderWordsCount = mayKeep && !fullNameHoldsWords;
        for (size_t w = 0; w < wordCount && !out.folderWordsCount; ++w)
            out.folderWordsCount = withPath - (std::max(cap[w], 15.0) - 15) * times[w] >= reach;
        if (out.folderWordsCount) {
            out.reachesFloor = mayKeep || withPath >= reach;
            return out;
        }
    } else {
        out.folderWordsCount = false;
    }
    // Each word has to be in the names now.
    if (names.anyMissing) {
        out.anyMatch = out.reachesFloor = false;
        return out;
    }
    // Only one word can begin a name when none begins another, unless an entry has two forms (a
    // display name): the others earn at most a word start elsewhere.
    double most = total;
    if (!mayKeep && most >= reach && !(leads & anyDisplayName) && plan.m_oneWordStartsAForm)
        most = mostWithOneWordStart(cap.data(), times, wordCount);
    out.reachesFloor = mayKeep || most >= reach;
    // Where only a name that begins with one word and holds the others at word starts can reach
    // the floor, the table's pairs may show that none does. A display name or a package would
    // be a second form to begin with a word.
    if (out.reachesFloor && plan.m_startPairsTell && !(leads & (anyDisplayName | anyPackage))
        && (!mayKeep || plan.m_keepHoldsStartPairs))
        out.reachesFloor = plan.mayHoldStartPairs(startPairs, cap, reach);
    return out;
}

bool FolderEntries::firstLookMayReach(const WordPlan& plan, int depth, const MatchFloor& floor, bool folderWords,
                                      bool filesOnly) const
{
    // As outlook with the caps of wordCaps taken at their most: each word held by some name, its
    // points then told by the lead bytes, lengths and word starts alone (mostPoints), unless the
    // letter pairs show that no name holds it, when it earns pinyin's points at most where some
    // name has a pinyin form. Every step of outlook gives as much or more with larger caps, so
    // this says no only where it does.
    if (!summarized() || !plan.m_small || plan.keep() != floor.keep) return true;
    FolderHeads heads;
    heads.fold(leads, wordStarts, lengths, 0, shortestFile, hasPronunciations);
    return headsMayReach(plan, heads, &grams, depth, floor, folderWords, filesOnly);
}

bool FolderEntries::firstLookMayReach(const WordPlan& plan, const FolderHeads& heads, const MatchFloor& floor, bool folderWords,
                                      bool filesOnly, std::uint32_t inNoName)
{
    // A floor without the kept name asks nothing of the plan's.
    if (!heads.any || (heads.leads & unsummarized) || !plan.m_small || (floor.keep && plan.keep() != floor.keep)) return true;
    return headsMayReach(plan, heads, nullptr, heads.depth, floor, folderWords, filesOnly, inNoName);
}

// This function and forEachMatch run for every folder a search looks at: each starts a cache line
// of its own, so that their loops lie the same whatever code the link places before them (at a
// start 32 bytes into a line both took a tenth longer).
[[gnu::aligned(64)]] bool FolderEntries::headsMayReach(const WordPlan& plan, const FolderHeads& heads, const NameGrams* grams,
                                                       int depth, const MatchFloor& floor, bool folderWords, bool filesOnly,
                                                       std::uint32_t inNoName)
{
    const std::vector<FileMatcher::Term>& terms = plan.terms();
    const size_t wordCount = terms.size();
    if (wordCount == 0) return true;
    const std::uint32_t leads = heads.leads;
    const std::uint16_t lengths = heads.lengths;
    // Whether some form or stem may be a word of `size` bytes whole (its length bit and lead bits).
    auto wholeMay = [&](const std::uint8_t* word, size_t size, std::uint16_t lengthBit) {
        if ((lengths & lengthBit) == 0) return false;
        if (size == 1) return (heads.shortForms & FolderHeads::shortBit(word[0])) != 0;
        if (size == 2) return (heads.shortForms & FolderHeads::shortBit(word[0], word[1])) != 0;
        return true;
    };
    const double* times = plan.m_times.data();
    std::array<double, WordPlan::most> cap{};
    double total = 0;
    for (size_t w = 0; w < wordCount; ++w) {
        const std::vector<std::uint8_t>& b = terms[w].bytes;
        const std::uint32_t need = plan.m_leadBits[w];
        cap[w] = b.empty()                                                              ? 100
                 : (inNoName >> w) & 1                                                  ? 0
                 : b.size() >= 2 && grams && !grams->mayHoldLetterPairs(terms[w].grams) ? (heads.hasPronunciations ? 30 : 0)
                 : (heads.wordStarts & wordStartBit(b[0])) == 0                         ? 40
                 : (leads & need) == need ? (wholeMay(b.data(), b.size(), plan.m_lengthBit[w]) ? 100 : 80)
                                          : 60;
        total += cap[w] * times[w];
    }
    // A folder adds its 2 points whenever it is there (outlook may know that a word found only by
    // syllables is not in a folder's name).
    const double reach = wordsReach(floor, depth, (leads & anyFolder) && !filesOnly, leads, heads.shortestFile);
    // The kept full name is reported whatever its score, unless it holds a word that no name does:
    // then no name is the full name, nor a package's name with ".app" after it.
    bool keepMay = floor.keep != nullptr;
    for (size_t w = 0; w < wordCount && keepMay && inNoName; ++w) {
        const std::vector<std::uint8_t>& b = terms[w].bytes;
        if (((inNoName >> w) & 1) && !b.empty()
            && std::search(floor.keep->begin(), floor.keep->end(), b.begin(), b.end()) != floor.keep->end())
            keepMay = false;
    }
    if (keepMay
        && ((leads & (anyPackage | anyDisplayName))
            || ((leads & plan.m_keepLeadBits) == plan.m_keepLeadBits
                && wholeMay(floor.keep->data(), floor.keep->size(), plan.m_keepLengthBit))))
        return true;
    // A word found in the path alone earns 15.
    if (folderWords) {
        double withPath = 0;
        for (size_t w = 0; w < wordCount; ++w) withPath += std::max(cap[w], 15.0) * times[w];
        bool count = false;
        for (size_t w = 0; w < wordCount && !count; ++w) count = withPath - (std::max(cap[w], 15.0) - 15) * times[w] >= reach;
        if (count) return withPath >= reach;
    }
    // Each word has to be in the names now.
    for (size_t w = 0; w < wordCount; ++w)
        if (cap[w] == 0) return false;
    double most = total;
    if (most >= reach && !(leads & anyDisplayName) && plan.m_oneWordStartsAForm)
        most = mostWithOneWordStart(cap.data(), times, wordCount);
    return most >= reach;
}

bool FolderEntries::startPairsMayReach(const WordPlan& plan, int depth, const MatchFloor& floor) const
{
    if (!plan.m_startPairsTell || !summarized() || (leads & (anyDisplayName | anyPackage)) || plan.keep() != floor.keep)
        return true;
    // As outlook, with every word at its most and the largest kind present.
    if (floor.keep && !plan.m_keepHoldsStartPairs && mayHoldKeptName(plan)) return true;
    const double reach = wordsReach(floor, depth, leads & anyFolder);
    std::array<double, 8> caps;
    caps.fill(100.0);
    return plan.mayHoldStartPairs(startPairs, caps, reach);
}

bool FolderEntries::startsMayReach(const WordPlan& plan, int depth, const MatchFloor& floor) const
{
    if (!plan.m_startsTell || !summarized() || plan.keep() != floor.keep || !plan.floorAsksForWordStart(depth, floor.score))
        return true;
    for (std::size_t k = 0; k < plan.m_startCount; ++k)
        if (startPairs.mayBeginWith(plan.m_starts[k])) return true;
    return false;
}

bool FolderEntries::floorAsksForWordStart(const std::vector<FileMatcher::Term>& terms, const std::vector<int>& repeats, int depth,
                                          double floorScore)
{
    return WordPlan(terms, repeats, nullptr).floorAsksForWordStart(depth, floorScore);
}

void FolderEntries::prefetchWordStarts(const WordPlan& plan) const
{
    if (!plan.m_small) return;
    // The summary tells of most tables that no name begins like a word, the kept name, or has a
    // display name: nothing to ask for.
    if (summarized() && !(leads & (anyDisplayName | anyPackage))) {
        bool any = plan.m_keep && (leads & plan.m_keepLeadBits) == plan.m_keepLeadBits;
        for (std::size_t w = 0; w < plan.m_terms->size() && !any; ++w) any = (leads & plan.m_leadBits[w]) == plan.m_leadBits[w];
        if (!any) return;
    }
    const char* const base = bytes.constData();
    // A form of up to two bytes is told by the lead bytes alone.
    for (const Item& r : items)
        if (plan.mayBeginWith(r.lead[0]) && r.lowerLength > 2) __builtin_prefetch(base + r.lowerStart());
}

bool FolderEntries::mayReach(const std::vector<FileMatcher::Term>& terms, const std::vector<int>& repeats, int depth,
                             const MatchFloor& floor) const
{
    return mayReach(WordPlan(terms, repeats, floor.keep), depth, floor);
}

bool FolderEntries::mayReach(const WordPlan& plan, int depth, const MatchFloor& floor) const
{
    if (!plan.floorAsksForWordStart(depth, floor.score)) return true;
    if (plan.keep() != floor.keep) return mayReach(WordPlan(plan.terms(), plan.repeats(), floor.keep), depth, floor);
    const auto* hay = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const std::vector<FileMatcher::Term>& terms = plan.terms();
    for (const Item& item : items) {
        if (plan.m_small && !plan.needsLook(item)) continue;
        if (item.flags & (aliased | alias | package)) {
            if (item.flags & alias) continue;
            return true;
        }
        if (mayBeKept(item, floor.keep) || wordBegun(terms, hay, item)) return true;
    }
    return false;
}

void FolderEntries::forEachMatch(const std::vector<FileMatcher::Term>& terms, int depth, const std::vector<bool>& folderTerms,
                                 const FileSearchFilters& filters, bool allowEmpty, int cancelCheckInterval,
                                 const std::function<bool()>& isCancelled,
                                 const std::function<void(qsizetype index, double score)>& report) const
{
    forEachMatch(terms, {}, depth, folderTerms, filters, allowEmpty, cancelCheckInterval, isCancelled, report);
}

void FolderEntries::forEachMatch(const std::vector<FileMatcher::Term>& terms, const std::vector<int>& repeats, int depth,
                                 const std::vector<bool>& folderTerms, const FileSearchFilters& filters, bool allowEmpty,
                                 int cancelCheckInterval, const std::function<bool()>& isCancelled,
                                 const std::function<void(qsizetype index, double score)>& report) const
{
    forEachMatch(terms, repeats, depth, folderTerms, filters, allowEmpty, cancelCheckInterval, isCancelled, MatchFloor(),
                 [&report](qsizetype index, double score) {
                     report(index, score);
                     return -std::numeric_limits<double>::infinity();
                 });
}

void FolderEntries::forEachMatch(const std::vector<FileMatcher::Term>& terms, const std::vector<int>& repeats, int depth,
                                 const std::vector<bool>& folderTerms, const FileSearchFilters& filters, bool allowEmpty,
                                 int cancelCheckInterval, const std::function<bool()>& isCancelled, const MatchFloor& floor,
                                 const std::function<double(qsizetype index, double score)>& report) const
{
    forEachMatch(WordPlan(terms, repeats, floor.keep), nullptr, depth, folderTerms, filters, allowEmpty, cancelCheckInterval,
                 isCancelled, floor, report);
}

[[gnu::aligned(64)]] void FolderEntries::forEachMatch(const WordPlan& plan, const WordCaps* namesCaps, int depth,
                                                      const std::vector<bool>& folderTerms, const FileSearchFilters& filters,
                                                      bool allowEmpty, int cancelCheckInterval,
                                                      const std::function<bool()>& isCancelled, const MatchFloor& floor,
                                                      const std::function<double(qsizetype index, double score)>& report) const
{
    if (plan.keep() != floor.keep) {
        forEachMatch(WordPlan(plan.terms(), plan.repeats(), floor.keep), namesCaps, depth, folderTerms, filters, allowEmpty,
                     cancelCheckInterval, isCancelled, floor, report);
        return;
    }
    const std::vector<FileMatcher::Term>& terms = plan.terms();
    const std::vector<int>& repeats = plan.repeats();
    const qsizetype wordCount = qsizetype(terms.size());
    // Points are whole numbers, so a word counted n times adds exactly n times its points.
    const double* const timesOf = plan.m_times.data();
    auto times = [timesOf](qsizetype w) { return timesOf[w]; };
    const bool oneWord = wordCount == 1 && (repeats.empty() || repeats[0] == 1);
    const bool singleDot = oneWord && terms[0].bytes.size() == 1 && terms[0].bytes[0] == '.';
    const qsizetype interval = std::max(cancelCheckInterval, 1);
    const bool reportsAll = wordCount == 0
                            && (allowEmpty || !filters.suffixes.empty() || !filters.excluded.empty() || !filters.sizes.empty()
                                || filters.modifiedSince.has_value());
    const double depthPenalty = 0.4 * std::min(depth, 12);
    const Item* records = items.constData();
    const qsizetype recordCount = items.size();
    qsizetype nextCheck = interval;

    // The floor. An entry scores its word points, at most 8 for its kind, less its length and depth
    // penalties: with fewer points than the floor needs it is passed over, word by word, each
    // word needing what the words after it cannot make up at 100 points each. The margin covers
    // the rounding of these sums; points themselves are whole numbers.
    double floorScore = floor.score;
    const std::vector<std::uint8_t>* keep = floor.keep;
    // The most points each word can earn here: what the table's summary allows (a word in the
    // folder's path earns 15 there), else 100.
    WordCaps caps = namesCaps ? *namesCaps : wordCaps(plan);
    if (caps.known && !folderTerms.empty()) {
        caps.anyMissing = false;
        for (qsizetype w = 0; w < wordCount; ++w) {
            if (folderTerms[size_t(w)]) caps.cap[size_t(w)] = std::max(caps.cap[size_t(w)], 15.0);
            if (caps.cap[size_t(w)] == 0) caps.anyMissing = true;
        }
    }
    if (wordCount > 0 && caps.known && caps.anyMissing) return;  // some word is in no entry
    if (!caps.known) caps.cap.fill(100.0);
    const bool capsHeld = wordCount <= qsizetype(caps.cap.size());
    auto capOf = [&](qsizetype w) { return capsHeld ? caps.cap[size_t(w)] : 100.0; };
    double mostPoints = 0;  // all words at their most
    double elsewhere = 0;  // all words at their most short of beginning a name
    const bool anyEmptyWord = plan.m_anyEmptyWord;
    for (qsizetype w = 0; w < wordCount; ++w) {
        mostPoints += capOf(w) * times(w);
        elsewhere += std::min(capOf(w), 60.0) * times(w);
    }

    // The prefilter: every reported entry scores above 0 for each word that the folder's path does
    // not hold, so its lower-case form (or display name's) contains that word, or its pinyin
    // matches it. The longest such word is looked for in the folder's bytes as a whole, and only
    // entries whose lower-case form holds an occurrence, or whose pinyin may match, are scored.
    const FileMatcher::Term* sieve = nullptr;
    qsizetype sieveWord = 0;
    if (folderTerms.empty()) {
        if (plan.m_longest >= 0) {
            sieveWord = plan.m_longest;
            sieve = &terms[size_t(sieveWord)];
        }
    } else {
        for (qsizetype w = 0; w < wordCount; ++w) {
            const FileMatcher::Term& t = terms[size_t(w)];
            if (!folderTerms[size_t(w)] && !t.bytes.empty() && (!sieve || t.bytes.size() > sieve->bytes.size())) {
                sieve = &t;
                sieveWord = w;
            }
        }
    }
    // Once the floor asks more of the sieve's word than a word start elsewhere in a name gives,
    // only names that begin with the word can do, and testing each name's start costs less than
    // the search through the folder's bytes.
    bool sieving = sieve != nullptr;
    auto settleSieve = [&] {
        if (!sieve) return;
        const double others = mostPoints - capOf(sieveWord) * times(sieveWord);
        sieving = floorScore - 8 + depthPenalty - others <= 60 * times(sieveWord);
    };
    settleSieve();
    // A floor above what every word at a word start elsewhere in a name gives, with the largest
    // kind bonus: only a name that begins with one of the words (or may have the kept full name,
    // or has a display name) can reach it, which its lead bytes mostly tell without the name.
    bool startsOnly = wordCount > 0 && !anyEmptyWord && floorScore - 8 + depthPenalty - 1e-7 > elsewhere;
    const auto* hay = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const size_t hayLength = size_t(bytes.size());
    const std::uint8_t* needle = sieve ? sieve->bytes.data() : nullptr;
    const size_t needleLength = sieve ? sieve->bytes.size() : 0;
    // Per word (of the first eight), whether the names' syllables may spell it: an ASCII word
    // that the summary shows none can spell is not matched against any name's pinyin.
    std::array<bool, 8> spellable;
    spellable.fill(true);
    if (summarized())
        for (qsizetype w = 0; w < std::min<qsizetype>(wordCount, 8); ++w)
            if (terms[size_t(w)].isASCII && !terms[size_t(w)].pronunciation)
                spellable[size_t(w)] = maySpellSyllables(terms[size_t(w)]);
    auto spells = [&spellable](qsizetype w) { return w >= 8 || spellable[size_t(w)]; };
    // A word without letters (digits and signs) matches syllables only where each of its bytes is
    // a syllable of its own, a digit or sign of the name: its bytes then lie in the name's pinyin
    // form as they are, and a search of the table's bytes finds them there as in a name.
    const bool sieveInPlace = sieve && sieve->isASCII && !sieve->pronunciation && spelledOnlyInPlace(*sieve);
    const bool sieveSpelled = sieveInPlace && hasPronunciations && spells(sieveWord);
    // Pinyin stands in for a missing occurrence: an ASCII word by syllables, or a pronunciation.
    bool sieveByPinyin = sieve && ((sieve->isASCII && spells(sieveWord) && !sieveInPlace) || sieve->pronunciation);
    // Every reported entry has each word in a form, in its pinyin or in the folder's path: a word
    // other than the sieve's for which neither of the last two can stand in, and which occurs
    // nowhere in the table's bytes, leaves no entry to report. One search each, before any record.
    for (qsizetype w = 0; w < wordCount; ++w) {
        const FileMatcher::Term& t = terms[size_t(w)];
        if ((sieve && w == sieveWord) || t.bytes.empty() || t.pronunciation) continue;
        if (!folderTerms.empty() && folderTerms[size_t(w)]) continue;
        if (t.isASCII && hasPronunciations && spells(w) && !spelledOnlyInPlace(t)) continue;
        if (nextOccurrence(hay, hayLength, 0, t.bytes.data(), t.bytes.size()) == hayLength) return;
    }
    const double pinyinPoints = sieve && sieve->pronunciation ? 28 : 30;
    // The most the words other than the sieve's can add.
    const double sieveOthers = sieve ? mostPoints - capOf(sieveWord) * times(sieveWord) : 0;
    size_t searchedFrom = 0;  // the last search started here ...
    size_t occurrence = sieve ? 0 : hayLength;  // ... and found this (hayLength: none after it)
    bool searched = false;
    constexpr double noNeed = -std::numeric_limits<double>::infinity();
    // When the sieve's word occurs nowhere in the table, only records with a display name, and
    // those whose pinyin may stand in for it, can be reported: the others are passed over by the
    // record alone. Pinyin may stand in for a record of each kind (plain, folder, package) when
    // its points may reach the floor.
    bool sieveFindsNone = false;
    if (sieving && !startsOnly && recordCount > 0) {
        // A word that the summaries tell no form holds (pinyin initials mostly) is not looked for.
        // The caller may have searched them for the same word already.
        const BytesSearched* known = floor.searched && floor.searched->term == sieve ? floor.searched : nullptr;
        occurrence = known                             ? known->occurrence
                     : mayHold(*sieve) || sieveSpelled ? nextOccurrence(hay, hayLength, 0, needle, needleLength)
                                                       : hayLength;
        searched = true;
        sieveFindsNone = occurrence == hayLength;
        // When a walk over the whole table finds nothing, no record's syllables spell the word either.
        if (sieveFindsNone && sieveByPinyin && !sieve->pronunciation
            && !(known ? known->syllablesMayLie : syllablesMayLieIn(*sieve, hay, hayLength)))
            sieveByPinyin = false;
        // Display names are left to their records.
        if (floor.foundNowhere && oneWord && folderTerms.empty() && sieveFindsNone && !sieveByPinyin
            && !(this->leads & anyDisplayName))
            *floor.foundNowhere = true;
    }
    // Only asked while the sieve finds none.
    std::array<bool, 3> pinyinMay{true, true, true};
    auto settlePinyin = [&] {
        if (!sieveFindsNone) return;
        const double kinds[3] = {0, 2, 8};
        for (size_t k = 0; k < 3; ++k)
            pinyinMay[k] = sieveByPinyin
                           && floorScore - kinds[k] + depthPenalty - 1e-7 - sieveOthers
                                  <= pinyinPoints * (sieve ? times(sieveWord) : 1.0);
    };
    settlePinyin();
    auto passedBySieve = [&](const Item& r) {
        if (!sieveFindsNone || !sieving || (r.flags & (aliased | alias))) return false;
        if (!sieveByPinyin || !r.hasPinyin()) return true;
        if (keep && ((r.flags & package) || r.lowerLength == keep->size())) return false;  // not floored
        return !pinyinMay[(r.flags & package) ? 2 : (r.flags & folder) ? 1 : 0];
    };
    // The summary may show that the sieve passes over every record: no display names, no
    // packages, no form of the kept name's length, and pinyin short of the floor for the kinds
    // present. Then the records need not be read at all.
    if (sieveFindsNone && sieving && summarized() && !(this->leads & (anyDisplayName | anyPackage))) {
        const bool keptLength = keep && (lengths & lengthBit(keep->size())) != 0;
        const bool pinyinLetsThrough = sieveByPinyin
                                       && (keptLength || pinyinMay[0] || ((this->leads & anyFolder) && pinyinMay[1]));
        if (!pinyinLetsThrough) return;
    }

    // The most the words can earn in one name: when no word begins another and no entry has a
    // second form (a display name), at most one of them begins the name.
    double oneName = mostPoints;
    if (caps.known && !(this->leads & anyDisplayName) && plan.m_oneWordStartsAForm) {
        double lift = 0;
        for (qsizetype w = 0; w < wordCount; ++w) lift = std::max(lift, (capOf(w) - std::min(capOf(w), 60.0)) * times(w));
        oneName = std::min(mostPoints, elsewhere + lift);
    }
    // A record whose kind and length cannot lift it to the floor with the words at their most is
    // passed over by the record alone, unless it may have the kept full name. Its characters are
    // its lower-case form's bytes when it has no pinyin form (is ASCII), else at least a quarter.
    // Such a record falls short when it has more characters than a limit (-1: any), one for a
    // plain file and one for a folder (whose kind adds 2).
    constexpr qsizetype noLimit = std::numeric_limits<qsizetype>::max();
    bool byRecord = false;
    qsizetype plainLimit = noLimit, folderLimit = noLimit;
    auto settleRecord = [&] {
        auto limit = [&](double kind) -> qsizetype {
            // Short when 0.05 × characters > spare, i.e. characters > 20 × spare (a little more,
            // for the rounding); 80 and more characters count as 80.
            const double spare = oneName + kind - floorScore - depthPenalty + 1e-7;
            if (spare < 0) return -1;
            const double most = 20 * spare + 1e-6;
            return most >= 80 ? noLimit : qsizetype(most);
        };
        byRecord = wordCount > 0 && floorScore > -std::numeric_limits<double>::infinity();
        if (!byRecord) return;
        plainLimit = limit(0);
        folderLimit = limit(2);
        byRecord = plainLimit != noLimit;
    };
    const qsizetype keptSize = keep ? qsizetype(keep->size()) : -1;
    auto settlePrefix = [&] {
        startsOnly = wordCount > 0 && !anyEmptyWord && floorScore - 8 + depthPenalty - 1e-7 > elsewhere;
        settleRecord();
    };
    settleRecord();  // startsOnly is settled above

    for (qsizetype i = 0; i < recordCount;) {
        if (i >= nextCheck) {
            if (isCancelled && isCancelled()) return;
            nextCheck = i + interval;
        }
        const bool byLeads = startsOnly && plan.m_small;
        const bool bySieve = sieveFindsNone && sieving;
        if (byRecord || byLeads || bySieve) {
            const qsizetype stop = std::min(recordCount, nextCheck);
            // Plain files and folders, by far the most records, in one pass: the tests of
            // passedByRecord, passedBySieve and the lead bytes, the cheapest first.
            const qsizetype limits[2] = {byRecord ? plainLimit : noLimit, byRecord ? folderLimit : noLimit};
            const bool pinyinMayPlain[2] = {pinyinMay[0], pinyinMay[1]};
            const std::uint8_t* const begins = byLeads ? plan.m_firstBytes.data() : everyByte.data();
            for (; i < stop; ++i) {
                const Item& r = records[i];
                const unsigned special = r.flags & (aliased | alias | package);
                // One test passes over most records while only names that begin with a word count.
                if (!(begins[r.lead[0]] | special)) continue;
                if (special) {
                    if (passedBySieve(r)) continue;
                    break;
                }
                const unsigned kind = r.flags & folder;
                const qsizetype length = r.lowerLength;
                if (length != keptSize) {
                    const qsizetype characters = !r.hasPinyin() ? length : (length + 3) / 4;
                    if (characters > limits[kind]) continue;
                }
                if (bySieve && (!sieveByPinyin || !r.hasPinyin() || (length != keptSize && !pinyinMayPlain[kind]))) continue;
                if (byLeads && !plan.needsLook(r)) continue;
                break;
            }
            if (i == stop) continue;
        }
        const Item& item = records[i];
        const qsizetype index = i;
        const Item* display = nullptr;
        if ((item.flags & aliased) && i + 1 < recordCount) display = &records[i + 1];
        i += (item.flags & aliased) ? 2 : 1;
        if (item.flags & alias) continue;  // a stray display-name record

        // The word the name begins with, when only such names count.
        const FileMatcher::Term* begun = nullptr;
        if (startsOnly && !display && !(item.flags & package) && !mayBeKept(item, keep)) {
            begun = wordBegun(terms, hay, item);
            if (!begun) continue;
        }

        // An entry that may have the full name is scored in full whatever the floor.
        const bool floored = floorScore > noNeed
                             && !(keep
                                  && ((item.flags & (aliased | package))
                                      || qsizetype(item.lowerLength) == qsizetype(keep->size())));
        const double kindAtMost = (item.flags & package) ? 8 : (item.flags & folder) ? 2 : 0;
        // Pinyin stands in for an occurrence only where its points may be enough.
        // An ASCII word's first piece begins a syllable: the name's pinyin form (packed, where a
        // byte below 128 begins a syllable) holds the word's first byte, or "v" for a "u".
        auto syllableMayBegin = [&] {
            if (sieve->pronunciation || sieve->bytes.empty()) return true;
            const QByteArrayView y = pinyin(item);
            const char first = char(sieve->bytes[0]);
            return y.contains(first) || (first == 'u' && y.contains('v'));
        };
        const bool byPinyin = sieveByPinyin && item.hasPinyin()
                              && (!floored
                                  || floorScore - kindAtMost + depthPenalty - 1e-7 - sieveOthers
                                         <= pinyinPoints * times(sieveWord))
                              && syllableMayBegin();
        if (sieving && !display && !byPinyin) {
            const size_t start = item.lowerStart();
            size_t end = start + item.lowerLength;
            // The word may be in the name's pinyin form, which follows its other forms.
            if (sieveSpelled && item.hasPinyin()) {
                const QByteArrayView y = pinyin(item);
                end = size_t(y.data() + y.size() - bytes.constData());
            }
            if (startsOnly) {
                // Few names are looked at: each is searched alone, unless it begins with the word.
                if (begun != sieve && nextOccurrence(hay, end, start, needle, needleLength) == end) continue;
            } else if (!searched || start < searchedFrom || (occurrence < start && occurrence != hayLength)) {
                occurrence = nextOccurrence(hay, hayLength, start, needle, needleLength);
                searchedFrom = start;
                searched = true;
            }
            if (!startsOnly && (occurrence == hayLength || occurrence + needleLength > end)) continue;
        }

        const QByteArrayView l = lower(item);
        if (singleDot && (l.isEmpty() || l[0] != '.')) continue;

        if (!filters.suffixes.empty()) {
            if (item.flags & folder) continue;
            bool hasSuffix = false;
            for (const std::string& s : filters.suffixes) {
                if (l.size() > qsizetype(s.size()) && l.endsWith(QByteArrayView(s.data(), qsizetype(s.size())))) {
                    hasSuffix = true;
                    break;
                }
            }
            if (!hasSuffix) continue;
        }
        if (!filters.excluded.empty()) {
            bool excludedName = false;
            for (const std::string& x : filters.excluded) {
                if (containsBytes(l, x) || (display && containsBytes(lower(*display), x))) {
                    excludedName = true;
                    break;
                }
            }
            if (excludedName) continue;
        }

        if (wordCount == 0) {
            if (reportsAll) floorScore = std::max(floorScore, report(index, 1.0));
            continue;
        }

        const double pointsNeeded = floored ? floorScore - kindAtMost + depthPenalty - 1e-7 : noNeed;
        double total = 0;
        double unmatched = mostPoints;  // the most the words not yet scored can add
        bool named = !filters.suffixes.empty();
        bool skipped = false;
        for (qsizetype w = 0; w < wordCount; ++w) {
            const FileMatcher::Term& t = terms[size_t(w)];
            const double n = times(w);
            unmatched -= capOf(w) * n;
            const double need = floored ? (pointsNeeded - total - unmatched) / n : noNeed;
            const bool inNoForm = sieveFindsNone && w == sieveWord;
            double points = wordPoints(t, l, stemLength(item), pinyin(item), need, inNoForm, spells(w));
            if (display && points < 100)
                points = std::max(
                    points, wordPoints(t, lower(*display), stemLength(*display), pinyin(*display), need, inNoForm, spells(w)));
            double earned;
            if (points > 0) {
                earned = points;
                named = true;
            } else if (!folderTerms.empty() && folderTerms[size_t(w)]) {
                earned = 15;
            } else {
                skipped = true;
                break;
            }
            // Fewer points than needed (possibly fewer than the word would have had in full: the
            // stages that could not reach `need` were not tried) end the entry.
            if (earned < need) {
                skipped = true;
                break;
            }
            total += earned * n;
        }
        if (skipped || !named) continue;

        if ((item.flags & package) && l.size() >= 5 && l.endsWith(QByteArrayView(".app")))
            total += 8;
        else if (item.flags & folder)
            total += 2;

        const qsizetype characters = characterCount(reinterpret_cast<const std::uint8_t*>(l.data()), l.size());
        total -= 0.05 * double(std::min<qsizetype>(characters, 80));
        total -= depthPenalty;
        if (total <= 0 || (floored && total < floorScore)) continue;
        const double raised = report(index, total);
        if (raised > floorScore) {
            floorScore = raised;
            settleSieve();
            settlePrefix();
            settlePinyin();
        }
    }
}
