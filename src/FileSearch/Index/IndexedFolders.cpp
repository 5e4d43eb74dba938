#include "FileSearch/Index/IndexedFolders.h"

#include "Base/ParallelFor.h"
#include "Shared/Text.h"

#include <QByteArray>
#include <QStringView>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <map>
#include <mutex>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

IndexedFolders::IndexedFolders(const QHash<QString, FolderEntries>& folders, Summary summary)
    : m_directorySetID(QUuid::createUuid())
{
    merge(folders, summary);
}

IndexedFolders::IndexedFolders(const QHash<QString, FolderEntries>& folders, Summary summary, const PartitionCounts& counted)
    : m_directorySetID(QUuid::createUuid())
{
    mergeCounted(folders, summary, counted, Blocks::now);
}

namespace {

// The UTF-8 bytes of a unit that is not part of a surrogate pair (a lone surrogate as its own code
// point), written at `o`; where the writing ends.
unsigned char* putUnit(unsigned char* o, char16_t c)
{
    if (c < 0x80) {
        *o++ = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
        *o++ = static_cast<unsigned char>(0xC0 | (c >> 6));
        *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
        *o++ = static_cast<unsigned char>(0xE0 | (c >> 12));
        *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    return o;
}

}  // namespace

namespace {

// A block of keys: how many keys (and the filling Blocks) hold it, and its size.
struct KeyBlock {
    std::atomic<std::uint32_t> live;
    std::uint32_t size;
};
constexpr std::size_t keyBlockSize = std::size_t(64) << 10;
// Keys lie back to back, aligned for their header's words: the pointer to a prefix's block
// that follows the header is read and written bytewise.
constexpr std::size_t keyAlignment = alignof(std::uint32_t);
constexpr std::size_t keyBlockStart = (sizeof(KeyBlock) + keyAlignment - 1) / keyAlignment * keyAlignment;

// Every block of keys by where it begins: a key's block is found from the key when it goes.
struct KeyBlockRegistry {
    std::mutex mutex;
    std::map<std::uintptr_t, KeyBlock*> blocks;
};

KeyBlockRegistry& keyBlocks()
{
    static KeyBlockRegistry registry;
    return registry;
}

void letGo(KeyBlock* block) noexcept
{
    if (block->live.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    {
        KeyBlockRegistry& registry = keyBlocks();
        const std::lock_guard lock(registry.mutex);
        registry.blocks.erase(reinterpret_cast<std::uintptr_t>(block));
    }
    block->~KeyBlock();
    ::operator delete(static_cast<void*>(block));
}

}  // namespace

class IndexedFolders::Key::Blocks {
public:
    Blocks() = default;
    Blocks(const Blocks&) = delete;
    Blocks& operator=(const Blocks&) = delete;
    ~Blocks()
    {
        if (m_open) letGo(m_open);
    }

    // Room for `bytes` bytes of a key, aligned for its header, or null when the key is too large
    // for a block.
    void* take(std::size_t bytes)
    {
        bytes = (bytes + keyAlignment - 1) / keyAlignment * keyAlignment;
        if (bytes > keyBlockSize / 16) return nullptr;
        const std::lock_guard lock(m_mutex);
        if (!m_open || m_used + bytes > keyBlockSize) {
            if (m_open) letGo(m_open);
            void* const at = ::operator new(keyBlockSize);
            m_open = ::new (at) KeyBlock{{1}, std::uint32_t(keyBlockSize)};
            m_used = keyBlockStart;
            KeyBlockRegistry& registry = keyBlocks();
            const std::lock_guard registered(registry.mutex);
            registry.blocks.emplace(reinterpret_cast<std::uintptr_t>(m_open), m_open);
        }
        m_open->live.fetch_add(1, std::memory_order_relaxed);
        char* const at = reinterpret_cast<char*>(m_open) + m_used;
        m_used += bytes;
        return at;
    }

private:
    std::mutex m_mutex;
    KeyBlock* m_open = nullptr;
    std::size_t m_used = 0;
};

std::size_t IndexedFolders::Key::blocksHeld()
{
    KeyBlockRegistry& registry = keyBlocks();
    const std::lock_guard lock(registry.mutex);
    return registry.blocks.size();
}

IndexedFolders::Key::Data* IndexedFolders::Key::allocate(std::size_t bytes, std::uint32_t size, Blocks* blocks)
{
    void* at = blocks ? blocks->take(bytes) : nullptr;
    if (at) {
        size |= Data::blockBit;
    } else {
        at = std::malloc(bytes);
        Q_CHECK_PTR(at);
    }
    return new (at) Data{{1}, size};
}

void IndexedFolders::Key::free(Data* d) noexcept
{
    if (!(d->size & Data::blockBit)) {
        std::free(d);
        return;
    }
    KeyBlock* block = nullptr;
    {
        KeyBlockRegistry& registry = keyBlocks();
        const std::lock_guard lock(registry.mutex);
        auto it = registry.blocks.upper_bound(reinterpret_cast<std::uintptr_t>(d));
        Q_ASSERT(it != registry.blocks.begin());
        block = std::prev(it)->second;
    }
    d->~Data();
    letGo(block);
}

IndexedFolders::Key::Key(qsizetype length, Blocks* blocks)
{
    if (length == 0) return;
    if (std::uint64_t(length) >= Data::blockBit) qBadAlloc();
    m_d = allocate(sizeof(Data) + size_t(length), std::uint32_t(length), blocks);
}

IndexedFolders::Key IndexedFolders::Key::after(const Key& prefix, QByteArrayView bytes) { return after(prefix, bytes, nullptr); }

IndexedFolders::Key IndexedFolders::Key::after(const Key& prefix, QByteArrayView bytes, Blocks* blocks)
{
    Q_ASSERT(prefix.isWhole());
    if (std::uint64_t(bytes.size()) >= Data::blockBit) qBadAlloc();
    const auto own = std::size_t(bytes.size() - prefix.size());
    Key key;
    key.m_d = allocate(sizeof(Data) + sizeof(Data*) + own, std::uint32_t(bytes.size()) | Data::prefixBit, blocks);
    prefix.m_d->ref.fetch_add(1, std::memory_order_relaxed);
    std::memcpy(static_cast<void*>(key.m_d + 1), static_cast<const void*>(&prefix.m_d), sizeof(Data*));
    std::memcpy(key.m_d->bytes(), bytes.data() + prefix.size(), own);
    return key;
}

void IndexedFolders::Key::releaseLast(Data* d) noexcept
{
    Data* const prefix = d->hasPrefix() ? d->prefix() : nullptr;
    free(d);
    if (prefix && prefix->ref.fetch_sub(1, std::memory_order_acq_rel) == 1) free(prefix);  // a whole key
}

QByteArrayView IndexedFolders::Key::writeOut(QByteArray& room) const
{
    const Data* const prefix = m_d->prefix();
    room.resize(qsizetype(m_d->length()));
    char* const out = room.data();
    std::memcpy(out, prefix->bytes(), prefix->length());
    std::memcpy(out + prefix->length(), m_d->bytes(), m_d->length() - prefix->length());
    return QByteArrayView(room.constData(), room.size());
}

bool IndexedFolders::Key::equals(QByteArrayView bytes) const noexcept
{
    if (size() != bytes.size()) return false;
    if (!m_d) return true;
    if (!m_d->hasPrefix()) return std::memcmp(bytes.data(), m_d->bytes(), m_d->length()) == 0;
    const Data* const prefix = m_d->prefix();
    return std::memcmp(bytes.data() + prefix->length(), m_d->bytes(), m_d->length() - prefix->length()) == 0
           && std::memcmp(bytes.data(), prefix->bytes(), prefix->length()) == 0;
}

std::size_t IndexedFolders::Key::blockBytes() const noexcept
{
    if (!m_d) return 0;
    if (!m_d->hasPrefix()) return sizeof(Data) + m_d->length();
    return sizeof(Data) + sizeof(Data*) + m_d->length() - m_d->prefix()->length();
}

bool IndexedFolders::Key::equalPieces(const Key& a, const Key& b) noexcept
{
    if (b.isWhole()) return a.equals(QByteArrayView(b.m_d->bytes(), b.size()));
    if (a.isWhole()) return b.equals(QByteArrayView(a.m_d->bytes(), a.size()));
    thread_local QByteArray room;
    return a.equals(b.bytes(room));
}

size_t IndexedFolders::Key::hashPieces(const Key& key, size_t seed) noexcept
{
    thread_local QByteArray room;
    return qHash(key.bytes(room), seed);
}

template <typename Target>
Target IndexedFolders::encodePath(const QString& path)
{
    const char16_t* u = reinterpret_cast<const char16_t*>(path.utf16());
    const qsizetype n = path.size();
    if (QtPrivate::isAscii(QStringView(path))) {
        Target key(n);
        char* o = key.data();
        qsizetype i = 0;
#if defined(__SSE2__)
        for (; i + 16 <= n; i += 16) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i + 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_packus_epi16(low, high));
        }
#endif
        for (; i < n; ++i) o[i] = char(u[i]);
        return key;
    }
    // Other paths are measured first, so that the key takes no more room than its bytes: eight
    // units at a time until a surrogate turns up, whose bytes depend on its neighbour.
    qsizetype length = n;
    qsizetype i = 0;
    bool surrogates = false;
#if defined(__SSE2__)
    {
        // Unsigned 16-bit comparisons as signed ones with the top bit flipped; a lane counts up
        // to two per block, and is emptied before it could overflow.
        const __m128i flip = _mm_set1_epi16(short(0x8000));
        __m128i lanes = _mm_setzero_si128();
        int blocks = 0;
        auto empty = [&] {
            alignas(16) std::int16_t sums[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(sums), lanes);
            for (const std::int16_t v : sums) length += v;
            lanes = _mm_setzero_si128();
            blocks = 0;
        };
        for (; i + 8 <= n; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
            if (_mm_movemask_epi8(
                    _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(0xF800))), _mm_set1_epi16(short(0xD800))))) {
                surrogates = true;
                break;
            }
            const __m128i s = _mm_xor_si128(v, flip);
            lanes = _mm_sub_epi16(lanes, _mm_cmpgt_epi16(s, _mm_set1_epi16(short(0x7F ^ 0x8000))));
            lanes = _mm_sub_epi16(lanes, _mm_cmpgt_epi16(s, _mm_set1_epi16(short(0x7FF ^ 0x8000))));
            if (++blocks == 8192) empty();
        }
        empty();
    }
#endif
    for (; i < n && !surrogates; ++i) {
        const char16_t c = u[i];
        if (c >= 0xD800 && c < 0xE000) surrogates = true;
        length += (c >= 0x80) + (c >= 0x800);
    }
    if (surrogates) return encodePathWithSurrogates<Target>(path);

    Target key(length);
    auto* o = reinterpret_cast<unsigned char*>(key.data());
    i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
        if (_mm_movemask_epi8(
                _mm_cmpgt_epi16(_mm_xor_si128(v, _mm_set1_epi16(short(0x8000))), _mm_set1_epi16(short(0x7F ^ 0x8000))))
            == 0) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(v, v));
            o += 8;
            continue;
        }
        for (qsizetype k = i; k < i + 8; ++k) o = putUnit(o, u[k]);
    }
#endif
    for (; i < n; ++i) o = putUnit(o, u[i]);
    return key;
}

// encodePath() of a path that holds surrogates: a pair is one character of four bytes, a lone one
// keeps its own three.
template <typename Target>
Target IndexedFolders::encodePathWithSurrogates(const QString& path)
{
    const char16_t* u = reinterpret_cast<const char16_t*>(path.utf16());
    const qsizetype n = path.size();
    auto isHigh = [](char16_t c) { return c >= 0xD800 && c < 0xDC00; };
    auto isLow = [](char16_t c) { return c >= 0xDC00 && c < 0xE000; };
    qsizetype length = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        if (c < 0x80) {
            length += 1;
        } else if (c < 0x800) {
            length += 2;
        } else if (isHigh(c) && i + 1 < n && isLow(u[i + 1])) {
            length += 4;
            ++i;
        } else {
            length += 3;
        }
    }
    Target key(length);
    auto* o = reinterpret_cast<unsigned char*>(key.data());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        if (isHigh(c) && i + 1 < n && isLow(u[i + 1])) {
            const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(u[++i]) - 0xDC00);
            *o++ = static_cast<unsigned char>(0xF0 | (cp >> 18));
            *o++ = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        } else {
            o = putUnit(o, c);
        }
    }
    return key;
}

IndexedFolders::Key IndexedFolders::keyOf(const QString& path) { return encodePath<Key>(path); }

IndexedFolders::PathBytes::PathBytes(qsizetype length)
{
    thread_local QByteArray room;
    room.resize(length);
    m_data = room.data();
    m_size = length;
}

QString IndexedFolders::pathOf(QByteArrayView key)
{
    const auto* b = reinterpret_cast<const unsigned char*>(key.data());
    const qsizetype n = key.size();
    // A character's first byte gives one unit, two when it begins four bytes; the bytes that
    // continue a character give none.
    qsizetype units = n;
    qsizetype i = 0;
#if defined(__SSE2__)
    __m128i sums = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        // As signed bytes: 0x80..0xBF continue a character, 0xF0..0xFF begin four bytes.
        const __m128i continuing = _mm_cmplt_epi8(v, _mm_set1_epi8(-64));
        const __m128i fourByte = _mm_cmpgt_epi8(v, _mm_set1_epi8(-17));
        const __m128i negative = _mm_cmplt_epi8(v, _mm_setzero_si128());
        const __m128i ones = _mm_set1_epi8(1);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(_mm_and_si128(fourByte, negative), ones), _mm_setzero_si128()));
        sums = _mm_sub_epi64(sums, _mm_sad_epu8(_mm_and_si128(continuing, ones), _mm_setzero_si128()));
    }
    units += qsizetype(_mm_cvtsi128_si64(sums)) + qsizetype(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
    for (; i < n; ++i) units += -qsizetype((b[i] & 0xC0) == 0x80) + qsizetype(b[i] >= 0xF0);

    QString path(units, Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(path.data());
    char16_t* const end = begin + units;
    char16_t* o = begin;
    i = 0;
    while (i < n) {
#if defined(__SSE2__)
        // A run of ASCII: sixteen bytes widened at once, of which the ones before the first
        // other byte are kept.
        if (i + 16 <= n && o + 16 <= end) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            const unsigned other = unsigned(_mm_movemask_epi8(v));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
            const int ascii = other ? __builtin_ctz(other) : 16;
            i += ascii;
            o += ascii;
            if (ascii == 16) continue;
        }
#endif
        // Keys are made by keyOf(); a sequence that is cut short or out of place (never there)
        // is left out.
        const unsigned c = b[i];
        if (c < 0x80) {
            *o++ = char16_t(c);
            i += 1;
        } else if (c < 0xC0) {
            i += 1;
        } else if (c < 0xE0) {
            if (i + 1 >= n) break;
            *o++ = char16_t(((c & 0x1F) << 6) | (b[i + 1] & 0x3F));
            i += 2;
        } else if (c < 0xF0) {
            if (i + 2 >= n) break;
            *o++ = char16_t(((c & 0x0F) << 12) | ((b[i + 1] & 0x3F) << 6) | (b[i + 2] & 0x3F));
            i += 3;
        } else {
            if (i + 3 >= n) break;
            const char32_t cp = ((char32_t(c & 0x07) << 18) | (char32_t(b[i + 1] & 0x3F) << 12) | (char32_t(b[i + 2] & 0x3F) << 6)
                                 | char32_t(b[i + 3] & 0x3F))
                                - 0x10000;
            *o++ = char16_t(0xD800 + ((cp >> 10) & 0x3FF));
            *o++ = char16_t(0xDC00 + (cp & 0x3FF));
            i += 4;
        }
    }
    if (o != end) path.truncate(o - begin);
    return path;
}

int IndexedFolders::partitionOfKey(const Key& key)
{
    // A fixed seed: the same path always lands in the same partition, and a copy's partitions
    // match its original's.
    return int(Partition::hashOf(key) & (partitionCount - 1));
}

namespace {

// Room for the folders of one run of a partition's array, none of them built yet.
template <typename Folder>
Folder* allocateChunk(qsizetype folders)
{
    return static_cast<Folder*>(
        ::operator new(sizeof(Folder) * size_t(folders), std::align_val_t(alignof(Folder) > 64 ? alignof(Folder) : 64)));
}

template <typename Folder>
void freeChunk(Folder* chunk)
{
    ::operator delete(static_cast<void*>(chunk), std::align_val_t(alignof(Folder) > 64 ? alignof(Folder) : 64));
}

// The slot where a hash's probe starts: the bits above those that chose the partition.
size_t firstSlot(size_t hash, size_t slotCount) { return (hash >> 4) & (slotCount - 1); }

}  // namespace

// A folder's table begins a cache line: a chunk begins one, and a folder takes three.
static_assert(sizeof(FolderEntries) + sizeof(IndexedFolders::Key) == 192);

// A copy's last run has room for the folders it holds alone: a copy is made to be changed, or
// to be kept as it is.
IndexedFolders::Partition::Data::Data(const Data& other) : levelEnds(other.levelEnds), slots(other.slots)
{
    const size_t runs = size_t((other.size + chunkSize - 1) / chunkSize);
    chunks.reserve(runs);
    for (size_t c = 0; c < runs; ++c) {
        const qsizetype held = std::min(chunkSize, other.size - qsizetype(c) * chunkSize);
        chunks.push_back(allocateChunk<Folder>(c + 1 < runs ? chunkSize : held));
        if (c + 1 == runs) lastRoom = held;
    }
    for (; size < other.size; ++size) new (&at(size)) Folder(other.at(size));
}

void IndexedFolders::Partition::Data::resizeLast(qsizetype folders)
{
    const qsizetype first = qsizetype(chunks.size() - 1) * chunkSize;
    Q_ASSERT(!chunks.empty() && folders >= size - first && folders <= chunkSize);
    if (folders == lastRoom) return;
    Folder* const from = chunks.back();
    Folder* const to = allocateChunk<Folder>(folders);
    for (qsizetype i = 0; i < size - first; ++i) {
        new (&to[i]) Folder(std::move(from[i]));
        from[i].~Folder();
    }
    freeChunk(from);
    chunks.back() = to;
    lastRoom = folders;
}

IndexedFolders::Partition::Data::~Data()
{
    for (qsizetype i = 0; i < size; ++i) at(i).~Folder();
    for (Folder* chunk : chunks) freeChunk(chunk);
}

size_t IndexedFolders::Partition::Data::slotOf(const Key& key, size_t hash) const
{
    const size_t mask = slots.size() - 1;
    for (size_t s = firstSlot(hash, slots.size());; s = (s + 1) & mask) {
        const std::uint32_t index = slots[s];
        if (index == emptySlot || at(qsizetype(index)).key == key) return s;
    }
}

size_t IndexedFolders::Partition::Data::slotOf(QByteArrayView bytes, size_t hash) const
{
    const size_t mask = slots.size() - 1;
    for (size_t s = firstSlot(hash, slots.size());; s = (s + 1) & mask) {
        const std::uint32_t index = slots[s];
        if (index == emptySlot || at(qsizetype(index)).key.equals(bytes)) return s;
    }
}

void IndexedFolders::Partition::Data::rehash(size_t count)
{
    slots.reset(count);
    for (qsizetype i = 0; i < size; ++i) {
        const size_t mask = count - 1;
        size_t s = firstSlot(hashOf(at(i).key), count);
        while (slots[s] != emptySlot) s = (s + 1) & mask;
        slots.set(s, std::uint32_t(i));
    }
}

IndexedFolders::Partition::Data& IndexedFolders::Partition::changing()
{
    if (!m_d)
        m_d = std::make_shared<Data>();
    else if (m_d.use_count() > 1)
        m_d = std::make_shared<Data>(*m_d);
    return *m_d;
}

void IndexedFolders::Partition::detach() { changing(); }

void IndexedFolders::Partition::shrinkToFit()
{
    if (!m_d || m_d->chunks.empty()) return;
    const qsizetype held = m_d->size - qsizetype(m_d->chunks.size() - 1) * chunkSize;
    if (held == m_d->lastRoom) return;
    // A copy's last run fits already.
    if (m_d.use_count() > 1)
        m_d = std::make_shared<Data>(*m_d);
    else
        m_d->resizeLast(held);
}

FolderEntries& IndexedFolders::Partition::changingEntries(qsizetype index) { return changing().at(index).entries; }

void IndexedFolders::Partition::summarizeTables()
{
    if (!m_d) return;
    qsizetype i = 0;
    while (i < m_d->size && m_d->at(i).entries.summarized()) ++i;
    if (i == m_d->size) return;
    Data& d = changing();
    for (; i < d.size; ++i)
        if (FolderEntries& entries = d.at(i).entries; !entries.summarized()) entries.summarize();
}

const IndexedFolders::Key* IndexedFolders::Partition::storedKey(QByteArrayView bytes, size_t hash) const
{
    if (!m_d || m_d->size == 0) return nullptr;
    const std::uint32_t index = m_d->slots[m_d->slotOf(bytes, hash)];
    return index == emptySlot ? nullptr : &m_d->at(qsizetype(index)).key;
}

IndexedFolders::Key IndexedFolders::keyForNew(QByteArrayView bytes, qsizetype subfolders) const
{
    auto whole = [&] {
        Key key(bytes.size(), m_keysIn);
        if (!bytes.isEmpty()) std::memcpy(key.data(), bytes.data(), size_t(bytes.size()));
        return key;
    };
    const qsizetype slash = bytes.lastIndexOf('/');
    const qsizetype parentLength = slash == 0 ? 1 : slash;
    if (slash < 0 || parentLength >= bytes.size()) return whole();
    const QByteArrayView parent = bytes.first(parentLength);
    const size_t parentHash = qHash(parent, 0);
    const Key* stored = m_partitions[parentHash & (partitionCount - 1)].storedKey(parent, parentHash);
    if (!stored) return whole();
    // A key refers to a whole key only, so that its bytes are written out from two pieces: its
    // parent's, or the one its parent refers to while what it keeps of its own stays short. A key
    // that would keep more is whole, and its descendants refer to it in turn. So is one whose
    // subfolders would repeat what it keeps of its own more often than it takes to hold the bytes
    // in front of them once more: a whole key costs the bytes of the key it would refer to, and
    // spares each folder below that refers to it the bytes it would keep.
    if (stored->isWhole()) return Key::after(*stored, bytes, m_keysIn);
    Key anchor;
    anchor.m_d = stored->m_d->prefix();
    anchor.m_d->ref.fetch_add(1, std::memory_order_relaxed);
    const qsizetype own = bytes.size() - anchor.size();
    if (own <= Key::mostOwnBytes && subfolders * own <= anchor.size()) return Key::after(anchor, bytes, m_keysIn);
    return whole();
}

const FolderEntries* IndexedFolders::Partition::find(const Key& key, size_t hash) const
{
    if (!m_d || m_d->size == 0) return nullptr;
    const std::uint32_t index = m_d->slots[m_d->slotOf(key, hash)];
    return index == emptySlot ? nullptr : &m_d->at(qsizetype(index)).entries;
}

void IndexedFolders::Partition::Data::move(qsizetype from, qsizetype to, bool built)
{
    Folder& source = at(from);
    const size_t mask = slots.size() - 1;
    size_t s = firstSlot(hashOf(source.key), slots.size());
    while (slots[s] != std::uint32_t(from)) s = (s + 1) & mask;
    slots.set(s, std::uint32_t(to));
    if (built)
        at(to) = std::move(source);
    else
        new (&at(to)) Folder(std::move(source));
}

void IndexedFolders::Partition::insert(const Key& key, size_t hash, FolderEntries entries, std::vector<qsizetype>* placed)
{
    Data& d = changing();
    if (!d.slots.empty()) {
        const std::uint32_t index = d.slots[d.slotOf(key, hash)];
        if (index != emptySlot) {
            d.at(qsizetype(index)).entries = std::move(entries);
            if (placed) placed->push_back(qsizetype(index));
            return;
        }
    }
    // At most half the slots are taken, so that a probe ends soon.
    if (size_t(d.size + 1) * 2 > d.slots.size()) d.rehash(std::max<size_t>(16, d.slots.size() * 2));
    if (d.size == d.room()) {
        if (!d.chunks.empty() && d.lastRoom < chunkSize) {
            d.resizeLast(chunkSize);
        } else {
            d.chunks.push_back(allocateChunk<Folder>(chunkSize));
            d.lastRoom = chunkSize;
        }
    }
    // The place at the end moves down to the end of the folder's level: each deeper level gives
    // its first folder to the place after its last.
    const int level = levelOf(entries);
    qsizetype hole = d.size;
    bool built = false;
    for (int l = levelCount - 1; l > level; --l) {
        const qsizetype start = qsizetype(d.levelEnds[size_t(l - 1)]);
        if (start != hole) {
            d.move(start, hole, built);
            if (placed) placed->push_back(hole);
            built = true;
            hole = start;
        }
        ++d.levelEnds[size_t(l)];
    }
    if (built)
        d.at(hole) = Folder{std::move(entries), key};
    else
        new (&d.at(hole)) Folder{std::move(entries), key};
    ++d.levelEnds[size_t(level)];
    d.slots.set(d.slotOf(key, hash), std::uint32_t(hole));
    ++d.size;
    if (placed) placed->push_back(hole);
}

void IndexedFolders::Partition::remove(const Key& key, size_t hash, std::vector<qsizetype>* placed)
{
    const FolderEntries* stored = find(key, hash);
    if (!stored) return;
    const int level = levelOf(*stored);
    Data& d = changing();
    const size_t mask = d.slots.size() - 1;
    size_t emptied = d.slotOf(key, hash);
    qsizetype hole = qsizetype(d.slots[emptied]);
    // The slots after the emptied one move back into it where their probe began at or before it,
    // so that every probe still finds its folder (linear probing without markers).
    d.slots.set(emptied, emptySlot);
    for (size_t s = (emptied + 1) & mask; d.slots[s] != emptySlot; s = (s + 1) & mask) {
        const size_t home = firstSlot(hashOf(d.at(qsizetype(d.slots[s])).key), d.slots.size());
        if (((s - home) & mask) >= ((s - emptied) & mask)) {
            d.slots.set(emptied, d.slots[s]);
            d.slots.set(s, emptySlot);
            emptied = s;
        }
    }
    // The last folder of the level fills the place, the last of the next level the place that
    // leaves, and so on: the place left at the end goes.
    for (int l = level; l < levelCount; ++l) {
        const qsizetype last = qsizetype(--d.levelEnds[size_t(l)]);
        if (last != hole) {
            d.move(last, hole, true);
            if (placed) placed->push_back(hole);
            hole = last;
        }
    }
    d.at(hole).~Folder();
    d.size = hole;
    if (d.size <= (qsizetype(d.chunks.size()) - 1) * chunkSize) {
        freeChunk(d.chunks.back());
        d.chunks.pop_back();
        d.lastRoom = chunkSize;  // only the last run may have less
    }
}

std::optional<FolderEntries> IndexedFolders::operator[](const QString& path) const
{
    if (const FolderEntries* entries = find(path)) return *entries;
    return std::nullopt;
}

const FolderEntries* IndexedFolders::find(const QString& path) const
{
    const Key key = keyOf(path);
    const size_t hash = Partition::hashOf(key);
    return m_partitions[hash & (partitionCount - 1)].find(key, hash);
}

void IndexedFolders::set(const QString& path, std::optional<FolderEntries> entries, Summary summary, Blocks blocks)
{
    store(path, std::move(entries), summary, false, blocks == Blocks::later);
}

namespace {

// The folders a table lists whose own tables are read too.
qsizetype subfoldersOf(const FolderEntries& entries)
{
    qsizetype n = 0;
    for (const FolderEntries::Item& item : entries.items)
        n += (item.flags & (FolderEntries::scanned | FolderEntries::alias)) == FolderEntries::scanned;
    return n;
}

}  // namespace

void IndexedFolders::store(const QString& path, std::optional<FolderEntries> entries, Summary summary, bool counted,
                           bool blocksLater)
{
    // The path is looked up by its bytes: only a new folder gets a key, made once, that refers to
    // its parent's.
    const QByteArrayView bytes = encodePath<PathBytes>(path).view();
    const size_t hash = qHash(bytes, 0);
    const auto k = size_t(hash & (partitionCount - 1));
    Partition& p = m_partitions[k];
    const Key* storedKey = p.storedKey(bytes, hash);
    if (!entries && !storedKey) return;
    const Key key = storedKey ? *storedKey : keyForNew(bytes, entries ? subfoldersOf(*entries) : 0);
    const FolderEntries* previous = storedKey ? p.find(key, hash) : nullptr;
    std::vector<qsizetype> placed;
    const bool hadPath = previous != nullptr;
    const qsizetype previousCount = previous ? previous->count : 0;
    if (!entries && !hadPath) return;
    const qsizetype newCount = entries ? entries->count : 0;
    std::shared_ptr<NameTripleCounts>& counts = m_tripleCounts[k];
    if (counts) {
        // Copies share the counts until a change.
        if (counts.use_count() > 1) counts = std::make_shared<NameTripleCounts>(*counts);
        if (hadPath) countTriples(*counts, key, *previous, -1);
    }
    if (entries) {
        // A search reads the depth of every folder and a summary of its names: both are kept with
        // the table, not worked out again.
        entries->depth = FolderEntries::depthOf(path);
        if (summary == Summary::compute || (summary == Summary::kept && !entries->summarized()))
            entries->summarize();
        else if (!entries->summarized())
            m_summariesLater[k] = true;
        if (counts && !counted) countTriples(*counts, key, *entries, 1);
        p.insert(key, hash, std::move(*entries), &placed);
    } else {
        p.remove(key, hash, &placed);
    }
    updateBlocks(k, placed, blocksLater);
    if (hadPath != entries.has_value()) ++m_pathRevisions[k];
    m_fileCount += qint64(newCount) - qint64(previousCount);
    m_partitionFiles[k] += qint64(newCount) - qint64(previousCount);
    if (!counts && !counted && !m_countsLater[k] && m_partitionFiles[k] >= tripleCountsFrom) {
        counts = std::make_shared<NameTripleCounts>();
        for (qsizetype i = 0; i < p.size(); ++i) countTriples(*counts, p.key(i), p.entries(i), 1);
    }
}

namespace {

void lowerPathOf(const IndexedFolders::Key& key, QByteArray& lower);

// Every lower-case form and pinyin form of a table's names.
template <class Form, class Spoken>
void forEachNameForm(const FolderEntries& entries, Form&& addForm, Spoken&& addPinyin)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(entries.bytes.constData());
    for (const FolderEntries::Item& item : entries.items) {
        addForm(std::span<const std::uint8_t>(data + item.lowerStart(), item.lowerLength));
        if (item.hasPinyin()) {
            const QByteArrayView y = entries.pinyin(item);
            addPinyin(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(y.data()), std::size_t(y.size())));
        }
    }
}

// Every lower-case form and pinyin form of a table, and its lower-case path: what a partition's
// triple counts hold for it.
// `addPath`, when given, takes the path as well.
template <class Form, class Spoken, class Path = std::nullptr_t>
void forEachCountedForm(const IndexedFolders::Key& key, const FolderEntries& entries, Form&& addForm, Spoken&& addPinyin,
                        Path&& addPath = nullptr)
{
    forEachNameForm(entries, addForm, addPinyin);
    // One buffer per thread: its room is kept from one folder to the next.
    thread_local QByteArray lower;
    lowerPathOf(key, lower);
    const std::span<const std::uint8_t> path(reinterpret_cast<const std::uint8_t*>(lower.constData()), std::size_t(lower.size()));
    if constexpr (std::is_same_v<std::decay_t<Path>, std::nullptr_t>)
        addForm(path);
    else
        addPath(path);
}

// One piece of a key's bytes lowered into `o` as lowerPathOf lowers them, while it holds only ASCII
// and the common ideographs: false at the first other character.
bool lowerPiece(QByteArrayView piece, char* o)
{
    const auto* b = reinterpret_cast<const unsigned char*>(piece.data());
    const qsizetype size = piece.size();
    for (qsizetype i = 0; i < size;) {
#if defined(__SSE2__)
        // Sixteen bytes of ASCII at once, their capitals moved by 0x20.
        if (i + 16 <= size) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            if (_mm_movemask_epi8(v) == 0) {
                const __m128i capital = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)),
                                                      _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_add_epi8(v, _mm_and_si128(capital, _mm_set1_epi8(0x20))));
                i += 16;
                continue;
            }
        }
#endif
        const unsigned char c = b[i];
        if (c < 0x80) {
            o[i++] = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            continue;
        }
        if ((c & 0xF0) == 0xE0 && i + 2 < size && (b[i + 1] & 0xC0) == 0x80 && (b[i + 2] & 0xC0) == 0x80) {
            const char16_t u = char16_t(((c & 0x0F) << 12) | ((b[i + 1] & 0x3F) << 6) | (b[i + 2] & 0x3F));
            if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF)) {
                for (int k = 0; k < 3; ++k, ++i) o[i] = char(b[i]);
                continue;
            }
        }
        return false;
    }
    return true;
}

// The path as a search compares its words and its components with folder names: composed and
// lower-cased, which leaves the bytes of ASCII and of the common ideographs alone but for the
// ASCII letters; with a slash after the last component, so that every component lies between two.
// Written into `lower`, whose room a caller keeps from one path to the next. The key's two pieces
// are lowered where they lie, without writing the path out first.
void lowerPathOf(const IndexedFolders::Key& key, QByteArray& lower)
{
    const QByteArrayView front = key.prefixBytes(), own = key.ownBytes();
    lower.resize(front.size() + own.size() + 1);
    char* const o = lower.data();
    if (lowerPiece(front, o) && lowerPiece(own, o + front.size())) {
        o[front.size() + own.size()] = '/';
        return;
    }
    thread_local QByteArray room;
    lower = Text::lowercased(Text::nfc(IndexedFolders::pathOf(key.bytes(room)))).toUtf8();
    lower += '/';
}

}  // namespace

void IndexedFolders::countTriples(NameTripleCounts& counts, const Key& key, const FolderEntries& entries, int sign)
{
    forEachCountedForm(
        key, entries, [&](std::span<const std::uint8_t> form) { counts.addForm(form, sign); },
        [&](std::span<const std::uint8_t> packed) { counts.addPinyin(packed, sign); });
}

void IndexedFolders::stageTriples(NameTripleCounts::Staged& staged, const Key& key, const FolderEntries& entries)
{
    forEachCountedForm(
        key, entries, [&](std::span<const std::uint8_t> form) { staged.addForm(form); },
        [&](std::span<const std::uint8_t> packed) { staged.addPinyin(packed); });
}

namespace {

// stageBlock without the path.
void stageBlockNames(NameTripleCounts::Staged& staged, const FolderEntries& entries)
{
    forEachNameForm(
        entries,
        [&](std::span<const std::uint8_t> form) {
            staged.addForm(form);
            staged.addDigitQuads(form);
        },
        [&](std::span<const std::uint8_t> packed) {
            staged.addPinyin(packed);
            staged.addPinyinDigitQuads(packed);
        });
}

}  // namespace

void IndexedFolders::stageBlock(NameTripleCounts::Staged& staged, const Key& key, const FolderEntries& entries)
{
    stageBlockNames(staged, entries);
    thread_local QByteArray lower;
    lowerPathOf(key, lower);
    staged.addPath(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(lower.constData()), std::size_t(lower.size())));
}

namespace {

struct ByLength {
    const QString* key;
    const FolderEntries* value;
};

// The folders of a merge, shorter paths first: a parent is stored before its children, whose keys
// refer to its key.
std::vector<ByLength> byLength(const QHash<QString, FolderEntries>& folders)
{
    std::vector<ByLength> sorted;
    sorted.reserve(size_t(folders.size()));
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) sorted.push_back({&it.key(), &it.value()});
    std::sort(sorted.begin(), sorted.end(), [](const ByLength& a, const ByLength& b) { return a.key->size() < b.key->size(); });
    return sorted;
}

}  // namespace

// While one lives, the keys that the index makes lie in its key blocks.
struct IndexedFolders::MergingKeys {
    explicit MergingKeys(IndexedFolders& folders) : m_folders(folders), m_before(folders.m_keysIn)
    {
        if (!folders.m_keyBlocks) folders.m_keyBlocks = std::make_shared<Key::Blocks>();
        folders.m_keysIn = folders.m_keyBlocks.get();
    }
    ~MergingKeys() { m_folders.m_keysIn = m_before; }
    MergingKeys(const MergingKeys&) = delete;
    MergingKeys& operator=(const MergingKeys&) = delete;
    IndexedFolders& m_folders;
    Key::Blocks* m_before;
};

void IndexedFolders::merge(const QHash<QString, FolderEntries>& folders, Summary summary)
{
    const MergingKeys keys(*this);
    // A few folders add their bits to their blocks; many leave the blocks to be built once.
    const bool many = folders.size() >= blockFolders;
    for (const ByLength& it : byLength(folders)) store(*it.key, *it.value, summary, false, many);
    if (many) buildBlockGrams();
}

void IndexedFolders::merge(const QHash<QString, FolderEntries>& folders, Summary summary, const PartitionCounts& counted,
                           Blocks blocks)
{
    mergeCounted(folders, summary, counted, blocks);
}

void IndexedFolders::mergeCounted(const QHash<QString, FolderEntries>& folders, Summary summary, const PartitionCounts& counted,
                                  Blocks blocks)
{
    const MergingKeys keys(*this);
    // Every partition keeps counts from now on, whatever it holds: `counted` may count tables that
    // a later merge stores (a scan reads ahead of the tables it hands over), and counts dropped here
    // would be missing then. Tables stored before without counts are counted once, here.
    for (size_t k = 0; k < size_t(partitionCount); ++k) {
        std::shared_ptr<NameTripleCounts>& counts = m_tripleCounts[k];
        if (counts) {
            if (counts.use_count() > 1) counts = std::make_shared<NameTripleCounts>(*counts);
            counts->add(counted[k]);
            continue;
        }
        counts = std::make_shared<NameTripleCounts>(counted[k]);
        m_countsLater[k] = false;
        const Partition& p = m_partitions[k];
        for (qsizetype i = 0; i < p.size(); ++i) countTriples(*counts, p.key(i), p.entries(i), 1);
    }
    const bool later = blocks == Blocks::later || folders.size() >= blockFolders;
    for (const ByLength& it : byLength(folders)) store(*it.key, *it.value, summary, true, later);
    if (later && blocks == Blocks::now) buildBlockGrams();
}

void IndexedFolders::mergeCountingLater(const QHash<QString, FolderEntries>& folders, Summary summary)
{
    if (folders.isEmpty()) return;
    const MergingKeys keys(*this);
    for (size_t k = 0; k < size_t(partitionCount); ++k) {
        m_tripleCounts[k].reset();
        m_countsLater[k] = true;
    }
    for (const ByLength& it : byLength(folders)) store(*it.key, *it.value, summary, true, true);
}

namespace {

// Folds a table's first summary bytes into its block's. A table of no known depth counts as one
// at the top.
void foldHeads(FolderHeads& heads, const FolderEntries& t)
{
    heads.fold(t.leads, t.wordStarts, t.lengths, t.depth == FolderEntries::unknownDepth ? 0 : t.depth, t.shortestFile,
               t.hasPronunciations, t.summarized() ? t.shortForms() : ~std::uint64_t(0));
}

// A folder's triples of digits for its block: those of its table's bytes and of its lower-case path.
std::uint64_t folderDigitsOf(const FolderEntries& entries, const QByteArray& path)
{
    return NameBlockGrams::folderDigitBits(
               std::span(reinterpret_cast<const std::uint8_t*>(entries.bytes.constData()), std::size_t(entries.bytes.size())))
           | NameBlockGrams::folderDigitBits(
               std::span(reinterpret_cast<const std::uint8_t*>(path.constData()), std::size_t(path.size())));
}

static_assert(IndexedFolders::blockFolders == NameBlockGrams::digitFolderCount);

}  // namespace

std::uint64_t IndexedFolders::blockDigits(const Key& key, const FolderEntries& entries)
{
    thread_local QByteArray lower;
    lowerPathOf(key, lower);
    return folderDigitsOf(entries, lower);
}

std::shared_ptr<NameBlockGrams> IndexedFolders::blockOf(size_t partition, qsizetype block, NameTripleCounts* counts,
                                                        NameTripleCounts::Staged* scratch, bool summarizing,
                                                        NameBlockGrams::Gathering::FullFront* fullFront,
                                                        FolderEntries::Blocks* layout)
{
    Partition& p = m_partitions[partition];
    NameTripleCounts::Staged own;
    NameTripleCounts::Staged& staged = scratch ? *scratch : own;
    const qsizetype end = std::min(p.size(), (block + 1) * blockFolders);
    FolderHeads heads;
    std::array<std::uint64_t, blockFolders> digits;
    NameBlockGrams::Gathering gathering(counts, fullFront);
    if (summarizing) gathering.countAsStaged(staged);
    for (qsizetype i = block * blockFolders; i < end; ++i) {
        // The tables lie apart and are mostly out of the cache by now: the next one's header is
        // asked for a table ahead, and its records and bytes while this one is read.
        if (i + 2 < p.size()) p.entries(i + 2).prefetchTable();
        if (i + 1 < p.size()) p.entries(i + 1).prefetchRecordsAndBytes();
        if (summarizing && !p.entries(i).summarized())
            // Summarized in the same pass over its names as it is staged.
            p.changingEntries(i).summarize(&staged);
        else
            stageBlockNames(staged, p.entries(i));
        if (layout) p.changingEntries(i).moveInto(*layout);
        thread_local QByteArray path;
        lowerPathOf(p.key(i), path);
        gathering.takePath(staged, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(path.constData()),
                                                                 std::size_t(path.size())));
        foldHeads(heads, p.entries(i));
        gathering.take(staged);
        if (insideDotFolder(p.key(i))) heads.hidden |= std::uint64_t(1) << (i - block * blockFolders);
        digits[size_t(i - block * blockFolders)] = folderDigitsOf(p.entries(i), path);
    }
    auto made = std::make_shared<NameBlockGrams>(gathering.finish(staged));
    made->heads = heads;
    for (qsizetype i = block * blockFolders; i < end; ++i)
        made->setFolderDigits(size_t(i - block * blockFolders), digits[size_t(i - block * blockFolders)]);
    return made;
}

bool IndexedFolders::insideDotFolder(const Key& key)
{
    const QByteArrayView front = key.prefixBytes(), own = key.ownBytes();
    return front.contains("/.") || own.contains("/.") || (front.endsWith('/') && own.startsWith('.'));
}

bool IndexedFolders::isHiddenBlock(int partition, qsizetype block) const
{
    const NameBlockGrams* bits = blockGrams(partition, block);
    if (!bits) return false;
    const qsizetype folders = std::min(blockFolders, m_partitions[size_t(partition)].size() - block * blockFolders);
    if (folders <= 0) return false;
    const std::uint64_t all = folders == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << folders) - 1;
    return (bits->heads.hidden & all) == all;
}

void IndexedFolders::updateBlocks(size_t partition, const std::vector<qsizetype>& placed, bool later)
{
    std::shared_ptr<BlockList>& list = m_blockGrams[partition];
    if (!list)
        list = std::make_shared<BlockList>();
    else if (list.use_count() > 1)
        list = std::make_shared<BlockList>(*list);
    const Partition& p = m_partitions[partition];
    list->resize(size_t((p.size() + blockFolders - 1) / blockFolders));
    NameTripleCounts::Staged staged;
    for (const qsizetype place : placed) {
        if (place >= p.size()) continue;
        const qsizetype b = place / blockFolders;
        std::shared_ptr<NameBlockGrams>& block = (*list)[size_t(b)];
        if (later) {
            block.reset();
            continue;
        }
        // A block is built again once it took half a block of tables: the bits of those that left
        // it go, and the fold fits its names again. Each table costs a block two reads of a table
        // at most.
        if (!block || block->additions >= std::uint32_t(blockFolders / 2)) {
            block = blockOf(partition, b, nullptr, &staged);
            continue;
        }
        if (block.use_count() > 1) block = std::make_shared<NameBlockGrams>(*block);
        stageBlock(staged, p.key(place), p.entries(place));
        block->add(staged);
        foldHeads(block->heads, p.entries(place));
        // The place's bit is the folder's that took it, whichever it was before.
        const std::uint64_t bit = std::uint64_t(1) << (place - b * blockFolders);
        block->heads.hidden = insideDotFolder(p.key(place)) ? block->heads.hidden | bit : block->heads.hidden & ~bit;
        block->setFolderDigits(size_t(place - b * blockFolders), blockDigits(p.key(place), p.entries(place)));
    }
}

void IndexedFolders::buildBlockGrams(const std::function<void()>& alongside)
{
    // The partitions' blocks are apart from one another: a few threads build them, a partition each
    // at a time.
    std::atomic<size_t> next{0};
    std::atomic<bool> alongsideTaken{false};
    const int threads = std::max(1, std::min(ParallelFor::activeProcessorCount(), 4));
    ParallelFor::run(threads, [&](int) {
        for (size_t k = next.fetch_add(1); k < size_t(partitionCount); k = next.fetch_add(1)) buildBlockGrams(k);
        if (alongside && !alongsideTaken.exchange(true)) alongside();
    });
}

namespace {

// The blocks that a partition's tables are moved into: an equal share each of the pieces that
// share blocks (a piece larger than a quarter of a block takes one of its own), below a large page,
// with a little room for the ends of blocks that the next piece does not fit.
FolderEntries::Blocks layoutBlocks(const IndexedFolders::Partition& p)
{
    constexpr std::size_t most = (std::size_t(2) << 20) - (std::size_t(64) << 10);
    constexpr std::size_t header = sizeof(FolderEntries::Table);
    auto sharedBytes = [&](std::size_t blockSize) {
        std::size_t total = 0;
        for (qsizetype i = 0; i < p.size(); ++i) {
            const std::size_t words = (p.entries(i).pieceBytes() + 3) / 4;
            if (words <= (blockSize + 3) / 4 / 4) total += header + 4 * words;
        }
        return total;
    };
    auto share = [&](std::size_t total) {
        const std::size_t count = std::max<std::size_t>(1, (total + most - 1) / most);
        return std::min(most, total / count + total / count / 512 + 1024);
    };
    const std::size_t blockSize = share(sharedBytes(share(sharedBytes(most))));
    return FolderEntries::Blocks(blockSize, sharedBytes(blockSize));
}

}  // namespace

void IndexedFolders::buildBlockGrams(size_t k)
{
    // Tables left unsummarized are summarized as their blocks stage them when every block is built
    // again (counts left for now), else first.
    const bool summarizing = m_summariesLater[k] && m_countsLater[k];
    if (m_summariesLater[k] && !summarizing) m_partitions[k].summarizeTables();
    m_summariesLater[k] = false;
    {
        const Partition& p = m_partitions[k];
        const size_t blocks = size_t((p.size() + blockFolders - 1) / blockFolders);
        std::shared_ptr<BlockList>& list = m_blockGrams[k];
        // Counts left for now: every block is built again, and the same pass counts its tables.
        std::shared_ptr<NameTripleCounts> counts;
        if (m_countsLater[k]) counts = std::make_shared<NameTripleCounts>();
        const bool complete = list && list->size() == blocks
                              && std::all_of(list->begin(), list->end(), [](const auto& b) { return b != nullptr; });
        if (complete && !counts) return;
        if (!list)
            list = std::make_shared<BlockList>();
        else if (list.use_count() > 1)
            list = std::make_shared<BlockList>(*list);
        list->resize(blocks);
        // One staging area for all the partition's blocks: it grows for the first one only.
        NameTripleCounts::Staged staged;
        NameBlockGrams::Gathering::FullFront fullFront;
        // A first scan's tables lie in the blocks of the threads that read them, in the order they
        // were read, the partitions' tables mixed: the pass that summarizes them moves each
        // partition's into blocks of its own in the order of its array, which a search walks.
        std::optional<FolderEntries::Blocks> layout;
        if (summarizing) layout.emplace(layoutBlocks(p));
        for (size_t b = 0; b < blocks; ++b)
            if (!(*list)[b] || counts)
                (*list)[b] = blockOf(k, qsizetype(b), counts.get(), &staged, summarizing, &fullFront,
                                     layout ? &*layout : nullptr);
        if (counts) {
            m_tripleCounts[k] = std::move(counts);
            m_countsLater[k] = false;
        }
    }
}

void IndexedFolders::shrinkToFit()
{
    for (Partition& p : m_partitions) p.shrinkToFit();
}

std::size_t IndexedFolders::blockGramBytes() const
{
    std::size_t bytes = 0;
    for (const auto& list : m_blockGrams) {
        if (!list) continue;
        bytes += list->capacity() * sizeof(BlockList::value_type);
        for (const auto& block : *list)
            if (block) bytes += block->size() + sizeof(NameBlockGrams);
    }
    return bytes;
}

IndexedFolders::const_iterator::const_iterator(const IndexedFolders* owner, int partition)
    : m_owner(owner), m_partition(partition)
{
    if (m_partition < partitionCount) {
        m_it = m_owner->m_partitions[size_t(m_partition)].cbegin();
        settle();
    }
}

void IndexedFolders::const_iterator::settle()
{
    while (m_partition < partitionCount && m_it == m_owner->m_partitions[size_t(m_partition)].cend()) {
        if (++m_partition < partitionCount) m_it = m_owner->m_partitions[size_t(m_partition)].cbegin();
    }
}

IndexedFolders::const_iterator& IndexedFolders::const_iterator::operator++()
{
    ++m_it;
    settle();
    return *this;
}
