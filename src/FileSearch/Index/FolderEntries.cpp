#include "FileSearch/Index/FolderEntries.h"

#include "Base/BulkMemory.h"
#include "FileSearch/Index/FileMatcher.h"
#include "Shared/PinyinIndex.h"
#include "Shared/Text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool allASCII(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isAsciiOrBasicIdeograph(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x80 || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF);
}

QByteArrayView cutForm(QByteArrayView form)
{
    return form.size() > FolderEntries::maxFormBytes ? form.first(FolderEntries::maxFormBytes) : form;
}

std::span<const std::uint8_t> unsignedBytes(QByteArrayView view)
{
    return {reinterpret_cast<const std::uint8_t*>(view.data()), size_t(view.size())};
}

}  // namespace

std::uint32_t FolderEntries::append(QByteArrayView form)
{
    const auto start = std::uint32_t(bytes.size());
    bytes.append(form);
    return start;
}

FolderEntries::Item FolderEntries::store(const QString& name, std::uint8_t flags)
{
    return store(QByteArrayView(name.toUtf8()), flags);
}

FolderEntries::Item FolderEntries::store(QByteArrayView fullName, std::uint8_t flags)
{
    Item item;
    item.flags = flags;
    const QByteArrayView name = cutForm(fullName);
    item.nameStart = append(name);
    item.nameLength = std::uint16_t(name.size());

    const bool ascii = allASCII(name);
    // Names are short: ASCII ones are lower-cased on the stack.
    std::array<char, 256> small;  // written before it is read
    QByteArray large;
    QByteArrayView lower;
    QString text;  // the decoded name, for names that are not ASCII
    if (ascii) {
        char* out = name.size() <= qsizetype(small.size()) ? small.data() : (large.resize(name.size()), large.data());
        for (qsizetype i = 0; i < name.size(); ++i) {
            const char c = name[i];
            out[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        }
        lower = QByteArrayView(out, name.size());
    } else {
        text = QString::fromUtf8(fullName);
        if (std::all_of(text.cbegin(), text.cend(), isAsciiOrBasicIdeograph)) {
            // Ideographs have no case and are already composed: only the ASCII letters change,
            // and without any the name is its own lower-case form (no copy).
            if (std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
                lower = name;
            } else {
                large = fullName.toByteArray();
                for (char& c : large)
                    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
                lower = cutForm(large);
            }
        } else {
            large = Text::lowercased(Text::nfc(text)).toUtf8();
            lower = cutForm(large);
        }
    }
    namePairs |= pairMask(unsignedBytes(lower));

    if (lower != name && differsInASCIICaseOnly(name, lower)) {
        // The lower-case form in the name's place, and the mask that gives the name back.
        std::memcpy(bytes.data() + item.nameStart, lower.data(), std::size_t(lower.size()));
        const auto maskStart = bytes.size();
        bytes.resize(maskStart + qsizetype(Item::caseMaskBytes(item.nameLength)));
        putCaseMask(name, reinterpret_cast<std::uint8_t*>(bytes.data() + maskStart));
        item.forms |= Item::casedBit;
    } else if (lower != name) {
        append(lower);
        item.forms |= Item::lowerBit;
    }
    item.lowerLength = std::uint16_t(lower.size());
    setLead(item);
    setExtension(item, lower);

    if (!ascii) {
        hasPronunciations = true;
        // Packed (encodePinyin) on the stack for a name of common length: no array of its own.
        std::array<std::uint8_t, 512> packedSmall;  // written before it is read
        std::vector<std::uint8_t> packedLarge;
        std::uint8_t* packed = packedSmall.data();
        std::size_t packedLength = PinyinIndex::packSyllablesOf(text, packed, packedSmall.size());
        if (packedLength > packedSmall.size()) {
            packedLarge.resize(packedLength);
            packed = packedLarge.data();
            packedLength = PinyinIndex::packSyllablesOf(text, packed, packedLarge.size());
        }
        appendPinyin(item, QByteArrayView(reinterpret_cast<const char*>(packed), qsizetype(packedLength)));
    }
    return item;
}

bool FolderEntries::differsInASCIICaseOnly(QByteArrayView name, QByteArrayView lower)
{
    if (name.size() != lower.size()) return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (lower[i] != ((c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c)) return false;
    }
    return true;
}

void FolderEntries::putCaseMask(QByteArrayView name, std::uint8_t* out)
{
    std::memset(out, 0, Item::caseMaskBytes(std::uint32_t(name.size())));
    for (qsizetype i = 0; i < name.size(); ++i)
        if (name[i] >= 'A' && name[i] <= 'Z') out[i / 8] |= std::uint8_t(1u << (i % 8));
}

QByteArray FolderEntries::name(const Item& item) const
{
    QByteArray out(bytes.constData() + item.nameStart, item.nameLength);
    if (!item.cased()) return out;
    const auto* const mask = reinterpret_cast<const std::uint8_t*>(bytes.constData()) + item.nameStart + item.nameLength;
    char* const at = out.data();
    for (qsizetype i = 0; i < out.size(); ++i)
        if (mask[i / 8] & (1u << (i % 8))) at[i] = char(at[i] - 'a' + 'A');
    return out;
}

bool FolderEntries::nameIs(const Item& item, QByteArrayView wanted) const
{
    if (wanted.size() != item.nameLength) return false;
    const char* const stored = bytes.constData() + item.nameStart;
    if (!item.cased()) return std::memcmp(stored, wanted.data(), std::size_t(wanted.size())) == 0;
    const auto* const mask = reinterpret_cast<const std::uint8_t*>(stored) + item.nameLength;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const char c = (mask[i / 8] & (1u << (i % 8))) ? char(stored[i] - 'a' + 'A') : stored[i];
        if (c != wanted[i]) return false;
    }
    return true;
}

void FolderEntries::appendPinyin(Item& item, QByteArrayView encoding)
{
    const QByteArrayView form = cutForm(encoding);
    if (form.isEmpty()) return;
    std::uint8_t prefix[3];
    bytes.append(reinterpret_cast<const char*>(prefix), qsizetype(putPinyinLength(prefix, std::size_t(form.size()))));
    bytes.append(form);
    item.forms |= Item::pinyinBit;
}

void FolderEntries::setExtension(Item& item, QByteArrayView lower)
{
    const qsizetype dot = lower.lastIndexOf('.');
    const qsizetype extension = dot >= 1 ? lower.size() - dot : 0;
    item.forms = std::uint8_t((item.forms & ~Item::extensionUnknown) | std::min<qsizetype>(extension, Item::extensionUnknown));
}

std::uint16_t FolderEntries::longStem(const Item& item) const
{
    const qsizetype dot = lower(item).lastIndexOf('.');
    return dot >= 1 ? std::uint16_t(dot) : item.lowerLength;
}

static_assert(alignof(FolderEntries::Item) <= alignof(std::uint32_t));
// A search's first look at a table (firstLookMayReach) reads its first 64 bytes alone.
static_assert(offsetof(FolderEntries, grams) == 16 && offsetof(NameGrams, letterPairs) == 0 && offsetof(NameGrams, triples) == 16,
              "the first look's summaries and the letter pairs lie in a table's first 64 bytes");

FolderEntries::Blocks::Blocks(std::size_t blockSize) : m_blockWords((blockSize + sizeof(Word) - 1) / sizeof(Word)) { }

std::shared_ptr<FolderEntries::Blocks::Word[]> FolderEntries::Blocks::allocate(std::size_t words)
{
    constexpr std::size_t largePage = std::size_t(2) << 20;
    const std::size_t bytes = words * sizeof(Word);
    if (bytes < largePage) return std::make_shared_for_overwrite<Word[]>(words);
    return std::shared_ptr<Word[]>(static_cast<Word*>(BulkMemory::allocateSized(bytes, largePage)),
                                   [bytes](Word* block) { BulkMemory::releaseSized(block, bytes, largePage); });
}

char* FolderEntries::Blocks::single(std::size_t size, std::shared_ptr<const void>& owner)
{
    std::shared_ptr<Word[]> own = allocate((size + sizeof(Word) - 1) / sizeof(Word));
    char* const at = reinterpret_cast<char*>(own.get());
    owner = std::move(own);
    return at;
}

char* FolderEntries::Blocks::take(std::size_t size, std::shared_ptr<const void>& owner)
{
    const std::size_t words = (size + sizeof(Word) - 1) / sizeof(Word);
    if (words > m_blockWords / 4) return single(size, owner);
    // The open block with the least room that holds the table; else a new one, in place of the
    // fullest open block once every place is taken.
    Open* best = nullptr;
    for (std::size_t i = 0; i < m_openCount; ++i) {
        Open& open = m_open[i];
        if (m_blockWords - open.used >= words && (!best || open.used > best->used)) best = &open;
    }
    if (!best) {
        if (m_openCount < openBlocks) {
            best = &m_open[m_openCount++];
        } else {
            best = &m_open[0];
            for (Open& open : m_open)
                if (open.used > best->used) best = &open;
        }
        best->block = allocate(m_blockWords);
        best->used = 0;
    }
    char* const at = reinterpret_cast<char*>(best->block.get() + best->used);
    best->used += words;
    owner = best->block;
    return at;
}

void FolderEntries::Blocks::close()
{
    for (std::size_t i = 0; i < m_openCount; ++i) m_open[i] = Open{};
    m_openCount = 0;
}

namespace {

// The blocks that the tables one thread takes during a scan share, and the SharedBlocks alive on
// the thread.
struct TakenTableBlocks {
    FolderEntries::Blocks blocks;
    int scopes = 0;
};

TakenTableBlocks& takenTableBlocks()
{
    thread_local TakenTableBlocks taken;
    return taken;
}

}  // namespace

FolderEntries::SharedBlocks::SharedBlocks() { ++takenTableBlocks().scopes; }

FolderEntries::SharedBlocks::~SharedBlocks()
{
    TakenTableBlocks& taken = takenTableBlocks();
    if (--taken.scopes == 0) taken.blocks.close();
}

FolderEntries FolderEntries::takeExact()
{
    FolderEntries out;
    // The records, then the bytes, back to back in one block: no array header and no spare room.
    const std::size_t recordBytes = std::size_t(items.size()) * sizeof(Item);
    const std::size_t total = recordBytes + std::size_t(bytes.size());
    if (total > 0) {
        TakenTableBlocks& taken = takenTableBlocks();
        char* const start = taken.scopes > 0 ? taken.blocks.take(total, out.storage) : Blocks::single(total, out.storage);
        if (!items.isEmpty()) {
            std::memcpy(start, items.constData(), recordBytes);
            out.items = QList<Item>(QArrayDataPointer<Item>::fromRawData(reinterpret_cast<Item*>(start), items.size()));
        }
        if (!bytes.isEmpty()) {
            std::memcpy(start + recordBytes, bytes.constData(), std::size_t(bytes.size()));
            out.bytes = QByteArray::fromRawData(start + recordBytes, bytes.size());
        }
    }
    out.count = count;
    out.namePairs = namePairs;
    out.hasPronunciations = hasPronunciations;
    out.depth = depth;
    out.directoryFingerprint = directoryFingerprint;
    clearKeepingCapacity();
    return out;
}

void FolderEntries::clearKeepingCapacity()
{
    bytes.resize(0);
    items.resize(0);
    count = 0;
    namePairs = 0;
    hasPronunciations = false;
    depth = unknownDepth;
    lengths = 0xFFFF;
    leads = 0xFFFFFFFF;
    wordStarts = ~std::uint32_t(0);
    spokenPairs = ~SpokenPairs(0);
    shortestFile = 0;
    grams = NameGrams::full();
    startPairs = NameStartPairs::full();
    directoryFingerprint = 0;
    storage.reset();
}

namespace {

// The bytes that a word start may follow (FileMatcher::isWordStart): its ASCII separators, and
// any byte of a character that is not ASCII, which the test itself then reads.
constexpr std::array<bool, 256> mayEndBeforeWord = [] {
    std::array<bool, 256> table{};
    for (const char c : {' ', '(', '-', '.', '[', '_'}) table[std::uint8_t(c)] = true;
    for (std::size_t b = 0x80; b < 256; ++b) table[b] = true;
    return table;
}();

}  // namespace

std::uint64_t FolderEntries::shortForms() const
{
    std::uint64_t b = 0;
    for (const Item& item : items) {
        const std::uint16_t stem = stemLength(item);
        const bool one = item.lowerLength == 1 || stem == 1, two = item.lowerLength == 2 || stem == 2;
        if (!one && !two) continue;
        const QByteArrayView form = lower(item);
        if (form.isEmpty()) continue;
        if (one) b |= FolderHeads::shortBit(std::uint8_t(form[0]));
        if (two && form.size() > 1) b |= FolderHeads::shortBit(std::uint8_t(form[0]), std::uint8_t(form[1]));
    }
    return b;
}

void FolderEntries::summarize(NameTripleCounts::Staged* staged)
{
    std::uint16_t l = 0;
    std::uint32_t b = 0;
    std::uint32_t starts = 0;
    SpokenPairs spoken = 0;
    int shortest = 80;  // the fewest characters of a file's form so far
    NameGrams g = NameGrams::empty();
    NameStartPairs pairs = NameStartPairs::empty();
    const auto* const data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    // Read through the const view: the records stay shared with every copy of the table.
    for (const Item& item : std::as_const(items)) {
        std::uint8_t first = item.lead[0], second = item.lead[1];
        if (!item.hasLead()) {
            const QByteArrayView form = lower(item);
            first = form.size() > 0 ? std::uint8_t(form[0]) : 0;
            second = form.size() > 1 ? std::uint8_t(form[1]) : 0;
        }
        const std::uint8_t* const form = data + item.lowerStart();
        if (staged)
            staged->addFormWith(g, std::span<const std::uint8_t>(form, item.lowerLength));
        else
            g.addForm(std::span<const std::uint8_t>(form, item.lowerLength));
        if (item.lowerLength > 0) starts |= wordStartBit(form[0]);
        if (item.lowerLength >= 3) pairs.addStart(form);
        // A word is this whole form, or its whole stem, only where it has the length and the
        // beginning of one.
        if (item.lowerLength > 0) pairs.addWhole(form, item.lowerLength);
        if (const qsizetype stem = stemLength(item); stem > 0 && stem < qsizetype(item.lowerLength))
            pairs.addWhole(form, std::size_t(stem));
        for (std::size_t p = 1; p < item.lowerLength; ++p) {
            if (!mayEndBeforeWord[form[p - 1]] || !FileMatcher::isWordStart(form, qsizetype(p))) continue;
            starts |= wordStartBit(form[p]);
            if (p + 3 <= item.lowerLength) pairs.add(form, form + p);
        }
        if (item.hasPinyin()) {
            const QByteArrayView y = pinyin(item);
            const std::span<const std::uint8_t> packed(reinterpret_cast<const std::uint8_t*>(y.data()), std::size_t(y.size()));
            if (staged) {
                staged->addPinyinWith(g, packed);
            } else {
                g.addPinyin(packed);
            }
            addSpokenPairs(spoken, packed);
        }
        if (item.lowerLength > 0) b |= leadBit(first);
        if (item.lowerLength > 1) b |= pairBit(first, second);
        l |= lengthBit(item.lowerLength) | lengthBit(stemLength(item));
        if (item.flags & folder) b |= anyFolder;
        if (item.flags & package) b |= anyPackage;
        if (item.flags & (aliased | alias)) b |= anyDisplayName;
        if ((item.flags & (folder | alias)) && item.hasPinyin()) g.addSpokenFolder();
        if (shortest > 0 && !(item.flags & (folder | package | alias))) {
            // A character takes one to four bytes: only a form that may be shorter is counted.
            if ((int(item.lowerLength) + 3) / 4 < shortest) {
                const QByteArrayView form = lower(item);
                int characters = 0;
                for (qsizetype i = 0; i < form.size() && characters < shortest; ++i)
                    characters += (std::uint8_t(form[i]) & 0xC0) != 0x80;
                shortest = std::min(shortest, characters);
            }
        }
    }
    lengths = l;
    leads = b;
    wordStarts = starts;
    spokenPairs = spoken;
    shortestFile = std::uint8_t(shortest);
    grams = g;
    startPairs = pairs;
}

void FolderEntries::addSpokenPairs(SpokenPairs& bits, std::span<const std::uint8_t> packed)
{
    // Each syllable by a hash of its bytes; a syllable of one byte (mostly an ASCII character of
    // the name) or an unusable one stands between the syllables before and after it.
    const std::size_t n = packed.size();
    std::uint64_t previous = 0;
    bool hasPrevious = false;
    for (std::size_t i = 0; i < n;) {
        std::size_t end = i + 1;
        while (end < n && packed[end] >= PinyinIndex::packedContinuation) ++end;
        if (end - i < 2 || packed[i] == PinyinIndex::packedUnusable || packed[i] >= PinyinIndex::packedContinuation) {
            hasPrevious = false;
        } else {
            std::uint64_t syllable = 0;
            for (std::size_t k = i; k < end; ++k) syllable = (syllable ^ (packed[k] & 0x7F)) * 0x100000001B3ull;
            if (hasPrevious) {
                const std::uint64_t h = (previous * 0x9E3779B97F4A7C15ull ^ syllable) * 0xC2B2AE3D27D4EB4Full;
                bits |= SpokenPairs(1) << (h >> 58) | SpokenPairs(1) << (h >> 52 & 63);
            }
            previous = syllable;
            hasPrevious = true;
        }
        i = end;
    }
}

void FolderEntries::setLead(Item& item) const
{
    const QByteArrayView form = lower(item);
    item.lead[0] = form.size() > 0 ? std::uint8_t(form[0]) : 0;
    item.lead[1] = form.size() > 1 ? std::uint8_t(form[1]) : 0;
}

std::uint8_t FolderEntries::depthOf(const QString& path)
{
    const auto* p = reinterpret_cast<const char16_t*>(path.utf16());
    const qsizetype n = path.size();
    qsizetype i = 0;
    qsizetype count = 0;
#if defined(__SSE2__)
    // Each lane counts its slashes (a match is -1); a lane holds at most 4,095 of them per block.
    const __m128i slash = _mm_set1_epi16(short('/'));
    while (i + 8 <= n) {
        __m128i lanes = _mm_setzero_si128();
        for (int k = 0; k < 4095 && i + 8 <= n; ++k, i += 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            lanes = _mm_sub_epi16(lanes, _mm_cmpeq_epi16(units, slash));
        }
        alignas(16) std::uint16_t sums[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(sums), lanes);
        for (const std::uint16_t v : sums) count += v;
    }
#endif
    for (; i < n; ++i) count += p[i] == u'/';
    return std::uint8_t(std::min<qsizetype>(count, unknownDepth - 1));
}

std::optional<qsizetype> FolderEntries::indexOfName(const QString& name, std::uint8_t requiring) const
{
    return indexOfName(QByteArrayView(name.toUtf8()), requiring);
}

std::optional<qsizetype> FolderEntries::indexOfName(QByteArrayView wanted, std::uint8_t requiring) const
{
    const qsizetype n = items.size();
    for (qsizetype i = 0; i < n; i += (items[i].flags & aliased) ? 2 : 1) {
        const Item& item = items[i];
        if ((requiring & ~item.flags) != 0 || item.nameLength != wanted.size()) continue;
        if (nameIs(item, wanted)) return i;
    }
    return std::nullopt;
}

bool FolderEntries::hasFullName(std::span<const std::uint8_t> term, qsizetype index) const
{
    const QByteArrayView t(reinterpret_cast<const char*>(term.data()), qsizetype(term.size()));
    const Item& item = items[index];
    if (lower(item) == t) return true;
    if ((item.flags & aliased) && index + 1 < items.size() && lower(items[index + 1]) == t) return true;
    if (item.flags & package) {
        const QByteArrayView form = lower(item);
        const qsizetype stem = stemLength(item);
        if (stem == t.size() && item.lowerLength == t.size() + 4 && form.sliced(stem) == QByteArrayView(".app")
            && form.first(stem) == t)
            return true;
    }
    return false;
}

std::uint64_t FolderEntries::pairMask(std::span<const std::uint8_t> b)
{
    std::uint64_t mask = 0;
    for (size_t i = 1; i < b.size(); ++i) {
        const std::uint32_t v = std::uint32_t(b[i - 1]) << 8 | b[i];
        mask |= std::uint64_t(1) << ((v * 0x9E3779B1u) >> 26);
    }
    return mask;
}

std::vector<std::uint8_t> FolderEntries::encodePinyin(const QString& name)
{
    return PinyinIndex::packSyllables(PinyinIndex::encodeSyllables(name));
}
