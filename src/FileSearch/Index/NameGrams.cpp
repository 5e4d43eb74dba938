#include "FileSearch/Index/NameGrams.h"

#include <bit>

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

NameGrams NameGrams::full()
{
    NameGrams g;
    g.triples.fill(~std::uint64_t(0));
    g.digitTriples.fill(~std::uint64_t(0));
    g.syllablePairs.fill(~std::uint64_t(0));
    g.letterPairs.fill(~std::uint64_t(0));
    return g;
}

NameGrams NameGrams::empty()
{
    NameGrams g;
    g.triples.fill(0);
    g.digitTriples.fill(0);
    g.syllablePairs.fill(0);
    g.letterPairs.fill(0);
    return g;
}

void NameGrams::addForm(std::span<const std::uint8_t> form)
{
    const std::size_t n = form.size();
    for (std::size_t i = 1; i < n; ++i) {
        const std::uint8_t a = form[i - 1], b = form[i];
        // Without a branch: most names mix letters with digits, spaces and other bytes.
        const unsigned pair = letterPairBit(a, b);
        letterPairs[pair >> 6] |= std::uint64_t(areLetters(a, b)) << (pair & 63);
        if (i + 1 < n) addTriple(a, b, form[i + 1]);
    }
}

namespace {

// The syllables of a pinyin form in packed syllables (see NameGrams::addPinyin): where each begins
// and how long it is; an unusable one (0) ends every match.
struct Syllable {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    bool usable = false;
};
using Syllables = QVarLengthArray<Syllable, 128>;

Syllables pinyinSyllables(std::span<const std::uint8_t> packed)
{
    Syllables syllables;
    for (std::size_t i = 0; i < packed.size(); ++i) {
        if (packed[i] < 0x80)
            syllables.append({std::uint32_t(i), 1, packed[i] != 0});
        else if (!syllables.isEmpty())
            ++syllables.last().length;
    }
    return syllables;
}

// Every step of a pinyin form in packed syllables (see NameGrams::addPinyin): `pair(a, b)` for
// each pair, `triple(a, b, c, letters)` for each triple (`letters`: three syllables of one letter
// each, which a name's triple stands for too). `mayHaveV`: whether a syllable may hold a "v"
// (false only where none does), which adds some triples again.
template <bool mayHaveV, class Pair, class Triple>
void forEachPinyinStepOf(std::span<const std::uint8_t> packed, const Syllables& syllables, Pair&& setPair, Triple&& addTriple)
{
    auto byte = [&](const Syllable& s, std::uint32_t j) { return std::uint8_t(packed[s.start + j] & 0x7F); };
    // A typed "u" also stands at a syllable's "v": each triple is added as spelled and with its
    // "v"s read as "u".
    auto setTriple = [&](std::uint8_t a, std::uint8_t b, std::uint8_t c, bool letters = false) {
        // Mostly there is no "v": the triple as spelled alone.
        if (!mayHaveV || (a != 'v' && b != 'v' && c != 'v')) {
            addTriple(a, b, c, letters);
            return;
        }
        for (int variant = 0; variant < 8; ++variant) {
            const std::uint8_t x = (variant & 1) && a == 'v' ? 'u' : a;
            const std::uint8_t y = (variant & 2) && b == 'v' ? 'u' : b;
            const std::uint8_t z = (variant & 4) && c == 'v' ? 'u' : c;
            if ((variant & 1 && a != 'v') || (variant & 2 && b != 'v') || (variant & 4 && c != 'v')) continue;
            addTriple(x, y, z, letters);
        }
    };
    const qsizetype count = syllables.size();
    for (qsizetype k = 0; k < count; ++k) {
        const Syllable& s = syllables[k];
        if (!s.usable) continue;
        const Syllable* next = k + 1 < count && syllables[k + 1].usable ? &syllables[k + 1] : nullptr;
        const Syllable* after = next && k + 2 < count && syllables[k + 2].usable ? &syllables[k + 2] : nullptr;
        for (std::uint32_t j = 0; j < s.length; ++j) {
            const std::uint8_t b = byte(s, j);
            // A match goes on within the syllable, or the next syllable takes over after any byte.
            if (j + 1 < s.length) setPair(b, byte(s, j + 1));
            if (j + 2 < s.length) setTriple(b, byte(s, j + 1), byte(s, j + 2));
            if (!next) continue;
            const std::uint8_t n0 = byte(*next, 0);
            setPair(b, n0);
            if (j + 1 < s.length) setTriple(b, byte(s, j + 1), n0);
            if (next->length > 1) setTriple(b, n0, byte(*next, 1));
            if (after) setTriple(b, n0, byte(*after, 0), s.length == 1 && next->length == 1 && after->length == 1);
        }
    }
}

bool holdsV(std::span<const std::uint8_t> packed)
{
    return std::any_of(packed.begin(), packed.end(), [](std::uint8_t b) { return (b & 0x7F) == 'v'; });
}

template <class Pair, class Triple>
void forEachPinyinStep(std::span<const std::uint8_t> packed, Pair&& setPair, Triple&& addTriple)
{
    if (holdsV(packed))
        forEachPinyinStepOf<true>(packed, pinyinSyllables(packed), setPair, addTriple);
    else
        forEachPinyinStepOf<false>(packed, pinyinSyllables(packed), setPair, addTriple);
}

}  // namespace

void NameGrams::addPinyin(std::span<const std::uint8_t> packed)
{
    forEachPinyinStep(
        packed,
        [this](std::uint8_t a, std::uint8_t b) {
            const unsigned bit = syllablePairBit(a, b);
            syllablePairs[bit >> 6] |= std::uint64_t(1) << (bit & 63);
        },
        [this](std::uint8_t a, std::uint8_t b, std::uint8_t c, bool letters) { addStepTriple(a, b, c, letters); });
}

NameGrams NameGrams::ofWord(std::span<const std::uint8_t> bytes, bool isASCII)
{
    NameGrams g = empty();
    g.addForm(bytes);
    if (isASCII && bytes.size() < pinyinBytes) {
        for (std::size_t i = 1; i < bytes.size(); ++i) {
            const unsigned bit = syllablePairBit(bytes[i - 1], bytes[i]);
            g.syllablePairs[bit >> 6] |= std::uint64_t(1) << (bit & 63);
        }
    }
    return g;
}

bool NameGrams::maySpellSyllables(const NameGrams& word, std::span<const std::uint8_t> bytes) const
{
    std::uint64_t missing = 0;
    for (std::size_t i = 0; i < syllableWords; ++i) missing |= word.syllablePairs[i] & ~syllablePairs[i];
    if (missing != 0) return false;
    if (bytes.size() >= pinyinBytes) return true;
    auto has = [this](unsigned bit) { return (triples[bit >> 6] >> (bit & 63)) & 1; };
    for (std::size_t i = 2; i < bytes.size(); ++i) {
        const std::uint8_t a = bytes[i - 2], b = bytes[i - 1], c = bytes[i];
        if (areDigits(a, b, c)) {
            const unsigned bit = digitTripleBit(a, b, c);
            if (!((digitTriples[bit >> 6] >> (bit & 63)) & 1)) return false;
            continue;
        }
        if (!has(syllableTripleBit(a, b, c))) return false;
    }
    return true;
}

void NameTripleCounts::addForm(std::span<const std::uint8_t> form, int sign)
{
    for (std::size_t i = 1; i < form.size(); ++i) count(pairBuckets(form[i - 1], form[i]), sign);
    for (std::size_t i = 2; i < form.size(); ++i) count(buckets(form[i - 2], form[i - 1], form[i]), sign);
}

void NameTripleCounts::addPinyin(std::span<const std::uint8_t> packed, int sign)
{
    forEachPinyinStep(
        packed, [this, sign](std::uint8_t a, std::uint8_t b) { count(syllablePairBuckets(a, b), sign); },
        [this, sign](std::uint8_t a, std::uint8_t b, std::uint8_t c, bool) { count(syllableBuckets(a, b, c), sign); });
}

void NameTripleCounts::Staged::Buckets::reserve(std::size_t capacity)
{
    auto grown = std::make_unique_for_overwrite<std::uint16_t[]>(capacity);
    if (m_size > 0) std::copy(m_data.get(), m_data.get() + m_size, grown.get());
    m_data = std::move(grown);
    m_capacity = capacity;
}

namespace {

// The runs of four digits of a form read byte by byte: each run's value (0 to 9999) at its fourth
// digit and every one after.
struct DigitRuns {
    unsigned run = 0, value = 0;
    // Takes the next byte: whether a run of four digits ends with it (`value` its last four).
    bool advance(std::uint8_t b)
    {
        if (std::uint8_t(b - '0') > 9) {
            run = 0;
            value = 0;
            return false;
        }
        value = (value * 10 + unsigned(b - '0')) % 10000;
        return ++run >= 4;
    }
    void step(std::uint8_t b, std::vector<std::uint16_t>& quads)
    {
        if (advance(b)) quads.push_back(std::uint16_t(value));
    }
};

// The room of a form's buckets: two for each pair and each triple.
std::size_t formBucketRoom(std::size_t n) { return 2 * (n - 1) + (n > 2 ? 2 * (n - 2) : 0); }

}  // namespace

namespace {

// A bucket counted one more, as NameTripleCounts counts it (a full one stays full).
inline void countBucket(std::uint8_t* counts, std::uint16_t bucket)
{
    std::uint8_t& c = counts[bucket];
    c = std::uint8_t(c + (c != 255));
}

// Where the With forms put their buckets: written to the staged buckets, or counted in place.
struct StagedOut {
    std::uint16_t* out;
    void operator()(std::uint32_t both)
    {
        out[0] = std::uint16_t(both & 0xFFFF);
        out[1] = std::uint16_t(both >> 16);
        out += 2;
    }
};
struct CountedOut {
    std::uint8_t* counts;
    void operator()(std::uint32_t both) const
    {
        countBucket(counts, std::uint16_t(both & 0xFFFF));
        countBucket(counts, std::uint16_t(both >> 16));
    }
};

}  // namespace

template <class Out>
void NameTripleCounts::Staged::formWith(NameGrams& grams, std::span<const std::uint8_t> form, Out put)
{
    const std::size_t n = form.size();
    const std::uint8_t* const f = form.data();
    // The runs of four digits as addDigitQuads finds them, in the same walk.
    DigitRuns runs;
    auto digit = [&](std::uint8_t b) { runs.step(b, m_quads); };
    if (n > 0) digit(f[0]);
    for (std::size_t i = 1; i < n; ++i) {
        const std::uint8_t a = f[i - 1], b = f[i];
        digit(b);
        const unsigned pair = NameGrams::letterPairBit(a, b);
        grams.letterPairs[pair >> 6] |= std::uint64_t(NameGrams::areLetters(a, b)) << (pair & 63);
        put(pairBuckets(a, b));
        if (i + 1 < n) {
            grams.addTriple(a, b, f[i + 1]);
            put(buckets(a, b, f[i + 1]));
        }
    }
}

void NameTripleCounts::Staged::addFormWith(NameGrams& grams, std::span<const std::uint8_t> form)
{
    if (m_counting) {
        formWith(grams, form, CountedOut{m_counting});
    } else {
        // Two buckets for each pair and each triple, written in place: room for all of them at once.
        if (form.size() < 2) return formWith(grams, form, StagedOut{nullptr});
        formWith(grams, form, StagedOut{m_buckets.grow(formBucketRoom(form.size()))});
    }
}

void NameTripleCounts::Staged::addForm(std::span<const std::uint8_t> form)
{
    const std::size_t n = form.size();
    if (n < 2) return;
    // Two buckets for each pair and each triple, written in place: room for all of them at once.
    std::uint16_t* out = m_buckets.grow(formBucketRoom(n));
    auto put = [&out](std::uint32_t both) {
        out[0] = std::uint16_t(both & 0xFFFF);
        out[1] = std::uint16_t(both >> 16);
        out += 2;
    };
    for (std::size_t i = 1; i < n; ++i) put(pairBuckets(form[i - 1], form[i]));
    for (std::size_t i = 2; i < n; ++i) put(buckets(form[i - 2], form[i - 1], form[i]));
}

void NameTripleCounts::Staged::addPath(std::span<const std::uint8_t> path)
{
    std::swap(m_buckets, m_pathForms);
    addForm(path);
    std::swap(m_buckets, m_pathForms);
    addDigitQuads(path);
    for (std::size_t i = 2; i < path.size(); ++i)
        m_paths.push_back(std::uint16_t(buckets(path[i - 2], path[i - 1], path[i]) & 0xFFFF));
}

namespace {

// The most buckets that forEachPinyinStep can give for `packed`, two for each of its steps: at
// each byte two pairs and four triples, each triple up to eight times where "v"s stand for "u".
std::size_t pinyinBucketRoom(std::size_t bytes, bool v) { return bytes * (v ? 2 * (2 + 4 * 8) : 2 * (2 + 4)); }

// The two buckets of every step of `packed` appended to `out`: `pair(a, b)` and `triple(a, b, c,
// letters)` give them packed as NameTripleCounts packs them. Written in place, in room for the
// most there can be, then cut to what was written; or, with `counting`, counted there instead.
template <bool mayHaveV, class Pair, class Triple>
void appendPinyinBuckets(NameTripleCounts::Staged::Buckets& out, std::uint8_t* counting, std::span<const std::uint8_t> packed,
                         const Syllables& syllables, Pair&& pair, Triple&& triple)
{
    auto walk = [&](auto put) {
        forEachPinyinStepOf<mayHaveV>(
            packed, syllables, [&](std::uint8_t a, std::uint8_t b) { put(pair(a, b)); },
            [&](std::uint8_t a, std::uint8_t b, std::uint8_t c, bool letters) { put(triple(a, b, c, letters)); });
        return put;
    };
    if (counting) {
        walk(CountedOut{counting});
        return;
    }
    const std::size_t room = pinyinBucketRoom(packed.size(), mayHaveV);
    std::uint16_t* const at = out.grow(room);
    const std::uint16_t* const o = walk(StagedOut{at}).out;
    Q_ASSERT(o <= at + room);
    out.cutTo(o);
}

// The runs of four digits that a pinyin match can step through in `syllables` (of `packed`).
void addPinyinDigitQuadsOf(std::vector<std::uint16_t>& quads, std::span<const std::uint8_t> packed, const Syllables& syllables)
{
    // The syllables as forEachPinyinStep reads them: a match steps from a byte to the next one of
    // its syllable, or from any byte of it to the first byte of the next usable syllable.
    const qsizetype count = syllables.size();
    auto digit = [&](qsizetype k, std::uint32_t j) { return int(std::uint8_t(packed[syllables[k].start + j] & 0x7F)) - '0'; };
    auto walk = [&](auto&& self, qsizetype k, std::uint32_t j, int depth, unsigned value) -> void {
        if (depth == 4) {
            quads.push_back(std::uint16_t(value));
            return;
        }
        if (j + 1 < syllables[k].length) {
            const int d = digit(k, j + 1);
            if (d >= 0 && d <= 9) self(self, k, j + 1, depth + 1, value * 10 + unsigned(d));
        }
        if (k + 1 < count && syllables[k + 1].usable) {
            const int d = digit(k + 1, 0);
            if (d >= 0 && d <= 9) self(self, k + 1, 0, depth + 1, value * 10 + unsigned(d));
        }
    };
    for (qsizetype k = 0; k < count; ++k) {
        if (!syllables[k].usable) continue;
        for (std::uint32_t j = 0; j < syllables[k].length; ++j) {
            const int d = digit(k, j);
            if (d >= 0 && d <= 9) walk(walk, k, j, 1, unsigned(d));
        }
    }
}

}  // namespace

void NameTripleCounts::Staged::addPinyin(std::span<const std::uint8_t> packed)
{
    auto pair = [](std::uint8_t a, std::uint8_t b) { return syllablePairBuckets(a, b); };
    auto triple = [](std::uint8_t a, std::uint8_t b, std::uint8_t c, bool) { return syllableBuckets(a, b, c); };
    if (holdsV(packed))
        appendPinyinBuckets<true>(m_buckets, nullptr, packed, pinyinSyllables(packed), pair, triple);
    else
        appendPinyinBuckets<false>(m_buckets, nullptr, packed, pinyinSyllables(packed), pair, triple);
}

void NameTripleCounts::Staged::addPinyinWith(NameGrams& grams, std::span<const std::uint8_t> packed)
{
    // One read of the bytes tells the syllables, whether a "v" (which doubles some triples) or a
    // digit stands among them.
    // Digits mostly stand in syllables of their own (a name's ASCII digits): a match then steps
    // through them one syllable after the next, as through the bytes themselves.
    Syllables syllables;
    bool v = false, digits = false, digitInLonger = false;
    for (std::size_t i = 0; i < packed.size(); ++i) {
        const std::uint8_t b = packed[i];
        const bool digit = std::uint8_t((b & 0x7F) - '0') <= 9;
        v = v || (b & 0x7F) == 'v';
        digits = digits || digit;
        if (b < 0x80) {
            syllables.append({std::uint32_t(i), 1, b != 0});
        } else if (!syllables.isEmpty()) {
            Syllable& s = syllables.last();
            ++s.length;
            digitInLonger = digitInLonger || digit || std::uint8_t((packed[s.start] & 0x7F) - '0') <= 9;
        }
    }
    auto pair = [&grams](std::uint8_t a, std::uint8_t b) {
        const unsigned bit = NameGrams::syllablePairBit(a, b);
        grams.syllablePairs[bit >> 6] |= std::uint64_t(1) << (bit & 63);
        return syllablePairBuckets(a, b);
    };
    auto triple = [&grams](std::uint8_t a, std::uint8_t b, std::uint8_t c, bool letters) {
        grams.addStepTriple(a, b, c, letters);
        return syllableBuckets(a, b, c);
    };
    if (v)
        appendPinyinBuckets<true>(m_buckets, m_counting, packed, syllables, pair, triple);
    else
        appendPinyinBuckets<false>(m_buckets, m_counting, packed, syllables, pair, triple);
    if (!digits) return;
    if (digitInLonger || (!packed.empty() && packed[0] >= 0x80)) {
        addPinyinDigitQuadsOf(m_quads, packed, syllables);
        return;
    }
    DigitRuns runs;
    for (const std::uint8_t b : packed) runs.step(std::uint8_t(b & 0x7F), m_quads);
}

void NameTripleCounts::Staged::addDigitQuads(std::span<const std::uint8_t> form)
{
    DigitRuns runs;
    for (const std::uint8_t b : form) runs.step(b, m_quads);
}

void NameTripleCounts::Staged::addPinyinDigitQuads(std::span<const std::uint8_t> packed)
{
    // Mostly no digit at all: nothing to walk.
    if (std::none_of(packed.begin(), packed.end(), [](std::uint8_t b) { return std::uint8_t((b & 0x7F) - '0') <= 9; })) return;
    addPinyinDigitQuadsOf(m_quads, packed, pinyinSyllables(packed));
}

void NameTripleCounts::add(Staged& staged)
{
    countStaged(staged);
    staged.m_quads.clear();
    staged.m_buckets.clear();
    staged.m_paths.clear();
    staged.m_pathForms.clear();
}

void NameTripleCounts::countStaged(const Staged& staged)
{
    for (const Staged::Buckets* buckets : {&staged.m_buckets, &staged.m_pathForms})
        for (const std::uint16_t bucket : *buckets) countOne(bucket);
}

bool NameTripleCounts::mayHold(std::span<const std::uint8_t> word, bool syllables) const
{
    return mayHoldBy(word, syllables, [this](std::uint32_t both) { return counted(both); });
}

void NameTripleCounts::add(const NameTripleCounts& other)
{
    std::size_t i = 0;
    const std::size_t bytes = m_counts.size();
#if defined(__SSE2__)
    // Sums of each half byte, at most `full`: a full bucket stays full, as count() keeps it.
    const __m128i half = _mm_set1_epi8(0x0F);
    for (; i + 16 <= bytes; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_counts.data() + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(other.m_counts.data() + i));
        const __m128i low = _mm_min_epu8(_mm_add_epi8(_mm_and_si128(a, half), _mm_and_si128(b, half)), half);
        const __m128i high = _mm_min_epu8(
            _mm_add_epi8(_mm_and_si128(_mm_srli_epi16(a, 4), half), _mm_and_si128(_mm_srli_epi16(b, 4), half)), half);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(m_counts.data() + i), _mm_or_si128(low, _mm_slli_epi16(high, 4)));
    }
#endif
    for (; i < bytes; ++i) {
        const unsigned a = m_counts[i], b = other.m_counts[i];
        m_counts[i] = std::uint8_t(std::min(full, (a & full) + (b & full)) | std::min(full, (a >> 4) + (b >> 4)) << 4);
    }
}

namespace {

void countEach(std::uint8_t* counts, const std::uint16_t* buckets, std::size_t n)
{
    // Plain pointers held in registers: a count's byte store may alias any memory, and would have
    // the buffers' ends read again at every bucket.
    for (std::size_t i = 0; i < n; ++i) counts[buckets[i]] = std::uint8_t(counts[buckets[i]] + (counts[buckets[i]] != 255));
}

}  // namespace

NameBlockGrams::Gathering::Gathering(NameTripleCounts* counts, FullFront* fullFront)
    : m_counts(counts), m_block(std::make_unique<std::uint8_t[]>(NameTripleCounts::bucketCount)), m_fullFront(fullFront)
{
}

namespace {

// How many bytes `path` begins with of `front`.
std::size_t commonFront(std::span<const std::uint8_t> path, const std::vector<std::uint8_t>& front)
{
    const std::size_t n = std::min(path.size(), front.size());
    const auto at = std::mismatch(path.begin(), path.begin() + std::ptrdiff_t(n), front.begin());
    return std::size_t(at.first - path.begin());
}

}  // namespace

void NameBlockGrams::Gathering::takePath(NameTripleCounts::Staged& staged, std::span<const std::uint8_t> path)
{
    const std::size_t n = path.size();
    const std::uint8_t* const b = path.data();
    // For the block: the triples and digit runs that end past the bytes the last path began with.
    const std::size_t known = commonFront(path, m_lastPath);
    for (std::size_t i = std::max<std::size_t>(2, known); i < n; ++i)
        staged.m_paths.push_back(std::uint16_t(NameTripleCounts::buckets(b[i - 2], b[i - 1], b[i]) & 0xFFFF));
    // A run of digits is read from its first digit, and gives its runs of four from `known` on.
    std::size_t start = known;
    while (start > 0 && std::uint8_t(b[start - 1] - '0') <= 9) --start;
    DigitRuns runs;
    for (std::size_t i = start; i < n; ++i)
        if (runs.advance(b[i]) && i >= known) staged.m_quads.push_back(std::uint16_t(runs.value));
    m_lastPath.assign(path.begin(), path.end());
    if (!m_counts) return;

    // For the partition's counts: the pairs and triples that end past the front they hold full,
    // and the front they hold full after these.
    NameTripleCounts& counts = *m_counts;
    const std::size_t from = m_fullFront ? commonFront(path, *m_fullFront) : 0;
    std::size_t notFull = n;
    auto count = [&](std::uint32_t both, std::size_t at) {
        counts.countOne(std::uint16_t(both & 0xFFFF));
        counts.countOne(std::uint16_t(both >> 16));
        if (notFull == n
            && (counts.countOf(both & 0xFFFF) != NameTripleCounts::full || counts.countOf(both >> 16) != NameTripleCounts::full))
            notFull = at;
    };
    for (std::size_t i = std::max<std::size_t>(1, from); i < n; ++i) {
        count(NameTripleCounts::pairBuckets(b[i - 1], b[i]), i);
        if (i >= 2) count(NameTripleCounts::buckets(b[i - 2], b[i - 1], b[i]), i);
    }
    if (m_fullFront) m_fullFront->assign(path.begin(), path.begin() + std::ptrdiff_t(notFull));
}

void NameBlockGrams::Gathering::take(NameTripleCounts::Staged& staged)
{
    countEach(m_block.get(), staged.m_buckets.data(), staged.m_buckets.size());
    if (m_counts)
        for (const std::uint16_t bucket : staged.m_pathForms) m_counts->countOne(bucket);
    staged.m_buckets.clear();
    staged.m_pathForms.clear();
}

void NameBlockGrams::Gathering::countAsStaged(NameTripleCounts::Staged& staged) { staged.m_counting = m_block.get(); }

NameBlockGrams NameBlockGrams::Gathering::finish(NameTripleCounts::Staged& staged)
{
    take(staged);
    staged.m_counting = nullptr;
    // Every bucket counted in the block is one of its bits; the block's counts go into the
    // partition's (saturating, as counting one by one there would).
    std::array<std::uint64_t, NameTripleCounts::bucketCount / 64> all;
    std::uint8_t* const partition = m_counts ? m_counts->m_counts.data() : nullptr;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i < NameTripleCounts::bucketCount; i += 64) {
        std::uint64_t word = 0;
        for (std::size_t k = 0; k < 64; k += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_block.get() + i + k));
            const auto held = std::uint64_t(~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero))) & 0xFFFFu);
            word |= held << k;
            if (partition) {
                // The partition's 16 counts of half a byte spread to a byte each, summed, at most
                // 15, and packed back.
                const __m128i half = _mm_set1_epi8(0x0F);
                __m128i* const into = reinterpret_cast<__m128i*>(partition + (i + k) / 2);
                const __m128i pairs = _mm_loadl_epi64(into);
                const __m128i spread = _mm_unpacklo_epi8(_mm_and_si128(pairs, half),
                                                         _mm_and_si128(_mm_srli_epi16(pairs, 4), half));
                const __m128i sum = _mm_min_epu8(_mm_adds_epu8(spread, block), half);
                const __m128i packed = _mm_or_si128(_mm_and_si128(sum, _mm_set1_epi16(0x000F)),
                                                    _mm_and_si128(_mm_srli_epi16(sum, 4), _mm_set1_epi16(0x00F0)));
                _mm_storel_epi64(into, _mm_packus_epi16(packed, packed));
            }
        }
        all[i / 64] = word;
    }
#endif
    for (; i < NameTripleCounts::bucketCount; i += 64) {
        std::uint64_t word = 0;
        for (std::size_t k = 0; k < 64; ++k) {
            const std::uint8_t c = m_block[i + k];
            word |= std::uint64_t(c != 0) << k;
            if (partition) {
                std::uint8_t& pair = partition[(i + k) / 2];
                const unsigned shift = ((i + k) & 1) * 4;
                const unsigned sum = std::min(15u, ((pair >> shift) & 15u) + c);
                pair = std::uint8_t((pair & ~(15u << shift)) | sum << shift);
            }
        }
        all[i / 64] = word;
    }
    NameBlockGrams made;
    made.setBits(all.data(), staged);
    return made;
}

void NameBlockGrams::setBits(const std::uint64_t* all, NameTripleCounts::Staged& staged)
{
    // As many bits as keep about one in five set: a word's triple missing from the block then
    // shows in four of five of its checks (both of its buckets).
    constexpr std::size_t words = NameTripleCounts::bucketCount / 64;
    addQuads(staged);
    addPaths(staged);
    std::size_t set = 0;
    for (std::size_t i = 0; i < words; ++i) set += std::size_t(std::popcount(all[i]));
    constexpr unsigned fewestBits = 9;  // 512 bits
    unsigned width = 16;
    while (width > fewestBits && (std::size_t(1) << (width - 1)) >= set * 4) --width;
    m_shift = 16 - width;
    if (m_shift == 0) {
        m_words.assign(Words::names, words, all);
        return;
    }
    m_words.assign(Words::names, (std::size_t(1) << width) / 64);
    const Words::View<std::uint64_t> out = bits();
    for (std::size_t i = 0; i < words; ++i)
        for (std::uint64_t w = all[i]; w != 0; w &= w - 1) {
            const unsigned bit = unsigned(i * 64 + std::size_t(std::countr_zero(w))) >> m_shift;
            out[bit >> 6] |= std::uint64_t(1) << (bit & 63);
        }
}

void NameBlockGrams::add(NameTripleCounts::Staged& staged)
{
    for (const std::uint16_t bucket : staged.m_buckets) {
        const unsigned bit = unsigned(bucket) >> m_shift;
        bits()[bit >> 6] |= std::uint64_t(1) << (bit & 63);
    }
    staged.m_buckets.clear();
    staged.m_pathForms.clear();
    addQuads(staged);
    addPaths(staged);
    ++additions;
}

void NameBlockGrams::addPaths(NameTripleCounts::Staged& staged)
{
    std::vector<std::uint16_t>& paths = staged.m_paths;
    if (paths.empty()) return;
    if (pathBits().empty()) {
        // The first paths size the bits: one and a half a triple they hold, in whole words. The
        // triples told apart by a bit each of all 65,536 buckets (a block stages tens of thousands).
        std::array<std::uint64_t, NameTripleCounts::bucketCount / 64> seen{};
        for (const std::uint16_t bucket : paths) seen[bucket >> 6] |= std::uint64_t(1) << (bucket & 63);
        std::size_t triples = 0;
        for (const std::uint64_t w : seen) triples += std::size_t(std::popcount(w));
        m_words.assign(Words::paths, std::clamp<std::size_t>((triples * 3 / 2 + 63) / 64, 1, NameTripleCounts::bucketCount / 64));
    }
    for (const std::uint16_t bucket : paths) {
        const unsigned bit = pathBit(bucket);
        pathBits()[bit >> 6] |= std::uint64_t(1) << (bit & 63);
    }
    paths.clear();
}

void NameBlockGrams::addQuads(NameTripleCounts::Staged& staged)
{
    if (staged.m_quads.empty()) return;
    std::array<std::uint64_t, digitQuadWords> bits{};
    quadBits(bits.data());
    for (const std::uint16_t q : staged.m_quads) bits[q >> 6] |= std::uint64_t(1) << (q & 63);
    staged.m_quads.clear();
    std::size_t n = 0;
    for (const std::uint64_t w : bits) n += std::size_t(std::popcount(w));
    // Low bits about log2(10000 / n): the high parts then take about two bits a run.
    unsigned low = 0;
    while (low < 12 && (std::size_t(digitQuadCount) >> (low + 1)) >= n) ++low;
    const std::size_t highBits = n + (std::size_t(digitQuadCount - 1) >> low) + 1;
    const std::size_t highWords = (highBits + 63) / 64;
    const std::size_t zeros = highBits - n;
    const std::size_t samples = (zeros + 63) / 64;
    const std::size_t sampleWords = (samples + 3) / 4;
    const std::size_t lowWords = (n * low + 63) / 64;
    const std::size_t words = 1 + sampleWords + highWords + lowWords;
    if (words >= 1 + digitQuadWords) {
        m_words.assign(Words::digitRuns, 1 + digitQuadWords);
        quads()[0] = std::uint64_t(n) | std::uint64_t(bitmapForm) << 16;
        std::copy(bits.begin(), bits.end(), quads().begin() + 1);
        return;
    }
    std::vector<std::uint64_t> out(words, 0);
    out[0] = std::uint64_t(n) | std::uint64_t(low) << 16 | std::uint64_t(highWords) << 24 | std::uint64_t(samples) << 40;
    std::uint64_t* const high = out.data() + 1 + sampleWords;
    std::uint64_t* const lows = high + highWords;
    auto* const sample = reinterpret_cast<std::uint16_t*>(out.data() + 1);
    std::size_t i = 0, zero = 0;
    unsigned part = 0;  // the high part whose run is being written
    auto putZero = [&](std::size_t position) {
        if (zero % 64 == 0) sample[zero / 64] = std::uint16_t(position);
        ++zero;
    };
    for (std::size_t w = 0; w < bits.size(); ++w)
        for (std::uint64_t b = bits[w]; b != 0; b &= b - 1) {
            const unsigned value = unsigned(w * 64 + std::size_t(std::countr_zero(b)));
            for (; part < (value >> low); ++part) putZero(part + i);
            const std::size_t one = part + i;
            high[one >> 6] |= std::uint64_t(1) << (one & 63);
            if (low > 0) {
                const std::uint64_t v = value & ((1u << low) - 1);
                const std::size_t at = i * low;
                lows[at >> 6] |= v << (at & 63);
                if ((at & 63) + low > 64) lows[(at >> 6) + 1] |= v >> (64 - (at & 63));
            }
            ++i;
        }
    for (; part <= ((digitQuadCount - 1) >> low); ++part) putZero(part + i);
    m_words.assign(Words::digitRuns, out.size(), out.data());
}

bool NameBlockGrams::hasQuad(unsigned value) const
{
    if (quads().empty()) return false;
    const std::uint64_t head = quads()[0];
    const unsigned low = unsigned(head >> 16) & 0xFF;
    if (low == bitmapForm) return (quads()[1 + (value >> 6)] >> (value & 63)) & 1;
    const std::size_t highWords = std::size_t(head >> 24) & 0xFFFF;
    const std::size_t samples = std::size_t(head >> 40) & 0xFFFF;
    const std::uint64_t* const high = quads().data() + 1 + (samples + 3) / 4;
    const std::uint64_t* const lows = high + highWords;
    const auto* const sample = reinterpret_cast<const std::uint16_t*>(quads().data() + 1);
    const unsigned part = value >> low;
    // The run of part h begins after the zero that ends part h - 1: zero number h - 1.
    std::size_t start = 0;
    if (part > 0) {
        const std::size_t wanted = part - 1;
        std::size_t position = sample[wanted / 64];
        std::size_t left = wanted % 64;  // zeros to pass from the sampled one on
        std::size_t w = position >> 6;
        std::uint64_t free = ~high[w] & (~std::uint64_t(0) << (position & 63));
        for (;;) {
            const std::size_t count = std::size_t(std::popcount(free));
            if (left < count) break;
            left -= count;
            free = ~high[++w];
        }
        for (; left > 0; --left) free &= free - 1;
        start = w * 64 + std::size_t(std::countr_zero(free)) + 1;
    }
    const unsigned wantedLow = value & ((1u << low) - 1);
    for (std::size_t p = start;; ++p) {
        if (!((high[p >> 6] >> (p & 63)) & 1)) return false;
        if (low == 0) return true;
        const std::size_t i = p - part, at = i * low;
        std::uint64_t v = lows[at >> 6] >> (at & 63);
        if ((at & 63) + low > 64) v |= lows[(at >> 6) + 1] << (64 - (at & 63));
        v &= (std::uint64_t(1) << low) - 1;
        if (v == wantedLow) return true;
        if (v > wantedLow) return false;
    }
}

void NameBlockGrams::quadBits(std::uint64_t* out) const
{
    std::fill(out, out + digitQuadWords, 0);
    if (quads().empty()) return;
    const std::uint64_t head = quads()[0];
    const unsigned low = unsigned(head >> 16) & 0xFF;
    if (low == bitmapForm) {
        std::copy(quads().begin() + 1, quads().end(), out);
        return;
    }
    const std::size_t n = std::size_t(head & 0xFFFF);
    const std::size_t highWords = std::size_t(head >> 24) & 0xFFFF;
    const std::size_t samples = std::size_t(head >> 40) & 0xFFFF;
    const std::uint64_t* const high = quads().data() + 1 + (samples + 3) / 4;
    const std::uint64_t* const lows = high + highWords;
    std::size_t i = 0;
    for (std::size_t w = 0; w < highWords && i < n; ++w)
        for (std::uint64_t b = high[w]; b != 0 && i < n; b &= b - 1) {
            const std::size_t p = w * 64 + std::size_t(std::countr_zero(b));
            std::uint64_t v = 0;
            if (low > 0) {
                const std::size_t at = i * low;
                v = lows[at >> 6] >> (at & 63);
                if ((at & 63) + low > 64) v |= lows[(at >> 6) + 1] << (64 - (at & 63));
                v &= (std::uint64_t(1) << low) - 1;
            }
            const std::size_t value = ((p - i) << low) | std::size_t(v);
            out[value >> 6] |= std::uint64_t(1) << (value & 63);
            ++i;
        }
}

void NameBlockGrams::Words::assign(Part part, std::size_t count, const std::uint64_t* from)
{
    std::array<std::uint32_t, 4> sizes = m_sizes;
    sizes[part] = std::uint32_t(count);
    const std::size_t total = std::size_t(sizes[0]) + sizes[1] + sizes[2] + sizes[3];
    std::unique_ptr<std::uint64_t[]> words(total > 0 ? new std::uint64_t[total] : nullptr);
    std::uint64_t* out = words.get();
    for (int p = names; p <= folderDigits; ++p) {
        if (p == part) {
            if (from)
                std::copy(from, from + count, out);
            else
                std::fill(out, out + count, 0);
        } else {
            const View<const std::uint64_t> kept = std::as_const(*this)[Part(p)];
            std::copy(kept.begin(), kept.end(), out);
        }
        out += sizes[size_t(p)];
    }
    m_words = std::move(words);
    m_sizes = sizes;
}

std::uint64_t NameBlockGrams::folderDigitBits(std::span<const std::uint8_t> bytes)
{
    // Most bytes are no digits: where no run is under way, eight bytes at a time that hold none
    // are passed over (a byte from 0x30 to 0x39, told for all eight at once; those with the top
    // bit set are none).
    constexpr std::uint64_t ones = 0x0101010101010101ull, lows = 0x7F7F7F7F7F7F7F7Full, tops = 0x8080808080808080ull;
    auto anyDigit = [&](std::uint64_t x) {
        const std::uint64_t low = x & lows;
        return ((ones * (127 + 0x3A) - low) & ~x & (low + ones * (127 - 0x2F)) & tops) != 0;
    };
    std::uint64_t bits = 0;
    DigitRuns runs;
    const std::uint8_t* const data = bytes.data();
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        if (runs.run == 0 && i + 8 <= n) {
            std::uint64_t x;
            std::memcpy(&x, data + i, sizeof x);
            if (!anyDigit(x)) {
                i += 8;
                continue;
            }
        }
        runs.advance(data[i++]);
        if (runs.run >= 3) bits |= std::uint64_t(1) << ((std::uint32_t(runs.value % 1000 + 1) * 0x85EBCA77u) >> 26);
    }
    return bits;
}

void NameBlockGrams::setFolderDigits(std::size_t index, std::uint64_t bits)
{
    if (index >= std::size_t(digitFolderCount)) return;
    if (m_words[Words::folderDigits].empty()) {
        const std::vector<std::uint64_t> unknown(digitFolderCount, ~std::uint64_t(0));
        m_words.assign(Words::folderDigits, unknown.size(), unknown.data());
    }
    m_words[Words::folderDigits][index] = bits;
}

void NameBlockGrams::Words::assignAll(const Words& other)
{
    const std::size_t total = other.total();
    m_words.reset(total > 0 ? new std::uint64_t[total] : nullptr);
    if (total > 0) std::copy(other.m_words.get(), other.m_words.get() + total, m_words.get());
    m_sizes = other.m_sizes;
}
