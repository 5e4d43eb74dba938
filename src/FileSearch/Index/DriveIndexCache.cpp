#include "FileSearch/Index/DriveIndexCache.h"

#include "Base/BoundedFile.h"
#include "Base/BulkMemory.h"
#include "Base/Log.h"
#include "Base/ParallelFor.h"
#include "Base/WriteAll.h"
#include "Shared/AppFolders.h"
#include "Shared/PinyinIndex.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <lz4.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace {

constexpr char snapshotMagic[4] = {'T', 'V', 'D', 'X'};
constexpr std::uint32_t snapshotVersion = 1;
constexpr qsizetype itemBytes = 21;
// The smallest record: the lengths, count, pairs and pronunciation flag of an empty table.
constexpr qint64 smallestRecord = 4 + 4 + 8 + 1 + 4 + 4;
// The most raw bytes one payload byte of an LZ4 block can stand for.
constexpr qint64 lz4Expansion = 256;
// The reader reads tables on up to this many threads.
constexpr int streamWorkers = 4;

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

void putU16(char* at, std::uint16_t v)
{
    at[0] = char(v & 0xFF);
    at[1] = char(v >> 8);
}

void putU32(char* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) at[i] = char((v >> (8 * i)) & 0xFF);
}

void putU64(char* at, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i) at[i] = char((v >> (8 * i)) & 0xFF);
}

std::uint64_t getLE(const char* at, int size)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t v = 0;
        std::memcpy(&v, at, std::size_t(size));
        return v;
    }
    std::uint64_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | std::uint8_t(at[i]);
    return v;
}

class ChunkedWriter {
public:
    explicit ChunkedWriter(int fd) : m_fd(fd) { m_buffer.reserve(std::size_t(DriveIndexCache::chunkCapacity)); }

    // Starts a record of `size` bytes: a record that does not fit behind what is held begins a
    // chunk of its own.
    bool beginRecord(qsizetype size)
    {
        if (!m_buffer.empty() && qsizetype(m_buffer.size()) + size > DriveIndexCache::chunkCapacity) return flushChunk();
        return true;
    }

    // Appends bytes, cutting the stream into chunks of at most the capacity: a record larger than
    // a chunk continues in the next one.
    bool append(const char* data, qsizetype size)
    {
        while (size > 0) {
            const qsizetype room = DriveIndexCache::chunkCapacity - qsizetype(m_buffer.size());
            const qsizetype take = std::min(room, size);
            m_buffer.insert(m_buffer.end(), data, data + take);
            data += take;
            size -= take;
            if (qsizetype(m_buffer.size()) == DriveIndexCache::chunkCapacity && !flushChunk()) return false;
        }
        return true;
    }

    bool flushChunk()
    {
        const auto raw = qsizetype(m_buffer.size());
        if (raw == 0) return true;
        if (qsizetype(m_scratch.size()) < raw) m_scratch.resize(std::size_t(raw));
        const int compressed = LZ4_compress_default(m_buffer.data(), m_scratch.data(), int(raw), int(raw));
        char head[9];
        putU32(head, std::uint32_t(raw));
        bool written;
        if (compressed > 0 && compressed < raw) {
            head[4] = 1;
            putU32(head + 5, std::uint32_t(compressed));
            written = Descriptor::writeAll(m_fd, head, 9)
                      && Descriptor::writeAll(m_fd, m_scratch.data(), std::size_t(compressed));
        } else {
            head[4] = 0;
            putU32(head + 5, std::uint32_t(raw));
            written = Descriptor::writeAll(m_fd, head, 9) && Descriptor::writeAll(m_fd, m_buffer.data(), std::size_t(raw));
        }
        if (!written) return false;
        m_buffer.clear();
        return true;
    }

    bool finish()
    {
        if (!flushChunk()) return false;
        const char end[4] = {0, 0, 0, 0};
        return Descriptor::writeAll(m_fd, end, 4);
    }

private:
    int m_fd;
    std::vector<char> m_buffer;
    std::vector<char> m_scratch;
};

// Reads up to `size` bytes at `offset`; the number read, or -1 on an error.
qsizetype preadUpTo(int fd, char* data, qsizetype size, qint64 offset)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size_t(size - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

// One chunk of the record stream as the file lists it.
struct StreamChunk {
    qint64 payloadOffset = 0;  // where the payload lies in the file
    qsizetype raw = 0;  // the bytes it decodes to
    qsizetype payload = 0;
    bool compressed = false;
};

// The chunks from `offset` on, up to the end marker or up to the first chunk that cannot be read
// whole. What lies beyond is missing: damage only when a record needs it.
struct StreamChunks {
    std::vector<StreamChunk> chunks;
    bool endsWithFile = false;  // the end marker follows them, and the file ends right after it
};

StreamChunks listChunks(int fd, qint64 offset, qint64 fileSize)
{
    StreamChunks list;
    for (;;) {
        char head[9];
        const qsizetype got = preadUpTo(fd, head, 9, offset);
        if (got < 4) break;
        const std::uint64_t raw = getLE(head, 4);
        if (raw == 0) {
            list.endsWithFile = offset + 4 == fileSize;
            break;
        }
        if (raw > std::uint64_t(DriveIndexCache::chunkLimit) || got < 9) break;
        const int encoding = std::uint8_t(head[4]);
        const std::uint64_t payload = getLE(head + 5, 4);
        if (payload == 0 || payload > std::uint64_t(DriveIndexCache::chunkLimit)) break;
        if (encoding != 0 && encoding != 1) break;
        if (encoding == 0 && payload != raw) break;
        if (offset + 9 + qint64(payload) > fileSize) break;
        list.chunks.push_back({offset + 9, qsizetype(raw), qsizetype(payload), encoding == 1});
        offset += 9 + qint64(payload);
    }
    return list;
}

// Room for one decoded chunk or one payload, of unspecified content. Buffers of a chunk's size
// come on large pages where the system offers them, so that fresh memory costs a few page faults
// rather than one per 4 KiB, and go back to the system at the end of the read.
class StreamBuffer {
public:
    StreamBuffer() = default;
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;
    ~StreamBuffer() { release(); }

    char* data() const { return m_data; }

    // Room for at least `size` bytes; what was held is dropped when it grows.
    void reserve(qsizetype size)
    {
        if (size <= m_capacity) return;
        const qsizetype capacity = std::max(size, m_capacity + m_capacity / 2);
        release();
        m_data = static_cast<char*>(BulkMemory::allocateSized(std::size_t(capacity), largeFrom));
        m_capacity = capacity;
    }

private:
    // Buffers from this size on (half a chunk) take the large-page path.
    static constexpr std::size_t largeFrom = DriveIndexCache::chunkCapacity / 2;

    void release()
    {
        if (!m_data) return;
        BulkMemory::releaseSized(m_data, std::size_t(m_capacity), largeFrom);
        if (std::size_t(m_capacity) >= largeFrom) BulkMemory::trim();
        m_data = nullptr;
        m_capacity = 0;
    }

    char* m_data = nullptr;
    qsizetype m_capacity = 0;
};

// Runs body(0) … body(count − 1) at once, the calling thread taking index 0. A worker's failed
// allocation is raised again on the calling thread once all have returned.
void runStreamWorkers(int count, const std::function<void(int)>& body)
{
    if (count <= 1) {
        body(0);
        return;
    }
    std::atomic<bool> failed{false};
    ParallelFor::run(count, [&](int index) {
        try {
            body(index);
        } catch (...) {
            failed = true;
        }
    });
    if (failed) throw std::bad_alloc();
}

// A relative path that stays inside the drive root: empty, or components that are neither empty
// nor "." nor "..". Read on the UTF-8 bytes, which decode every ASCII byte as itself.
bool isContainedRelativePath(const char* path, qsizetype length)
{
    if (length == 0) return true;
    qsizetype start = 0;
    for (qsizetype at = 0; at <= length; ++at) {
        if (at < length && path[at] != '/') continue;
        const qsizetype component = at - start;
        if (component == 0 || (component == 1 && path[start] == '.')
            || (component == 2 && path[start] == '.' && path[start + 1] == '.'))
            return false;
        start = at + 1;
    }
    return true;
}

// Where the record at `at` ends, when the whole of it lies before `available`.
enum class RecordExtent { whole, incomplete, damaged };
RecordExtent recordExtent(const char* stream, qsizetype at, qsizetype available, qsizetype& end)
{
    const auto limit = std::uint64_t(available);
    std::uint64_t p = std::uint64_t(at);
    if (p + 4 > limit) return RecordExtent::incomplete;
    const std::uint64_t nameLength = getLE(stream + p, 4);
    if (nameLength > std::uint64_t(DriveIndexCache::chunkLimit)) return RecordExtent::damaged;
    p += 4 + nameLength;
    if (p + 17 > limit) return RecordExtent::incomplete;
    const std::uint64_t byteLength = getLE(stream + p + 13, 4);
    p += 17 + byteLength;
    if (p + 4 > limit) return RecordExtent::incomplete;
    const std::uint64_t itemCount = getLE(stream + p, 4);
    p += 4 + itemCount * std::uint64_t(itemBytes);
    if (p > limit) return RecordExtent::incomplete;
    end = qsizetype(p);
    return RecordExtent::whole;
}

// The path `prefix` + `relative` in storage of exactly its size.
QString joinedPath(const QString& prefix, const QString& relative)
{
    QString path(prefix.size() + relative.size(), Qt::Uninitialized);
    QChar* at = path.data();
    std::copy(prefix.cbegin(), prefix.cend(), at);
    std::copy(relative.cbegin(), relative.cend(), at + prefix.size());
    return path;
}

// Where one thread stores the tables it reads: blocks of about its share of the stream, so that a
// small snapshot keeps little spare room, from 64 KiB up to a large page, so that the memory a large
// snapshot fills costs a few page faults rather than one per 4 KiB.
FolderEntries::Blocks tableBlocks(std::size_t share)
{
    return FolderEntries::Blocks(std::clamp(share, std::size_t(64) << 10, std::size_t(2) << 20));
}

// The table as the file holds it: each record's forms back to back in record order, its pinyin
// form with the syllables separated by 0 bytes (the table holds them packed, led by their length),
// written into `bytes`; the records in the file's layout into `records`.
void inFileForm(const FolderEntries& table, QByteArray& bytes, std::vector<char>& records)
{
    bytes.resize(0);
    records.resize(std::size_t(itemBytes * table.items.size()));
    char* at = records.data();
    for (const FolderEntries::Item& item : table.items) {
        const auto nameStart = std::uint32_t(bytes.size());
        if (item.cased()) {
            // The file holds the name and its lower-case form, however the table keeps them.
            bytes.append(table.name(item));
            bytes.append(table.lower(item));
        } else {
            bytes.append(table.bytes.constData() + item.nameStart, qsizetype(item.pinyinStart() - item.nameStart));
        }
        const auto pinyinStart = std::uint32_t(bytes.size());
        std::size_t size = 0;
        if (item.hasPinyin()) {
            const QByteArrayView packed = table.pinyin(item);
            bytes.resize(pinyinStart + 2 * packed.size());
            auto* const form = reinterpret_cast<std::uint8_t*>(bytes.data() + pinyinStart);
            size = PinyinIndex::unpackSyllables(
                {reinterpret_cast<const std::uint8_t*>(packed.data()), std::size_t(packed.size())}, form);
            // Never longer than the form's limit: cut after the last whole syllable that fits.
            if (size > std::size_t(FolderEntries::maxFormBytes)) {
                size = std::size_t(FolderEntries::maxFormBytes);
                while (size > 0 && form[size] != 0) --size;
            }
            bytes.resize(qsizetype(pinyinStart + size));
        }
        putU32(at, nameStart);
        putU32(at + 4, nameStart + (item.lowerStored() || item.cased() ? item.nameSize() : 0u));
        putU32(at + 8, pinyinStart);
        putU16(at + 12, item.nameSize());
        putU16(at + 14, item.lowerLength);
        putU16(at + 16, table.stemLength(item));
        putU16(at + 18, std::uint16_t(size));
        at[20] = char(item.flags);
        at += itemBytes;
    }
}

// One record, lying whole at `at`, read into its folder path and table (stored in `blocks`); false
// when it is inconsistent.
bool readRecord(const char* at, const QString& root, const QString& prefix, FolderEntries::Blocks& blocks, QString& path,
                FolderEntries& out)
{
    const auto nameLength = qsizetype(getLE(at, 4));
    if (!isContainedRelativePath(at + 4, nameLength)) return false;
    const QString relative = QString::fromUtf8(at + 4, nameLength);
    at += 4 + nameLength;
    const std::uint64_t count = getLE(at, 4), pairs = getLE(at + 4, 8), pron = std::uint8_t(at[12]);
    const std::uint64_t B = getLE(at + 13, 4);
    const char* bytes = at + 17;
    at = bytes + B;
    const std::uint64_t itemCount = getLE(at, 4);
    at += 4;
    // The records first, then the bytes, in one piece of a block.
    const std::size_t recordSize = std::size_t(itemCount) * sizeof(FolderEntries::Item);
    FolderEntries::Item* records = itemCount + B > 0
                                       ? reinterpret_cast<FolderEntries::Item*>(blocks.take(recordSize + B, out.storage))
                                       : nullptr;
    FolderEntries::Item* item = records;
    qsizetype names = 0;
    bool expectAlias = false;
    // The file holds pinyin forms with their syllables separated; the table holds them packed.
    // `packed`: the bytes of the table's forms once they are.
    bool anyPinyin = false;
    // A lower-case form that differs from its name in ASCII letters alone is kept in the name's
    // place with a case mask, as a table read from the folder keeps it.
    bool anyCased = false;
    std::uint64_t packed = 0;
    for (std::uint64_t k = 0; k < itemCount; ++k, at += itemBytes, ++item) {
        const std::uint64_t nameStart = getLE(at, 4), lowerStart = getLE(at + 4, 4), pinyinStart = getLE(at + 8, 4);
        const std::uint64_t nameLength = getLE(at + 12, 2), lowerLength = getLE(at + 14, 2), stemLength = getLE(at + 16, 2),
                            pinyinLength = getLE(at + 18, 2);
        const auto flags = std::uint8_t(at[20]);
        ::new (static_cast<void*>(item)) FolderEntries::Item;
        if (nameStart + nameLength > B || lowerStart + lowerLength > B || pinyinStart + pinyinLength > B) return false;
        if (stemLength > lowerLength) return false;
        // The forms lie back to back: the lower-case form is the name itself or follows it, the
        // pinyin form follows both.
        std::optional<bool> stored;
        for (const bool candidate : {false, true}) {
            const std::uint64_t lower = nameStart + (candidate ? nameLength : 0);
            const std::uint64_t pinyin = nameStart + nameLength + (candidate ? lowerLength : 0);
            if (lower == lowerStart && pinyin == pinyinStart) {
                stored = candidate;
                break;
            }
        }
        if (!stored) return false;
        // A lower-case form that is the name is as long as the name: a longer one would reach into
        // the bytes after it, past the table once its pinyin forms are packed.
        if (!*stored && lowerLength != nameLength) return false;
        const bool isAlias = (flags & FolderEntries::alias) != 0;
        if (isAlias != expectAlias) return false;
        if (isAlias && (flags & FolderEntries::aliased)) return false;
        expectAlias = (flags & FolderEntries::aliased) != 0;
        if (!isAlias) ++names;
        item->nameStart = std::uint32_t(nameStart);
        item->nameLength = std::uint16_t(nameLength);
        item->lowerLength = std::uint16_t(lowerLength);
        item->flags = flags;
        item->forms = std::uint8_t((*stored ? FolderEntries::Item::lowerBit : 0)
                                   | std::min<std::uint64_t>(lowerLength - stemLength, FolderEntries::Item::extensionUnknown));
        if (*stored
            && FolderEntries::differsInASCIICaseOnly(QByteArrayView(bytes + nameStart, qsizetype(nameLength)),
                                                     QByteArrayView(bytes + lowerStart, qsizetype(lowerLength)))) {
            item->forms = std::uint8_t((item->forms & ~FolderEntries::Item::lowerBit) | FolderEntries::Item::casedBit);
            anyCased = true;
            packed += nameLength
                      + FolderEntries::Item::maskBytes(
                          FolderEntries::caseMaskForm(QByteArrayView(bytes + nameStart, qsizetype(nameLength))),
                          std::uint32_t(nameLength));
        } else {
            packed += pinyinStart - nameStart;
        }
        if (pinyinLength > 0) {
            const std::size_t size = PinyinIndex::packedSize(
                {reinterpret_cast<const std::uint8_t*>(bytes + pinyinStart), std::size_t(pinyinLength)});
            if (size > std::size_t(FolderEntries::maxFormBytes)) return false;
            if (size > 0) {
                packed += (item->lowerStored() ? FolderEntries::pinyinLengthBytes(size) : 0) + size;
                anyPinyin = true;
                // Kept in the lead bytes until the forms are packed below (they are set from the
                // names afterwards).
                item->lead[0] = std::uint8_t(pinyinLength & 0xFF);
                item->lead[1] = std::uint8_t(pinyinLength >> 8);
                item->forms |= FolderEntries::Item::pinyinBit;
            }
        }
    }
    if (expectAlias || std::uint64_t(names) != count) return false;
    if (!anyPinyin && !anyCased) {
        if (B > 0) std::memcpy(reinterpret_cast<char*>(records) + recordSize, bytes, std::size_t(B));
        if (records) out.storage.hold(qsizetype(itemCount), qsizetype(B));
    } else {
        // Each record's forms in record order, the pinyin forms packed and led by their length,
        // the lower-case forms that stand for their names followed by their case masks. A
        // form takes at most four bytes more than in the file; records that share forms may need
        // more room, and are damage once they would need more than that (the memory stays bound by
        // the file).
        if (packed > B + 4 * itemCount || packed > std::numeric_limits<std::uint32_t>::max()) return false;
        if (packed > B) {
            auto* const larger = reinterpret_cast<FolderEntries::Item*>(blocks.take(recordSize + packed, out.storage));
            std::memcpy(static_cast<void*>(larger), records, recordSize);
            records = larger;
        }
        char* const stored = reinterpret_cast<char*>(records) + recordSize;
        std::size_t at = 0;
        for (std::uint64_t k = 0; k < itemCount; ++k) {
            FolderEntries::Item& r = records[k];
            const char* const from = bytes + r.nameStart;
            r.nameStart = std::uint32_t(at);
            std::size_t forms = 0;  // the bytes of the name and lower-case form in the file
            if (r.cased()) {
                forms = 2 * std::size_t(r.nameLength);
                std::memcpy(stored + at, from + r.nameLength, r.nameLength);
                at += r.nameLength
                      + FolderEntries::putCaseMask(QByteArrayView(from, r.nameLength),
                                                   FolderEntries::caseMaskForm(QByteArrayView(from, r.nameLength)),
                                                   reinterpret_cast<std::uint8_t*>(stored + at + r.nameLength), r);
            } else {
                forms = std::size_t(r.pinyinStart() - r.nameStart);
                std::memcpy(stored + at, from, forms);
                at += forms;
            }
            if (r.hasPinyin()) {
                const std::size_t length = std::size_t(r.lead[0] | r.lead[1] << 8);
                const std::span<const std::uint8_t> encoded(reinterpret_cast<const std::uint8_t*>(from + forms), length);
                auto* const form = reinterpret_cast<std::uint8_t*>(stored + at);
                const std::size_t size = PinyinIndex::packedSize(encoded);
                const std::size_t prefix = r.lowerStored() ? FolderEntries::putPinyinLength(form, size) : 0;
                if (!r.lowerStored()) r.nameLength = std::uint16_t(size);
                at += prefix + PinyinIndex::packSyllables(encoded, form + prefix);
            }
        }
        out.storage.hold(qsizetype(itemCount), qsizetype(at));
    }
    for (std::uint64_t k = 0; k < itemCount; ++k) out.setLead(records[k]);  // derived from the names, not stored
    out.count = qsizetype(count);
    out.namePairs = pairs;
    out.hasPronunciations = pron != 0;
    out.directoryFingerprint = 0;
    path = relative.isEmpty() ? root : joinedPath(prefix, relative);
    return true;
}

QString prefixOf(const QString& root) { return root == QLatin1String("/") ? root : root + QLatin1Char('/'); }

// Decodes one chunk into `out` (room for its raw bytes), its payload read through `scratch`.
bool decodeChunk(int fd, const StreamChunk& chunk, char* out, StreamBuffer& scratch)
{
    if (!chunk.compressed) return preadUpTo(fd, out, chunk.raw, chunk.payloadOffset) == chunk.raw;
    scratch.reserve(chunk.payload);
    if (preadUpTo(fd, scratch.data(), chunk.payload, chunk.payloadOffset) != chunk.payload) return false;
    return LZ4_decompress_safe(scratch.data(), out, int(chunk.payload), int(chunk.raw)) == int(chunk.raw);
}

// A run of records that lie whole in one decoded chunk (or one record joined from several), and
// the tables read from them.
struct RecordRun {
    const char* stream = nullptr;
    std::vector<qsizetype> starts;
    std::vector<char> joined;  // the bytes of a record that spans chunks
    int slot = -1;  // the decoded chunk that `stream` lies in; -1: `joined`
    std::vector<std::pair<QString, FolderEntries>> tables;
    bool built = false;
    bool consistent = true;
};

// Reads the record stream with a few threads: this thread decodes the chunks one after the other
// into a few buffers and finds the records in them, while the workers read the records into
// tables, run by run, and store the tables in file order, one worker at a time (reading the tables
// fills most of the memory that the snapshot takes, and the first touch of fresh memory is where a
// load spends its time). This thread reads runs too whenever it would otherwise wait, and stores
// the tables itself when it reads alone or once the chunks are all decoded.
class ChunkedReader {
public:
    enum class Outcome { read, damaged, cancelled };

    ChunkedReader(int fd, qint64 offset, qint64 fileSize, qint64 folderCount, const QString& root,
                  const std::function<bool()>& cancelled, qint64 askedAt, DriveIndexCache::Folders& out)
        : m_fd(fd), m_folderCount(folderCount), m_root(root), m_prefix(prefixOf(root)), m_cancelled(cancelled),
          m_askedAt(askedAt), m_out(out)
    {
        StreamChunks listed = listChunks(fd, offset, fileSize);
        m_chunks = std::move(listed.chunks);
        m_endsWithFile = listed.endsWithFile;
    }

    Outcome run(int workers)
    {
        // A stream of one chunk is read on this thread alone.
        const int count = m_chunks.size() > 1 ? std::max(workers, 1) : 1;
        for (int s = 0; s < (count > 1 ? 3 : 1); ++s) m_slots.push_back(std::make_unique<StreamBuffer>());
        m_slotUses.assign(m_slots.size(), 0);
        qint64 raw = 0;
        for (const StreamChunk& chunk : m_chunks) raw += chunk.raw;
        m_blocks.clear();
        for (int w = 0; w < count; ++w) m_blocks.push_back(tableBlocks(std::size_t(raw / count)));
        m_workersStore = count > 1;
        runStreamWorkers(count, [&](int index) {
            if (index == 0)
                coordinate();
            else
                work(m_blocks[std::size_t(index)]);
        });
        if (m_allocationFailed) throw std::bad_alloc();
        if (m_damaged) return Outcome::damaged;
        if (m_stopped) return Outcome::cancelled;
        // The tables end where the stream ends, and the stream where the file ends.
        return m_found == m_folderCount && m_lastRecordEndsStream && m_endsWithFile ? Outcome::read : Outcome::damaged;
    }

private:
    void coordinate()
    {
        // Whatever happens here, the workers are told that no more runs will come.
        struct Ending {
            ChunkedReader& p;
            ~Ending()
            {
                std::lock_guard guard(p.m_mutex);
                p.m_producing = false;
                p.m_queued.notify_all();
            }
        };
        {
            Ending ending{*this};
            produce();
        }
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (buildNext(lock, m_blocks[0])) {
                storeBuilt(lock);
                continue;
            }
            if (m_building == 0 && !m_storing) break;
            m_read.wait(lock);
        }
        storeBuilt(lock);
    }

    void work(FolderEntries::Blocks& blocks)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (buildNext(lock, blocks)) {
                if (m_workersStore) storeBuilt(lock);
                continue;
            }
            if (!m_producing) return;
            m_queued.wait(lock);
        }
    }

    // Reads the next run that nobody reads yet, with the lock released meanwhile; false when there
    // is none. The tables go into `blocks`, which only the calling thread uses.
    bool buildNext(std::unique_lock<std::mutex>& lock, FolderEntries::Blocks& blocks)
    {
        if (m_damaged || m_nextBuild == m_storedRuns + m_runs.size()) return false;
        RecordRun& run = *m_runs[m_nextBuild - m_storedRuns];
        ++m_nextBuild;
        ++m_building;
        lock.unlock();
        bool allocated = true;
        try {
            run.tables.resize(run.starts.size());
            for (std::size_t k = 0; k < run.starts.size() && run.consistent; ++k)
                run.consistent = readRecord(run.stream + run.starts[k], m_root, m_prefix, blocks, run.tables[k].first,
                                            run.tables[k].second);
        } catch (...) {
            allocated = false;
        }
        lock.lock();
        --m_building;
        run.built = true;
        if (!allocated) m_allocationFailed = m_damaged = true;
        if (!run.consistent) m_damaged = true;
        // This thread waits for a buffer to come free or for the last run.
        const bool freed = run.slot >= 0 && --m_slotUses[std::size_t(run.slot)] == 0;
        if (freed || m_building == 0 || m_damaged) m_read.notify_one();
        return true;
    }

    // Stores the runs read so far, in file order, unless another thread is storing them (and then
    // stores those too before it stops). Called with the lock held, which is released meanwhile.
    void storeBuilt(std::unique_lock<std::mutex>& lock)
    {
        if (m_storing) return;
        m_storing = true;
        while (!m_damaged && !m_runs.empty() && m_runs.front()->built) {
            std::unique_ptr<RecordRun> run = std::move(m_runs.front());
            m_runs.pop_front();
            ++m_storedRuns;
            lock.unlock();
            bool allocated = true;
            try {
                for (auto& [path, table] : run->tables) m_out.emplace(std::move(path), std::move(table));
            } catch (...) {
                allocated = false;
            }
            run.reset();
            lock.lock();
            if (!allocated) m_allocationFailed = m_damaged = true;
        }
        m_storing = false;
        // This thread waits for the last tables to be stored.
        if (!m_producing) m_read.notify_one();
    }

    void queue(std::unique_ptr<RecordRun> run)
    {
        std::lock_guard guard(m_mutex);
        if (run->slot >= 0) ++m_slotUses[std::size_t(run->slot)];
        m_runs.push_back(std::move(run));
        m_queued.notify_one();
    }

    // A buffer whose runs are all read, storing and reading runs while there is none; -1 once a
    // record is found damaged.
    int freeSlot()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (!m_workersStore) storeBuilt(lock);
            if (m_damaged) return -1;
            for (std::size_t s = 0; s < m_slots.size(); ++s)
                if (m_slotUses[s] == 0) return int(s);
            if (!buildNext(lock, m_blocks[0])) m_read.wait(lock);
        }
    }

    // Whether the record with this index may be read: cancellation is asked before every 256th.
    bool mayRead(qint64 index)
    {
        if (index % 256 != 0 || index <= m_askedAt) return true;
        m_askedAt = index;
        if (m_cancelled && m_cancelled()) m_stopped = true;
        return !m_stopped;
    }

    void produce()
    {
        std::vector<char> pending;  // the start of a record that goes on in the next chunks
        StreamBuffer scratch;
        for (std::size_t c = 0; c < m_chunks.size() && m_found < m_folderCount; ++c) {
            if (!mayRead(m_found)) return;
            const int slot = freeSlot();
            if (slot < 0) return;
            StreamBuffer& buffer = *m_slots[std::size_t(slot)];
            const StreamChunk& chunk = m_chunks[c];
            buffer.reserve(chunk.raw);
            if (!decodeChunk(m_fd, chunk, buffer.data(), scratch)) return;  // the stream ends here
            const char* data = buffer.data();
            qsizetype at = 0;
            if (!pending.empty()) {
                const auto before = qsizetype(pending.size());
                pending.insert(pending.end(), data, data + chunk.raw);
                qsizetype end = 0;
                const RecordExtent extent = recordExtent(pending.data(), 0, qsizetype(pending.size()), end);
                if (extent == RecordExtent::damaged) return markDamaged();
                if (extent == RecordExtent::incomplete) continue;
                auto run = std::make_unique<RecordRun>();
                pending.resize(std::size_t(end));
                run->joined = std::move(pending);
                pending = {};
                run->stream = run->joined.data();
                run->starts = {0};
                queue(std::move(run));
                ++m_found;
                at = end - before;
            }
            auto run = std::make_unique<RecordRun>();
            run->stream = data;
            run->slot = slot;
            while (m_found < m_folderCount) {
                if (!mayRead(m_found)) break;
                qsizetype end = 0;
                const RecordExtent extent = recordExtent(data, at, chunk.raw, end);
                if (extent == RecordExtent::damaged) {
                    markDamaged();
                    break;
                }
                if (extent == RecordExtent::incomplete) {
                    pending.assign(data + at, data + chunk.raw);
                    break;
                }
                run->starts.push_back(at);
                at = end;
                ++m_found;
                if (run->starts.size() == recordsPerRun) {
                    queue(std::move(run));
                    run = std::make_unique<RecordRun>();
                    run->stream = data;
                    run->slot = slot;
                }
            }
            if (m_found == m_folderCount) m_lastRecordEndsStream = c + 1 == m_chunks.size() && at == chunk.raw;
            if (!run->starts.empty()) queue(std::move(run));
            if (m_stopped) return;
            std::lock_guard guard(m_mutex);
            if (m_damaged) return;
        }
    }

    void markDamaged()
    {
        std::lock_guard guard(m_mutex);
        m_damaged = true;
    }

    static constexpr std::size_t recordsPerRun = 128;

    int m_fd;
    std::vector<StreamChunk> m_chunks;
    qint64 m_folderCount;
    const QString& m_root;
    QString m_prefix;
    const std::function<bool()>& m_cancelled;
    qint64 m_askedAt;
    DriveIndexCache::Folders& m_out;
    std::vector<std::unique_ptr<StreamBuffer>> m_slots;  // decoded chunks; only this thread fills them
    std::vector<FolderEntries::Blocks> m_blocks;  // where each thread stores the tables it reads

    bool m_endsWithFile = false;
    qint64 m_found = 0;  // records found whole; this thread alone
    bool m_lastRecordEndsStream = false;  // the last record ends where the last chunk does
    bool m_stopped = false;

    std::mutex m_mutex;  // guards what follows
    std::condition_variable m_queued;  // a run to read, or the end of the runs (the workers wait)
    std::condition_variable m_read;  // a run read (this thread waits)
    std::deque<std::unique_ptr<RecordRun>> m_runs;  // queued and not yet stored, in file order
    std::size_t m_storedRuns = 0;  // runs stored and dropped from the front
    std::size_t m_nextBuild = 0;  // the next run to read, counted from the first
    int m_building = 0;
    std::vector<int> m_slotUses;  // runs not yet read per decoded chunk
    bool m_producing = true;
    bool m_workersStore = false;  // the workers store the tables while this thread decodes
    bool m_storing = false;  // a thread is storing tables
    bool m_damaged = false;
    bool m_allocationFailed = false;
};

}  // namespace

// MARK: - Header

QByteArray DriveIndexCache::Header::encoded() const
{
    nlohmann::json j = nlohmann::json::object();
    j["volumeID"] = volumeID.toStdString();
    if (fseventsUUID) j["fseventsUUID"] = fseventsUUID->toStdString();
    if (bootUUID) j["bootUUID"] = bootUUID->toStdString();
    j["eventID"] = eventID;
    j["savedAt"] = savedAt;
    j["folderCount"] = folderCount;
    j["fileCount"] = fileCount;
    const std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::optional<DriveIndexCache::Header> DriveIndexCache::Header::decode(QByteArrayView json)
{
    const nlohmann::json j = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (!j.is_object()) return std::nullopt;
    auto text = [&](const char* key) -> std::optional<QString> {
        const auto it = j.find(key);
        if (it == j.end() || !it->is_string()) return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    Header h;
    const auto volume = text("volumeID");
    if (!volume) return std::nullopt;
    h.volumeID = *volume;
    for (auto [key, field] : {std::pair{"fseventsUUID", &h.fseventsUUID}, std::pair{"bootUUID", &h.bootUUID}}) {
        const auto it = j.find(key);
        if (it == j.end()) continue;
        if (!it->is_string()) return std::nullopt;
        *field = QString::fromStdString(it->get<std::string>());
    }
    const auto event = j.find("eventID");
    if (event == j.end() || !event->is_number_unsigned()) return std::nullopt;
    h.eventID = event->get<std::uint64_t>();
    const auto saved = j.find("savedAt");
    if (saved == j.end() || !saved->is_number()) return std::nullopt;
    h.savedAt = saved->get<double>();
    for (auto [key, field] : {std::pair{"folderCount", &h.folderCount}, std::pair{"fileCount", &h.fileCount}}) {
        const auto it = j.find(key);
        if (it == j.end() || !it->is_number_integer()) return std::nullopt;
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        *field = it->get<qint64>();
    }
    return h;
}

// MARK: - The store

DriveIndexCache::DriveIndexCache(QString directory) : m_directory(std::move(directory)) { }

std::optional<QString> DriveIndexCache::defaultDirectory()
{
    const auto support = AppFolders::applicationSupport();
    if (!support) return std::nullopt;
    return *support + QStringLiteral("/DriveIndex");
}

QString DriveIndexCache::cacheURL(const QString& volumeID) const
{
    const QByteArray digest = QCryptographicHash::hash(volumeID.toUtf8(), QCryptographicHash::Sha256).toHex();
    return m_directory + QLatin1Char('/') + QString::fromLatin1(digest) + QStringLiteral(".tvidx");
}

bool DriveIndexCache::save(const QString& root, const DriveIdentity& identity, std::uint64_t eventID, const Folders& folders,
                           const std::function<bool()>& isCancelled) const
{
    auto cancelled = [&] { return isCancelled && isCancelled(); };
    if (cancelled()) return false;
    if (!QDir().mkpath(m_directory)
        || !QFile::setPermissions(m_directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        Log::app().error(QStringLiteral("外接盘缓存：无法创建目录：%1").arg(m_directory));
        return false;
    }
    const QString target = cacheURL(identity.volumeID);
    const QString temporary = m_directory + QStringLiteral("/.") + target.mid(target.lastIndexOf(QLatin1Char('/')) + 1)
                              + QStringLiteral(".tmp.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool open = true;
    auto fail = [&](bool logged) {
        if (logged) Log::app().error(QStringLiteral("外接盘缓存：写入失败：%1").arg(errnoText()));
        if (open) ::close(fd);
        ::unlink(temporaryName.constData());
        return false;
    };

    const QString prefix = prefixOf(root);
    qint64 folderCount = 0, fileCount = 0;
    for (auto it = folders.cbegin(); it != folders.cend(); ++it)
        if (it.key() == root || it.key().startsWith(prefix)) {
            ++folderCount;
            fileCount += it.value().count;
        }
    Header header;
    header.volumeID = identity.volumeID;
    header.fseventsUUID = identity.fseventsUUID;
    header.bootUUID = identity.bootUUID;
    header.eventID = eventID;
    header.savedAt = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    header.folderCount = folderCount;
    header.fileCount = fileCount;
    const QByteArray json = header.encoded();
    if (json.isEmpty() || json.size() > maxHeaderLength) return fail(false);
    QByteArray start(12, '\0');
    std::memcpy(start.data(), snapshotMagic, 4);
    putU32(start.data() + 4, snapshotVersion);
    putU32(start.data() + 8, std::uint32_t(json.size()));
    start += json;
    if (!Descriptor::writeAll(fd, start)) return fail(true);

    ChunkedWriter writer(fd);
    qint64 index = 0;
    std::vector<char> items;
    QByteArray fileBytes;
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
        if (index % 256 == 0 && cancelled()) return fail(false);
        const QString& path = it.key();
        QString relative;
        if (path != root) {
            if (!path.startsWith(prefix)) continue;
            relative = path.mid(prefix.size());
        }
        ++index;
        const QByteArray name = relative.toUtf8();
        const FolderEntries& table = it.value();
        inFileForm(table, fileBytes, items);
        const qsizetype n = table.items.size();
        const qsizetype size = name.size() + fileBytes.size() + itemBytes * n + 25;
        char fixed[17];
        putU32(fixed, std::uint32_t(name.size()));
        if (!writer.beginRecord(size) || !writer.append(fixed, 4) || !writer.append(name.constData(), name.size()))
            return fail(true);
        putU32(fixed, std::uint32_t(table.count));
        putU64(fixed + 4, table.namePairs);
        fixed[12] = table.hasPronunciations ? 1 : 0;
        putU32(fixed + 13, std::uint32_t(fileBytes.size()));
        if (!writer.append(fixed, 17) || !writer.append(fileBytes.constData(), fileBytes.size())) return fail(true);
        putU32(fixed, std::uint32_t(n));
        if (!writer.append(fixed, 4)) return fail(true);
        if (!writer.append(items.data(), qsizetype(items.size()))) return fail(true);
    }
    if (cancelled()) return fail(false);
    if (!writer.finish()) return fail(true);
    if (::fsync(fd) != 0) return fail(true);
    open = false;
    if (::close(fd) != 0) return fail(true);
    if (::rename(temporaryName.constData(), QFile::encodeName(target).constData()) != 0) return fail(true);
    return true;
}

DriveIndexCache::ReadResult DriveIndexCache::read(int fd, qint64 fileSize, const QString& root, const QString& volumeID,
                                                  const std::function<bool()>& isCancelled)
{
    ReadResult result;
    auto cancelled = [&] { return isCancelled && isCancelled(); };
    char start[12];
    if (preadUpTo(fd, start, 12, 0) != 12) return result;
    if (std::memcmp(start, snapshotMagic, 4) != 0 || getLE(start + 4, 4) != snapshotVersion) return result;
    const std::uint64_t headerLength = getLE(start + 8, 4);
    if (headerLength == 0 || headerLength > std::uint64_t(maxHeaderLength)) return result;
    QByteArray json(qsizetype(headerLength), '\0');
    if (preadUpTo(fd, json.data(), json.size(), 12) != json.size()) return result;
    const auto header = Header::decode(json);
    if (!header || header->volumeID != volumeID || header->folderCount < 0) return result;
    // Every record takes some bytes of the file: a count that the file cannot hold is damage, found
    // before anything is reserved for it.
    const qint64 rest = std::max<qint64>(0, fileSize - 12 - qint64(headerLength));
    if (header->folderCount > rest * lz4Expansion / smallestRecord) return result;
    if (header->folderCount == 0) {
        // No table: the end marker follows the header, and the file ends there.
        const StreamChunks stream = listChunks(fd, 12 + qint64(headerLength), fileSize);
        if (!stream.chunks.empty() || !stream.endsWithFile) return result;
    }

    Snapshot snapshot;
    snapshot.header = *header;
    const qint64 folderCount = header->folderCount;
    // Cancellation is asked before every 256th record, on this thread: here for record 0.
    if (folderCount > 0) {
        if (cancelled()) {
            result.failure = ReadFailure::cancelled;
            return result;
        }
        snapshot.folders.reserve(qsizetype(folderCount));
        ChunkedReader pipeline(fd, 12 + qint64(headerLength), fileSize, folderCount, root, isCancelled,
                               /*askedAt=*/0, snapshot.folders);
        const auto outcome = pipeline.run(std::min(streamWorkers, ParallelFor::activeProcessorCount()));
        if (outcome == ChunkedReader::Outcome::cancelled) result.failure = ReadFailure::cancelled;
        if (outcome != ChunkedReader::Outcome::read) return result;
    }
    if (cancelled()) {
        result.failure = ReadFailure::cancelled;
        return result;
    }
    result.snapshot = std::move(snapshot);
    return result;
}

std::optional<DriveIndexCache::Snapshot> DriveIndexCache::load(const QString& root, const DriveIdentity& identity,
                                                               const std::function<bool()>& isCancelled) const
{
    const QString file = cacheURL(identity.volumeID);
    const QByteArray name = QFile::encodeName(file);
    // Read on the index thread, which quitting waits for: a FIFO in place of the file must not hold
    // it. What is refused stays where it is (the next save replaces it) and the drive is walked.
    const BoundedFile::Opened opened = BoundedFile::open(file, fileLimit);
    if (!opened) {
        if (opened.refusal != BoundedFile::Refusal::missing)
            Log::app().error(QStringLiteral("外接盘缓存：%1，将重新扫描")
                                 .arg(BoundedFile::describe(file, opened.refusal, opened.error, fileLimit)));
        return std::nullopt;
    }
    ReadResult result = read(opened.fd, opened.size, root, identity.volumeID, isCancelled);
    ::close(opened.fd);
    if (result.snapshot) return std::move(result.snapshot);
    if (result.failure == ReadFailure::damaged) {
        Log::app().error(QStringLiteral("外接盘缓存：文件已损坏，将重新扫描：%1").arg(file));
        ::unlink(name.constData());
    }
    return std::nullopt;
}

void DriveIndexCache::clearAll() const { QDir(m_directory).removeRecursively(); }
