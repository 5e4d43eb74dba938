#include "FileSearch/Index/FolderEntries.h"

#include "Base/BulkMemory.h"
#include "FileSearch/Index/FileMatcher.h"
#include "Shared/PinyinIndex.h"
#include "Shared/Text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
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
        const std::uint32_t form = caseMaskForm(name);
        bytes.resize(maskStart + qsizetype(Item::maskBytes(form, item.nameLength)));
        putCaseMask(name, form, reinterpret_cast<std::uint8_t*>(bytes.data() + maskStart), item);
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

std::uint32_t FolderEntries::caseMaskForm(QByteArrayView name)
{
    qsizetype last = -1, upper = 0;
    for (qsizetype i = 0; i < name.size(); ++i)
        if (name[i] >= 'A' && name[i] <= 'Z') {
            last = i;
            ++upper;
        }
    // The shortest form that gives the name back; the whole mask when none is shorter.
    if (upper == 1 && last == 0) return 1;
    if (last >= 0 && last < 16 && std::uint32_t(last / 8 + 1) < Item::caseMaskBytes(std::uint32_t(name.size())))
        return std::uint32_t(last / 8) + 2;
    return 0;
}

std::uint32_t FolderEntries::putCaseMask(QByteArrayView name, std::uint32_t form, std::uint8_t* out, Item& item)
{
    const std::uint32_t length = Item::maskBytes(form, std::uint32_t(name.size()));
    std::memset(out, 0, length);
    for (qsizetype i = 0; i < name.size() && i < qsizetype(length) * 8; ++i)
        if (name[i] >= 'A' && name[i] <= 'Z') out[i / 8] |= std::uint8_t(1u << (i % 8));
    item.forms = std::uint8_t((item.forms & ~(Item::maskLowBit | Item::maskHighBit)) | Item::maskFormBits(form));
    return length;
}

QByteArray FolderEntries::name(const Item& item) const
{
    QByteArray out(bytes.constData() + item.nameStart, item.nameSize());
    if (!item.cased()) return out;
    const auto* const mask = reinterpret_cast<const std::uint8_t*>(bytes.constData()) + item.nameStart + item.lowerLength;
    char* const at = out.data();
    for (qsizetype i = 0; i < out.size(); ++i)
        if (item.upperAt(mask, std::uint32_t(i))) at[i] = char(at[i] - 'a' + 'A');
    return out;
}

bool FolderEntries::nameIs(const Item& item, QByteArrayView wanted) const
{
    if (wanted.size() != item.nameSize()) return false;
    const char* const stored = bytes.constData() + item.nameStart;
    if (!item.cased()) return std::memcmp(stored, wanted.data(), std::size_t(wanted.size())) == 0;
    const auto* const mask = reinterpret_cast<const std::uint8_t*>(stored) + item.lowerLength;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const char c = item.upperAt(mask, std::uint32_t(i)) ? char(stored[i] - 'a' + 'A') : stored[i];
        if (c != wanted[i]) return false;
    }
    return true;
}

void FolderEntries::appendPinyin(Item& item, QByteArrayView encoding)
{
    const QByteArrayView form = cutForm(encoding);
    if (form.isEmpty()) return;
    if (item.lowerStored()) {
        std::uint8_t prefix[3];
        bytes.append(reinterpret_cast<const char*>(prefix), qsizetype(putPinyinLength(prefix, std::size_t(form.size()))));
    } else {
        item.nameLength = std::uint16_t(form.size());
    }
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

namespace {

constexpr std::size_t largePage = std::size_t(2) << 20;
constexpr std::size_t headWords = sizeof(FolderEntries::BlockHead) / sizeof(std::uint32_t);
constexpr std::size_t tableWords = sizeof(FolderEntries::Table) / sizeof(std::uint32_t);
static_assert(sizeof(FolderEntries::BlockHead) % sizeof(std::uint32_t) == 0);

std::atomic<std::size_t> liveBlocks{0};

std::size_t wordsFor(std::size_t bytes) { return (bytes + sizeof(std::uint32_t) - 1) / sizeof(std::uint32_t); }

FolderEntries::BlockHead* allocateBlock(std::size_t words)
{
    const std::size_t bytes = words * sizeof(std::uint32_t);
    void* const at = bytes < largePage ? ::operator new(bytes) : BulkMemory::allocateSized(bytes, largePage);
    auto* const head = ::new (at) FolderEntries::BlockHead;
    head->refs.store(1, std::memory_order_relaxed);
    head->words = std::uint32_t(words);
    head->itemCapacity = 0;
    head->byteCapacity = 0;
    liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return head;
}

void releaseBlock(FolderEntries::BlockHead* head)
{
    if (head->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    const std::size_t bytes = std::size_t(head->words) * sizeof(std::uint32_t);
    head->~BlockHead();
    liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    if (bytes < largePage)
        ::operator delete(static_cast<void*>(head));
    else
        BulkMemory::releaseSized(head, bytes, largePage);
}

std::size_t fingerprintOf(FolderEntries::Table* t)
{
    const std::uint64_t low = std::atomic_ref<std::uint32_t>(t->fingerprint[0]).load(std::memory_order_relaxed);
    const std::uint64_t high = std::atomic_ref<std::uint32_t>(t->fingerprint[1]).load(std::memory_order_relaxed);
    return std::size_t(low | high << 32);
}

void setFingerprint(FolderEntries::Table* t, std::size_t value)
{
    std::atomic_ref<std::uint32_t>(t->fingerprint[0]).store(std::uint32_t(std::uint64_t(value)), std::memory_order_relaxed);
    std::atomic_ref<std::uint32_t>(t->fingerprint[1]).store(std::uint32_t(std::uint64_t(value) >> 32), std::memory_order_relaxed);
}

}  // namespace

void FolderEntries::release(const Table* t)
{
    if (t) releaseBlock(headOf(t));
}

FolderEntries::Table* FolderEntries::changing(Table*& d, std::size_t items, std::size_t bytes)
{
    const bool growable = d && d->growable();
    BlockHead* const head = d ? headOf(d) : nullptr;
    if (growable && head->refs.load(std::memory_order_acquire) == 1 && head->itemCapacity >= items && head->byteCapacity >= bytes)
        return d;
    const std::size_t itemCount = d ? d->itemCount() : 0, byteCount = d ? d->byteCount() : 0;
    const std::size_t itemRoom = growable ? head->itemCapacity : itemCount;
    const std::size_t byteRoom = growable ? head->byteCapacity : byteCount;
    // Room to grow where the table grows; exactly its size where it is only copied.
    const std::size_t itemCapacity = items > itemRoom ? std::max({items, 2 * itemRoom, std::size_t(8)})
                                                      : std::max(items, growable ? itemRoom : items);
    const std::size_t byteCapacity = bytes > byteRoom ? std::max({bytes, 2 * byteRoom, std::size_t(64)})
                                                      : std::max(bytes, growable ? byteRoom : bytes);
    if (itemCapacity > std::numeric_limits<std::uint32_t>::max() / sizeof(Item)
        || byteCapacity > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("folder table too large");
    BlockHead* const block = allocateBlock(headWords + tableWords + wordsFor(itemCapacity * sizeof(Item) + byteCapacity));
    block->itemCapacity = std::uint32_t(itemCapacity);
    block->byteCapacity = std::uint32_t(byteCapacity);
    auto* const t = ::new (reinterpret_cast<std::uint32_t*>(block) + headWords) Table;
    t->place(0, true);
    const std::size_t keptItems = std::min(itemCount, itemCapacity), keptBytes = std::min(byteCount, byteCapacity);
    t->setItemCount(std::uint32_t(keptItems));
    t->setByteCount(std::uint32_t(keptBytes));
    t->fingerprint[0] = 0;
    t->fingerprint[1] = 0;
    if (d) setFingerprint(t, fingerprintOf(d));
    if (keptItems > 0) std::memcpy(static_cast<void*>(recordsOf(t)), recordsOf(d), keptItems * sizeof(Item));
    if (keptBytes > 0) std::memcpy(bytesOf(t), bytesOf(d), keptBytes);
    release(d);
    d = t;
    return t;
}

// Copies copy every member and count one more holder of the table's piece.
FolderEntries::FolderEntries(const FolderEntries& other) noexcept
    : leads(other.leads), lengths(other.lengths), depth(other.depth), hasPronunciations(other.hasPronunciations),
      shortestFile(other.shortestFile), wordStarts(other.wordStarts), count(other.count), grams(other.grams),
      namePairs(other.namePairs), spokenPairs(other.spokenPairs), startPairs(other.startPairs)
{
    storage.d = other.storage.d;
    retain(storage.d);
}

FolderEntries::FolderEntries(FolderEntries&& other) noexcept
    : leads(other.leads), lengths(other.lengths), depth(other.depth), hasPronunciations(other.hasPronunciations),
      shortestFile(other.shortestFile), wordStarts(other.wordStarts), count(other.count), grams(other.grams),
      namePairs(other.namePairs), spokenPairs(other.spokenPairs), startPairs(other.startPairs)
{
    storage.d = std::exchange(other.storage.d, nullptr);
}

void FolderEntries::copyValues(const FolderEntries& other) noexcept
{
    leads = other.leads;
    lengths = other.lengths;
    depth = other.depth;
    hasPronunciations = other.hasPronunciations;
    shortestFile = other.shortestFile;
    wordStarts = other.wordStarts;
    count = other.count;
    grams = other.grams;
    namePairs = other.namePairs;
    spokenPairs = other.spokenPairs;
    startPairs = other.startPairs;
}

FolderEntries& FolderEntries::operator=(const FolderEntries& other) noexcept
{
    if (this == &other) return *this;
    retain(other.storage.d);
    release(storage.d);
    storage.d = other.storage.d;
    copyValues(other);
    return *this;
}

FolderEntries& FolderEntries::operator=(FolderEntries&& other) noexcept
{
    if (this == &other) return *this;
    release(storage.d);
    storage.d = std::exchange(other.storage.d, nullptr);
    copyValues(other);
    return *this;
}

// The copy and move operations above name every member: one added must be added there too.
static_assert(sizeof(FolderEntries) == 184, "copy a new member in the copy and move operations");

void FolderEntries::Records::append(const Item& item)
{
    const Item copy = item;  // it may lie in the records that grow
    Table* const t = changing(d, size() + 1, d ? d->byteCount() : 0);
    const std::uint32_t n = t->itemCount();
    recordsOf(t)[n] = copy;
    t->setItemCount(n + 1);
}

void FolderEntries::Records::resize(qsizetype n)
{
    const auto wanted = std::size_t(std::max<qsizetype>(n, 0));
    if (!d && wanted == 0) return;
    Table* const t = changing(d, wanted, d ? d->byteCount() : 0);
    for (std::size_t i = t->itemCount(); i < wanted; ++i) ::new (static_cast<void*>(recordsOf(t) + i)) Item;
    t->setItemCount(std::uint32_t(wanted));
}

void FolderEntries::Records::reserve(qsizetype n)
{
    if (n > capacity()) changing(d, std::size_t(n), d ? d->byteCount() : 0);
}

QList<FolderEntries::Item> FolderEntries::Records::mid(qsizetype pos, qsizetype length) const
{
    const qsizetype n = size();
    if (pos < 0 || pos > n) return {};
    const qsizetype end = length < 0 || length > n - pos ? n : pos + length;
    return QList<Item>(constData() + pos, constData() + end);
}

FolderEntries::Records& FolderEntries::Records::assign(const Item* from, qsizetype n)
{
    if (from == constData() && n == size()) return *this;
    const QList<Item> copy(from, from + n);  // it may lie in these records
    Table* const t = changing(d, std::size_t(n), d ? d->byteCount() : 0);
    if (n > 0) std::memcpy(static_cast<void*>(recordsOf(t)), copy.constData(), std::size_t(n) * sizeof(Item));
    t->setItemCount(std::uint32_t(n));
    return *this;
}

void FolderEntries::Bytes::append(QByteArrayView more)
{
    if (more.isEmpty()) return;
    const char* const start = constData();
    if (start && more.data() >= start && more.data() < start + size()) {
        const QByteArray copy = more.toByteArray();  // it lies in the bytes that grow
        append(QByteArrayView(copy));
        return;
    }
    Table* const t = changing(d, d ? d->itemCount() : 0, std::size_t(size() + more.size()));
    std::memcpy(bytesOf(t) + t->byteCount(), more.data(), std::size_t(more.size()));
    t->setByteCount(t->byteCount() + std::uint32_t(more.size()));
}

void FolderEntries::Bytes::resize(qsizetype n)
{
    const auto wanted = std::size_t(std::max<qsizetype>(n, 0));
    if (!d && wanted == 0) return;
    Table* const t = changing(d, d ? d->itemCount() : 0, wanted);
    if (wanted > t->byteCount()) std::memset(bytesOf(t) + t->byteCount(), 0, wanted - t->byteCount());
    t->setByteCount(std::uint32_t(wanted));
}

void FolderEntries::Bytes::reserve(qsizetype n)
{
    if (n > capacity()) changing(d, d ? d->itemCount() : 0, std::size_t(n));
}

FolderEntries::Bytes& FolderEntries::Bytes::assign(QByteArrayView from)
{
    if (from.data() == constData() && from.size() == size()) return *this;
    const QByteArray copy = from.toByteArray();  // it may lie in these bytes
    Table* const t = changing(d, d ? d->itemCount() : 0, std::size_t(copy.size()));
    if (!copy.isEmpty()) std::memcpy(bytesOf(t), copy.constData(), std::size_t(copy.size()));
    t->setByteCount(std::uint32_t(copy.size()));
    return *this;
}

FolderEntries::Fingerprint& FolderEntries::Fingerprint::operator=(std::size_t value)
{
    if (std::size_t(*this) == value) return *this;
    // Written where the copies read it: only a table that holds nothing yet gets a piece.
    setFingerprint(d ? d : changing(d, 0, 0), value);
    return *this;
}

// A shared block is less than 4 MB, so that the header of a piece after its first tells its counts
// and place in its small form (Table).
FolderEntries::Blocks::Blocks(std::size_t blockSize, std::size_t expected)
    : m_blockWords(std::clamp(wordsFor(blockSize), 4 * (headWords + tableWords), (std::size_t(1) << 20) - 1)),
      m_leftWords(expected > 0 ? wordsFor(expected) : std::numeric_limits<std::size_t>::max())
{
}

std::size_t FolderEntries::Blocks::live() { return liveBlocks.load(std::memory_order_relaxed); }

FolderEntries::BlockHead* FolderEntries::Blocks::allocate(std::size_t words) { return allocateBlock(words); }

char* FolderEntries::Blocks::place(BlockHead* block, std::size_t at, Storage& owner)
{
    auto* const t = ::new (reinterpret_cast<std::uint32_t*>(block) + headWords + at) Table;
    t->place(std::uint32_t(at), false);
    t->fingerprint[0] = 0;
    t->fingerprint[1] = 0;
    block->refs.fetch_add(1, std::memory_order_relaxed);
    release(owner.d);
    owner.d = t;
    return reinterpret_cast<char*>(recordsOf(t));
}

char* FolderEntries::Blocks::single(std::size_t size, Storage& owner)
{
    BlockHead* const block = allocate(headWords + tableWords + wordsFor(size));
    char* const at = place(block, 0, owner);
    releaseBlock(block);  // the table holds it alone
    return at;
}

char* FolderEntries::Blocks::take(std::size_t size, Storage& owner)
{
    const std::size_t words = tableWords + wordsFor(size);
    const std::size_t room = m_blockWords - headWords;
    if (words - tableWords > m_blockWords / 4) return single(size, owner);
    // The open block with the least room that holds the table; else a new one, in place of the
    // fullest open block once every place is taken.
    Open* best = nullptr;
    for (std::size_t i = 0; i < m_openCount; ++i) {
        Open& open = m_open[i];
        if (open.words - headWords - open.used >= words && (!best || open.used > best->used)) best = &open;
    }
    if (!best) {
        if (m_openCount < openBlocks) {
            best = &m_open[m_openCount++];
        } else {
            best = &m_open[0];
            for (Open& open : m_open)
                if (open.used > best->used) best = &open;
        }
        if (best->block) releaseBlock(best->block);
        // No larger than the pieces still expected, and room for this one.
        best->words = std::clamp(headWords + std::min(m_leftWords, room), headWords + words, m_blockWords);
        best->block = allocate(best->words);
        best->used = 0;
    }
    char* const at = place(best->block, best->used, owner);
    best->used += words;
    m_leftWords -= std::min(m_leftWords, words);
    return at;
}

void FolderEntries::Blocks::close()
{
    for (std::size_t i = 0; i < m_openCount; ++i) {
        if (m_open[i].block) releaseBlock(m_open[i].block);
        m_open[i] = Open{};
    }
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

void FolderEntries::copyPiece(char* start, Storage& owner) const
{
    const std::size_t recordBytes = std::size_t(items.size()) * sizeof(Item);
    if (!items.isEmpty()) std::memcpy(static_cast<void*>(start), items.constData(), recordBytes);
    if (!bytes.isEmpty()) std::memcpy(start + recordBytes, bytes.constData(), std::size_t(bytes.size()));
    owner.hold(items.size(), bytes.size());
    setFingerprint(owner.d, directoryFingerprint);
}

FolderEntries FolderEntries::takeExact()
{
    FolderEntries out;
    // The records, then the bytes, back to back in one piece: no spare room.
    const std::size_t total = pieceBytes();
    if (total > 0 || std::size_t(directoryFingerprint) != 0) {
        TakenTableBlocks& taken = takenTableBlocks();
        copyPiece(taken.scopes > 0 ? taken.blocks.take(total, out.storage) : Blocks::single(total, out.storage), out.storage);
    }
    out.count = count;
    out.namePairs = namePairs;
    out.hasPronunciations = hasPronunciations;
    out.depth = depth;
    clearKeepingCapacity();
    return out;
}

void FolderEntries::moveInto(Blocks& blocks)
{
    if (!storage.d) return;
    FolderEntries moved;
    copyPiece(blocks.take(pieceBytes(), moved.storage), moved.storage);
    // `moved` lets go of the piece held until now.
    std::swap(storage.d, moved.storage.d);
}

void FolderEntries::clearKeepingCapacity()
{
    if (storage.d && storage.d->growable() && storage.use_count() == 1) {
        storage.d->setItemCount(0);
        storage.d->setByteCount(0);
        setFingerprint(storage.d, 0);
    } else {
        release(storage.d);
        storage.d = nullptr;
    }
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
        if ((requiring & ~item.flags) != 0 || item.nameSize() != wanted.size()) continue;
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
