#include "Shared/PinyinIndex.h"

#include "Shared/Pinyin.h"
#include "Shared/Text.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <atomic>
#include <string_view>
#include <cstring>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr int kMaxCharacters = PinyinIndex::maxEncodedCharacters;
constexpr uint8_t kSeparator = 0;
constexpr uint8_t kUnusable = 255;
constexpr size_t kStackRow = 1024;
constexpr uint32_t kNoPinyin = UINT32_MAX;  // above the length of any encoding
constexpr uint64_t kTextHalf = 0xFFFF'FFFFu;
constexpr uint16_t kLongText = UINT16_MAX;  // a title of this length or longer

bool hasWhitespace(const QString& s)
{
    return std::any_of(s.cbegin(), s.cend(), [](QChar c) { return Text::isWhitespace(c.unicode()); });
}

// The bit (0–31) of the index mask's halves that a UTF-16 unit or a syllable byte sets: one per
// letter, the digits sharing two, other ASCII one, everything else three.
int maskBit(char16_t u)
{
    if (u >= 'a' && u <= 'z') return u - 'a';
    if (u >= '0' && u <= '9') return 26 + u % 2;
    if (u < 0x80) return 28;
    return 29 + u % 3;
}

uint64_t unitBits(QStringView s)
{
    uint64_t bits = 0;
    for (const QChar c : s) bits |= uint64_t(1) << maskBit(c.unicode());
    return bits;
}

// The mask's text half for `s`: its units, or those of its characters' composed forms, which is
// what the substring test compares.
uint64_t textBits(const QString& s, bool isNFC)
{
    if (isNFC) return unitBits(s);
    uint64_t bits = 0;
    for (const QString& character : Text::graphemes(s)) bits |= unitBits(Text::nfc(character));
    return bits;
}

// The mask's syllable half. A title's "v" also sets the bit of "u", since a query "u" reaches it;
// a query's "v" needs a "v".
uint64_t syllableBits(std::span<const uint8_t> bytes, bool isTitle)
{
    uint64_t bits = 0;
    for (const uint8_t b : bytes) {
        if (b == kSeparator || b >= 0x80) continue;
        bits |= uint64_t(1) << maskBit(b);
        if (isTitle && b == 'v') bits |= uint64_t(1) << maskBit('u');
    }
    return bits << 32;
}

// Whether a query fits the pattern's bit rows: under 64 bytes (bit L ends the query), all ASCII.
bool fitsBitRows(std::span<const uint8_t> query)
{
    return query.size() < 64 && std::all_of(query.begin(), query.end(), [](uint8_t b) { return b < 0x80; });
}

// The walk byte by byte, for queries the pattern's bit rows cannot hold. flag[k] after the pass
// over a syllable: the query from k on can be matched starting at that syllable. flag[L] stands
// for the end of the query and stays set.
bool walkSyllablesBytewise(std::span<const uint8_t> query, std::span<const uint8_t> encoded)
{
    const size_t queryLength = query.size();
    uint8_t stackRow[kStackRow];
    std::unique_ptr<uint8_t[]> heapRow;
    uint8_t* flag = stackRow;
    if (queryLength >= kStackRow) {
        heapRow = std::make_unique<uint8_t[]>(queryLength + 1);
        flag = heapRow.get();
    }
    std::fill(flag, flag + queryLength, uint8_t(0));
    flag[queryLength] = 1;

    const uint8_t* q = query.data();
    size_t end = encoded.size();
    for (;;) {
        size_t start = end;
        while (start > 0 && encoded[start - 1] != kSeparator) --start;
        const uint8_t* s = encoded.data() + start;
        const size_t length = end - start;
        const bool empty = length == 0;  // an empty syllable matches nothing
        const uint8_t first = empty ? 0 : s[0];
        for (size_t k = 0; k < queryLength; ++k) {
            flag[k] = 0;
            if (empty || (q[k] != first && !(q[k] == 'u' && first == 'v'))) continue;  // most stop here
            for (size_t m = 1;; ++m) {
                const uint8_t sb = s[m - 1], qb = q[k + m - 1];
                if (sb != qb && !(qb == 'u' && sb == 'v')) break;
                if (flag[k + m]) {
                    flag[k] = 1;
                    break;
                }
                if (m == length || k + m == queryLength) break;
            }
        }
        if (flag[0]) return true;
        if (start == 0) return false;
        end = start - 1;
    }
}

// The first place at or after `from` where a match of a query of packed syllables may begin: a
// syllable that begins with the query's first byte (`a` or `b`), followed by the end of the bytes,
// a byte that goes on with a syllable, or a syllable that begins with the query's second byte (`c`
// or `d`). Where a one-byte syllable is followed by a syllable that begins otherwise, the query's
// first piece ends there and nothing takes its second byte: the letters of a name read as
// syllables of one byte each mostly stop there.
size_t findMatchStart(const uint8_t* bytes, size_t from, size_t size, uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    size_t i = from;
#ifdef __SSE2__
    const __m128i va = _mm_set1_epi8(char(a));
    const __m128i vb = _mm_set1_epi8(char(b));
    const __m128i vc = _mm_set1_epi8(char(c));
    const __m128i vd = _mm_set1_epi8(char(d));
    for (; i + 17 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const int firsts = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)));
        if (firsts == 0) continue;
        const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
        const int seconds = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(n, vc), _mm_cmpeq_epi8(n, vd)));
        const int found = firsts & (seconds | _mm_movemask_epi8(n));  // the top bit: a syllable goes on
        if (found != 0) return i + size_t(__builtin_ctz(unsigned(found)));
    }
#endif
    for (; i < size; ++i) {
        if (bytes[i] != a && bytes[i] != b) continue;
        if (i + 1 == size) return i;
        const uint8_t next = bytes[i + 1];
        if (next >= PinyinIndex::packedContinuation || next == c || next == d) return i;
    }
    return size;
}

}  // namespace

PinyinIndex::SyllablePattern::SyllablePattern(std::span<const uint8_t> query) : length_(uint32_t(query.size()))
{
    if (!fitsBitRows(query)) {
        long_.assign(query.begin(), query.end());
        return;
    }
    for (size_t k = 0; k < query.size(); ++k) {
        const uint64_t bit = uint64_t(1) << k;
        positions_[query[k]] |= bit;
        if (query[k] == 'u') positions_['v'] |= bit;
    }
    if (!query.empty()) {
        first_ = query[0];
        firstOther_ = query[0] == 'u' ? uint8_t('v') : query[0];
    }
    if (query.size() >= 2) {
        second_ = query[1];
        secondOther_ = query[1] == 'u' ? uint8_t('v') : query[1];
    }
    textPositions_ = positions_;
    for (char c = 'A'; c <= 'Z'; ++c) textPositions_[uint8_t(c)] = positions_[uint8_t(c - 'A' + 'a')];
    textPositions_[0] = 0;
    std::vector<char16_t> firsts;
    for (char16_t c = 1; c < 128; ++c)
        if (textPositions_[c] & 1) firsts.push_back(c);
    if (!firsts.empty() && firsts.size() <= 4) {
        UnitScan::Pass pass;
        for (size_t k = 0; k < pass.stops.size(); ++k) pass.stops[k] = firsts[std::min(k, firsts.size() - 1)];
        toFirst_ = pass;
    }
}

bool PinyinIndex::SyllablePattern::matches(std::span<const uint8_t> encoded) const
{
    const size_t queryLength = length_;
    if (queryLength == 0) return true;
    if (encoded.size() < queryLength) return false;
    if (!long_.empty()) return walkSyllablesBytewise(long_, encoded);

    // Bit k of `from`, after the pass over a syllable: the query from position k on can be matched
    // starting at that syllable. Bit L stands for the end of the query and stays set. Over one
    // syllable, bit k of `run` after its byte j says that query bytes k to k + j equal the
    // syllable's first j + 1 bytes; the piece may end there when bit k + j + 1 of `from` (for the
    // syllable after) is set. The run dies before j reaches L, so no shift reaches 64.
    const uint64_t end = uint64_t(1) << queryLength;
    uint64_t from = end;
    const uint8_t* const bytes = encoded.data();
    size_t stop = encoded.size();
    for (;;) {
        size_t start = stop;
        while (start > 0 && bytes[start - 1] != kSeparator) --start;
        uint64_t next = end;
        uint64_t run = ~uint64_t(0);
        for (size_t j = 0; start + j < stop; ++j) {
            const uint8_t b = bytes[start + j];
            run &= (b < 0x80 ? positions_[b] : 0) >> j;
            if (run == 0) break;
            next |= run & (from >> (j + 1));
        }
        from = next;
        if (from & 1) return true;
        if (start == 0) return false;
        stop = start - 1;
    }
}

bool PinyinIndex::SyllablePattern::matchesPacked(std::span<const uint8_t> packed) const
{
    const size_t queryLength = length_;
    if (queryLength == 0) return true;
    if (packed.size() < queryLength) return false;
    if (!long_.empty()) return walkSyllablesBytewise(long_, unpackSyllables(packed));

    // A match begins with a syllable that begins with the query's first byte (a byte below 128
    // always begins a syllable) and can give the second byte to its own rest or to the syllable
    // after (findMatchStart): the walk starts at the first such syllable, and wherever nothing of
    // the query is matched it goes on from the next one, passing over the bytes between.
    const uint8_t* const bytes = packed.data();
    const size_t size = packed.size();
    const auto nextStart = [&](size_t from) {
        return queryLength == 1 ? UnitScan::findEitherByte(bytes, from, size, first_, firstOther_)
                                : findMatchStart(bytes, from, size, first_, firstOther_, second_, secondOther_);
    };

    // Forward over the bytes: bit k of `active` says that the query's first k bytes are matched by
    // pieces that are prefixes of consecutive syllables, the last piece ending at the byte just
    // read; `ended` gathers `active` over the current syllable, since the next syllable may take
    // over after any of its bytes. Bit L is the whole query. A new syllable may also begin a match.
    const uint64_t end = uint64_t(1) << queryLength;
    uint64_t active = 0;
    uint64_t ended = 0;
    for (size_t i = nextStart(0); i < size; ++i) {
        const uint8_t b = bytes[i];
        if (b < packedContinuation) {
            active = b == packedUnusable ? 0 : ((ended | 1) & positions_[b]) << 1;
            ended = active;
        } else {
            active = (active & positions_[b & 0x7F]) << 1;
            ended |= active;
        }
        if (active & end) return true;
        if ((active | ended) == 0) i = nextStart(i + 1) - 1;
    }
    return false;
}

bool PinyinIndex::isAsciiText(QStringView text)
{
    char16_t any = 0;  // no early exit: the loop vectorises
    for (const char16_t u : std::u16string_view(text.utf16(), std::size_t(text.size()))) any |= u;
    return any < 0x80;
}

bool PinyinIndex::isAsciiText(QLatin1StringView bytes)
{
    unsigned char any = 0;  // no early exit: the loop vectorises
    for (const char c : bytes) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

namespace {
// The units of a text as the shift-and scan reads them: UTF-16 units, or bytes (of a Latin-1 or
// UTF-8 text, where a byte of 128 and up is part of a character that is not ASCII).
std::size_t findStopIn(const char16_t* units, std::size_t from, std::size_t size, const UnitScan::Pass& pass)
{
    return UnitScan::findStop(units, from, size, pass);
}
std::size_t findStopIn(const char* bytes, std::size_t from, std::size_t size, const UnitScan::Pass& pass)
{
    return UnitScan::findStop(reinterpret_cast<const unsigned char*>(bytes), from, size, pass);
}
char16_t unitAt(const char16_t* units, qsizetype i) { return units[i]; }
char16_t unitAt(const char* bytes, qsizetype i) { return static_cast<unsigned char>(bytes[i]); }
bool restIsAscii(const char16_t* units, qsizetype from, qsizetype size)
{
    return PinyinIndex::isAsciiText(QStringView(units + from, size - from));
}
bool restIsAscii(const char* bytes, qsizetype from, qsizetype size)
{
    return PinyinIndex::isAsciiText(QLatin1StringView(bytes + from, size - from));
}
}  // namespace

std::optional<bool> PinyinIndex::SyllablePattern::matchesAsciiText(QStringView text) const
{
    if (!long_.empty() && length_ != 0) {
        if (!isAsciiText(text)) return std::nullopt;
        return matches(encodeSyllables(text.toString()));
    }
    return matchesAsciiUnits(text.utf16(), text.size());
}

std::optional<bool> PinyinIndex::SyllablePattern::matchesAsciiText(QLatin1StringView bytes) const
{
    if (!long_.empty() && length_ != 0) {
        if (!isAsciiText(bytes)) return std::nullopt;
        return matches(encodeSyllables(QString(bytes)));
    }
    return matchesAsciiUnits(bytes.data(), bytes.size());
}

template <typename Unit>
std::optional<bool> PinyinIndex::SyllablePattern::matchesAsciiUnits(const Unit* units, qsizetype size) const
{
    const size_t queryLength = length_;
    if (queryLength == 0) return true;
    // Shift-and over the characters the encoding would hold: bit k of `state` says that the query's
    // first k + 1 bytes end at this character. Whitespace leaves the state alone (it is dropped) and
    // a NUL is an unusable syllable. A match counts once the character after it is known to be a
    // character of its own (ASCII, or the end): a combining mark would join it.
    const uint64_t last = uint64_t(1) << (queryLength - 1);
    const auto isSpace = [](char16_t u) { return u == u' ' || char16_t(u - 0x09) <= 0x0D - 0x09; };
    // Only the first kMaxCharacters characters count (CR LF is one); past them the text is read
    // only to tell whether it is ASCII. A text no longer than that needs no counting.
    const bool counting = size > kMaxCharacters;
    int characters = 0;
    uint64_t state = 0;
    for (qsizetype i = 0; i < size; ++i) {
        // Before anything of the query is matched, nothing happens until its first character or
        // a character that is not ASCII.
        if (state == 0 && !counting && toFirst_) {
            i = qsizetype(findStopIn(units, size_t(i), size_t(size), *toFirst_));
            if (i == size) break;
        }
        const char16_t u = unitAt(units, i);
        if (u >= 0x80) return std::nullopt;
        if (counting && !(u == u'\n' && i > 0 && unitAt(units, i - 1) == u'\r')) {
            if (characters == kMaxCharacters) return restIsAscii(units, i, size) ? std::optional<bool>(false) : std::nullopt;
            ++characters;
        }
        const uint64_t next = ((state << 1) | 1) & textPositions_[u];
        state = isSpace(u) ? state : next;
        if (state & last) {
            if (i + 1 < size && unitAt(units, i + 1) >= 0x80) return std::nullopt;
            return true;
        }
    }
    return false;
}

PinyinIndex::Query::Query(const QString& text) : lower(Text::lowercased(text))
{
    if (hasWhitespace(lower)) {
        QStringList characters = Text::graphemes(lower);
        characters.removeIf([](const QString& c) { return Text::isWhitespaceCharacter(c); });
        compact = characters.join(QString());
    } else {
        compact = lower;
    }
    if (isAsciiText(compact)) {
        letters = Text::graphemes(compact);
        const QByteArray bytes = compact.toLatin1();
        asciiBytes = std::vector<uint8_t>(bytes.cbegin(), bytes.cend());
    }

    lowerIsNFC_ = Text::isNFC(lower);
    compactIsNFC_ = compact == lower ? lowerIsNFC_ : Text::isNFC(compact);
    // A title holds the composed form of `lower` or of `compact` to match by substring: what both
    // need is needed.
    mask_ = textBits(lower, lowerIsNFC_) & textBits(compact, compactIsNFC_);
    textLength_ = lowerIsNFC_ && compactIsNFC_ ? compact.size() : 0;
    if (asciiBytes) {
        mask_ |= syllableBits(*asciiBytes, false);
        pinyinLength_ = uint32_t(asciiBytes->size());
        pattern_ = SyllablePattern(*asciiBytes);
    } else {
        pinyinLength_ = kNoPinyin;
    }
}

bool PinyinIndex::Query::matchesText(const QString& lowercasedText) const
{
    if (compact.isEmpty()) return true;
    const bool textIsNFC = Text::isNFC(lowercasedText);
    if (Text::contains(lowercasedText, textIsNFC, lower, lowerIsNFC_)) return true;
    if (compact == lower) return false;
    return Text::contains(lowercasedText, textIsNFC, compact, compactIsNFC_);
}

PinyinIndex::PinyinIndex(const QString& title)
{
    const QString lower = Text::lowercased(title);
    const std::vector<uint8_t> encoded = encodeSyllables(title);
    textIsNFC_ = Text::isNFC(lower);
    mask_ = textBits(lower, textIsNFC_) | syllableBits(encoded, true);
    encodedLength_ = uint32_t(encoded.size());
    shortTextLength_ = uint16_t(std::min<qsizetype>(lower.size(), kLongText));
    if (lower.isEmpty() && encoded.empty()) return;

    const qsizetype length = lower.size();
    const size_t textBytes = size_t(length) * sizeof(char16_t);
    const size_t header = textOffset();
    block_ = std::make_unique_for_overwrite<std::byte[]>(header + textBytes + encoded.size());
    if (header) std::memcpy(block_.get(), &length, sizeof length);
    std::memcpy(block_.get() + header, lower.utf16(), textBytes);
    if (!encoded.empty()) std::memcpy(block_.get() + header + textBytes, encoded.data(), encoded.size());
}

PinyinIndex::PinyinIndex(const PinyinIndex& other)
    : mask_(other.mask_), encodedLength_(other.encodedLength_), textIsNFC_(other.textIsNFC_),
      shortTextLength_(other.shortTextLength_)
{
    if (!other.block_) return;
    const size_t size = textOffset() + size_t(other.textLength()) * sizeof(char16_t) + encodedLength_;
    block_ = std::make_unique_for_overwrite<std::byte[]>(size);
    std::memcpy(block_.get(), other.block_.get(), size);
}

PinyinIndex::PinyinIndex(PinyinIndex&& other) noexcept
    : mask_(std::exchange(other.mask_, 0)), block_(std::move(other.block_)),
      encodedLength_(std::exchange(other.encodedLength_, 0)), textIsNFC_(std::exchange(other.textIsNFC_, true)),
      shortTextLength_(std::exchange(other.shortTextLength_, 0))
{
}

PinyinIndex& PinyinIndex::operator=(const PinyinIndex& other)
{
    if (this != &other) *this = PinyinIndex(other);
    return *this;
}

PinyinIndex& PinyinIndex::operator=(PinyinIndex&& other) noexcept
{
    if (this != &other) {
        mask_ = std::exchange(other.mask_, 0);
        block_ = std::move(other.block_);
        encodedLength_ = std::exchange(other.encodedLength_, 0);
        textIsNFC_ = std::exchange(other.textIsNFC_, true);
        shortTextLength_ = std::exchange(other.shortTextLength_, 0);
    }
    return *this;
}

// A title of kLongText units or more keeps its length at the front of the block.
size_t PinyinIndex::textOffset() const { return shortTextLength_ == kLongText ? sizeof(qsizetype) : 0; }

qsizetype PinyinIndex::textLength() const
{
    if (shortTextLength_ < kLongText) return shortTextLength_;
    qsizetype length;
    std::memcpy(&length, block_.get(), sizeof length);
    return length;
}

QStringView PinyinIndex::lowercased() const
{
    if (!block_) return {};
    return QStringView(reinterpret_cast<const char16_t*>(block_.get() + textOffset()), textLength());
}

std::span<const uint8_t> PinyinIndex::encodedSyllables() const
{
    if (!block_) return {};
    const size_t offset = textOffset() + size_t(textLength()) * sizeof(char16_t);
    return {reinterpret_cast<const uint8_t*>(block_.get() + offset), encodedLength_};
}

bool PinyinIndex::operator==(const PinyinIndex& other) const
{
    const auto encoded = encodedSyllables(), otherEncoded = other.encodedSyllables();
    return lowercased() == other.lowercased()
           && std::equal(encoded.begin(), encoded.end(), otherEncoded.begin(), otherEncoded.end());
}

namespace {

// Appends one syllable, after a separator when something came before it.
void appendEncodedSyllable(std::vector<uint8_t>& out, const QString& s)
{
    if (!out.empty()) out.push_back(kSeparator);
    const bool plain = !s.isEmpty()
                       && std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() >= 1 && c.unicode() < 0x80; });
    if (!plain) {
        out.push_back(kUnusable);
        return;
    }
    for (const QChar c : s) out.push_back(uint8_t(c.unicode()));
}

void appendEncodedSyllables(std::vector<uint8_t>& out, const QStringList& characters)
{
    for (const QString& s : Pinyin::syllables(characters)) appendEncodedSyllable(out, s);
}

// The general reading: the first kMaxCharacters characters, whitespace dropped.
std::vector<uint8_t> encodeByCharacters(const QString& text)
{
    QStringList characters = Text::graphemes(text, kMaxCharacters);
    characters.removeIf([](const QString& c) { return Text::isWhitespaceCharacter(c); });
    std::vector<uint8_t> out;
    out.reserve(size_t(characters.size()) * 4);
    appendEncodedSyllables(out, characters);
    return out;
}

// A unit of the basic plane's ideograph blocks: never joined to a neighbour into one character.
bool isBasicIdeographUnit(char16_t u) { return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF); }

// Whether the ASCII unit at `i` is a character of its own for certain: the units on both sides
// are ASCII or ideographs, so no mark after it joins it and no prefix before it claims it.
bool isLoneAsciiUnit(const char16_t* units, qsizetype i, qsizetype size)
{
    if (units[i] >= 0x80) return false;
    const bool before = i == 0 || units[i - 1] < 0x80 || isBasicIdeographUnit(units[i - 1]);
    const bool after = i + 1 == size || units[i + 1] < 0x80 || isBasicIdeographUnit(units[i + 1]);
    return before && after;
}

// The encoded reading of each basic-plane ideograph on its own, worked out on first use and kept
// for the process: its bytes (a plain syllable, or kUnusable) and their count in the top byte, or
// `readTogether` when the character begins a word of the word table, whose reading then depends on
// its neighbours (or its reading is longer than 7 bytes). 0: not worked out yet. Any number of threads may read and fill it at once (they
// all store the same value).
class BasicIdeographReadings {
public:
    static constexpr uint64_t readTogether = uint64_t(1) << 63;

    uint64_t of(char16_t u)
    {
        std::atomic<uint64_t>& slot = slotOf(u);
        uint64_t value = slot.load(std::memory_order_relaxed);
        if (value == 0) {
            value = computed(u);
            slot.store(value, std::memory_order_relaxed);
        }
        return value;
    }

    // Appends an encoded reading (not readTogether), after a separator when something came before it.
    static void append(std::vector<uint8_t>& out, uint64_t value)
    {
        if (!out.empty()) out.push_back(kSeparator);
        const unsigned length = unsigned(value >> 56);
        for (unsigned i = 0; i < length; ++i) out.push_back(uint8_t(value >> (8 * i)));
    }

private:
    static constexpr char16_t extensionA = 0x3400, extensionAEnd = 0x4DBF, unified = 0x4E00, unifiedEnd = 0x9FFF;

    std::atomic<uint64_t>& slotOf(char16_t u)
    {
        return u >= unified ? m_slots[size_t(u - unified)] : m_slots[size_t(unifiedEnd - unified + 1 + (u - extensionA))];
    }

    static uint64_t computed(char16_t u)
    {
        const QString character(QChar{u});
        if (Pinyin::beginsWord(character)) return readTogether;
        std::vector<uint8_t> encoded;
        appendEncodedSyllables(encoded, QStringList{character});
        if (encoded.empty() || encoded.size() > 7) return readTogether;
        uint64_t value = uint64_t(encoded.size()) << 56;
        for (size_t i = 0; i < encoded.size(); ++i) value |= uint64_t(encoded[i]) << (8 * i);
        return value;
    }

    std::array<std::atomic<uint64_t>, (unifiedEnd - unified + 1) + (extensionAEnd - extensionA + 1)> m_slots{};
};

BasicIdeographReadings& basicIdeographReadings()
{
    static BasicIdeographReadings readings;
    return readings;
}

}  // namespace

// File names are mostly ASCII with a few Chinese characters. Lone ASCII characters are encoded
// straight from their units; only the stretches between them are cut into characters and read.
// A character boundary lies on both sides of every lone ASCII unit, so the stretches are cut as
// the whole text would be, and the words of the reading never span an ASCII character that is
// not whitespace: the stretches between two such characters are read together.
std::vector<uint8_t> PinyinIndex::encodeSyllables(const QString& text)
{
    const qsizetype size = text.size();
    if (size > kMaxCharacters) return encodeByCharacters(text);
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    std::vector<uint8_t> out;
    out.reserve(size_t(size) * 2);
    // Characters read together: while each is a basic ideograph that begins no word, their
    // readings are each one's own (no word can span them), kept encoded; else as characters.
    QStringList group;
    QVarLengthArray<uint64_t, 64> alone;  // the encoded readings, while `group` is empty
    QVarLengthArray<char16_t, 64> aloneUnits;  // their characters
    BasicIdeographReadings& readings = basicIdeographReadings();
    auto readGroup = [&] {
        if (group.isEmpty()) {
            for (const uint64_t value : alone) BasicIdeographReadings::append(out, value);
            alone.clear();
            aloneUnits.clear();
            return;
        }
        appendEncodedSyllables(out, group);
        group.clear();
    };
    auto toCharacters = [&] {
        for (const char16_t u : aloneUnits) group.append(QString(QChar(u)));
        alone.clear();
        aloneUnits.clear();
    };
    for (qsizetype i = 0; i < size;) {
        if (isLoneAsciiUnit(units, i, size)) {
            const char16_t u = units[i++];
            // No ASCII character above the space is white space.
            if (u <= u' ' && Text::isWhitespace(u)) continue;
            readGroup();
            if (!out.empty()) out.push_back(kSeparator);
            out.push_back(u == 0 ? kUnusable : uint8_t(u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u));
            continue;
        }
        qsizetype end = i + 1;
        while (end < size && !isLoneAsciiUnit(units, end, size)) ++end;
        if (std::all_of(units + i, units + end, isBasicIdeographUnit)) {
            for (qsizetype k = i; k < end; ++k) {
                if (group.isEmpty()) {
                    const uint64_t value = readings.of(units[k]);
                    if (value != BasicIdeographReadings::readTogether) {
                        alone.push_back(value);
                        aloneUnits.push_back(units[k]);
                        continue;
                    }
                    toCharacters();
                }
                group.append(QString(QChar(units[k])));
            }
        } else {
            toCharacters();
            for (const QString& c : Text::graphemes(text.mid(i, end - i)))
                if (!Text::isWhitespaceCharacter(c)) group.append(c);
        }
        i = end;
    }
    readGroup();
    return out;
}

size_t PinyinIndex::packedSize(std::span<const uint8_t> encoded)
{
    if (encoded.empty()) return 0;
    // A plain syllable keeps its bytes, any other takes one.
    size_t size = 0, length = 0;
    bool plain = true;
    for (const uint8_t b : encoded) {
        if (b == kSeparator) {
            size += plain && length > 0 ? length : 1;
            length = 0;
            plain = true;
        } else {
            ++length;
            plain = plain && b < 0x80;
        }
    }
    return size + (plain && length > 0 ? length : 1);
}

size_t PinyinIndex::packSyllables(std::span<const uint8_t> encoded, uint8_t* out)
{
    if (encoded.empty()) return 0;
    const uint8_t* const bytes = encoded.data();
    const size_t size = encoded.size();
    uint8_t* const begin = out;
    // Each syllable is read to its end before it is written: nothing lands past the packed size.
    for (size_t start = 0;;) {
        size_t end = start;
        bool plain = true;
        for (; end < size && bytes[end] != kSeparator; ++end) plain = plain && bytes[end] < 0x80;
        if (!plain || end == start) {
            *out++ = packedUnusable;
        } else {
            *out++ = bytes[start];
            for (size_t k = start + 1; k < end; ++k) *out++ = uint8_t(bytes[k] | packedContinuation);
        }
        if (end == size) break;
        start = end + 1;
    }
    return size_t(out - begin);
}

size_t PinyinIndex::packSyllablesOf(const QString& text, uint8_t* out, size_t room)
{
    const qsizetype size = text.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    // Every unit ASCII or a basic ideograph: each ASCII unit is a lone one (encodeSyllables), and
    // with every ideograph read on its own the syllables come one a unit, white space left out.
    bool direct = size <= kMaxCharacters;
    size_t written = 0;
    BasicIdeographReadings& readings = basicIdeographReadings();
    for (qsizetype i = 0; direct && i < size; ++i) {
        const char16_t u = units[i];
        if (u < 0x80) {
            if (u <= u' ' && Text::isWhitespace(u)) continue;
            if (written == room) {
                direct = false;
                break;
            }
            // A NUL is unusable; any other ASCII syllable is plain.
            out[written++] = u == 0 ? packedUnusable : uint8_t(u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u);
            continue;
        }
        if (!isBasicIdeographUnit(u)) {
            direct = false;
            break;
        }
        const uint64_t value = readings.of(u);
        if (value == BasicIdeographReadings::readTogether) {
            direct = false;
            break;
        }
        const unsigned length = unsigned(value >> 56);
        bool plain = true, several = false;
        for (unsigned k = 0; k < length; ++k) {
            const uint8_t b = uint8_t(value >> (8 * k));
            plain = plain && b < 0x80;
            several = several || b == kSeparator;
        }
        // A reading of several syllables is packed as encodeSyllables leaves it.
        if (several) {
            direct = false;
            break;
        }
        const size_t bytes = plain ? length : 1;
        if (written + bytes > room) {
            direct = false;
            break;
        }
        if (!plain) {
            out[written++] = packedUnusable;
            continue;
        }
        out[written++] = uint8_t(value);
        for (unsigned k = 1; k < length; ++k) out[written++] = uint8_t(value >> (8 * k)) | packedContinuation;
    }
    if (direct) return written;
    const std::vector<uint8_t> encoded = encodeSyllables(text);
    const size_t packed = packedSize(encoded);
    if (packed <= room) packSyllables(encoded, out);
    return packed;
}

std::vector<uint8_t> PinyinIndex::packSyllables(std::span<const uint8_t> encoded)
{
    std::vector<uint8_t> out(encoded.size() + 1);
    out.resize(packSyllables(encoded, out.data()));
    return out;
}

size_t PinyinIndex::unpackSyllables(std::span<const uint8_t> packed, uint8_t* out)
{
    uint8_t* const begin = out;
    for (const uint8_t b : packed) {
        if (b < packedContinuation) {
            if (out != begin) *out++ = kSeparator;
            *out++ = b == packedUnusable ? kUnusable : b;
        } else {
            // A further byte of a syllable; 0x80 stands for no byte and is read as unusable.
            const uint8_t plain = b & 0x7F;
            *out++ = plain ? plain : kUnusable;
        }
    }
    return size_t(out - begin);
}

std::vector<uint8_t> PinyinIndex::unpackSyllables(std::span<const uint8_t> packed)
{
    std::vector<uint8_t> out(packed.size() * 2);
    out.resize(unpackSyllables(packed, out.data()));
    return out;
}

bool PinyinIndex::syllableMatch(std::span<const uint8_t> query, std::span<const uint8_t> encoded)
{
    if (query.empty()) return true;
    if (encoded.size() < query.size()) return false;
    // The pattern would copy a query it cannot hold in its bit rows: walk that one directly.
    if (!fitsBitRows(query)) return walkSyllablesBytewise(query, encoded);
    return SyllablePattern(query).matches(encoded);
}

QStringList PinyinIndex::decodeSyllables(std::span<const uint8_t> encoded)
{
    QStringList out;
    if (encoded.empty()) return out;
    const uint8_t* const bytes = encoded.data();
    const size_t size = encoded.size();
    size_t start = 0;
    for (;;) {
        const size_t end = size_t(std::find(bytes + start, bytes + size, kSeparator) - bytes);
        const bool unusable = end - start == 1 && bytes[start] == kUnusable;
        if (!unusable) out.append(QString::fromLatin1(reinterpret_cast<const char*>(bytes + start), qsizetype(end - start)));
        if (end == size) break;
        start = end + 1;
    }
    return out;
}

bool PinyinIndex::matches(const Query& query) const
{
    if (query.compact.isEmpty()) return true;
    // The cheap tests first: a title that lacks a letter the query needs, or is too short for it,
    // is turned down by that half without reading the title.
    const uint64_t missing = query.mask_ & ~mask_;
    const bool tooShort = textIsNFC_ && shortTextLength_ < kLongText && query.textLength_ > shortTextLength_;
    if ((missing & kTextHalf) == 0 && !tooShort) {
        const QStringView text = lowercased();
        if (Text::contains(text, textIsNFC_, query.lower, query.lowerIsNFC_)) return true;
        if (query.compact.size() != query.lower.size() && Text::contains(text, textIsNFC_, query.compact, query.compactIsNFC_))
            return true;
    }
    if ((missing >> 32) != 0 || query.pinyinLength_ > encodedLength_) return false;
    return query.pattern_.matches(encodedSyllables());
}
