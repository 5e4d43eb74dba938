#include "FileSearch/Index/DriveIndexCache.h"

#include "Base/Log.h"
#include "Shared/AppFolders.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <lz4.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr char snapshotMagic[4] = {'T', 'V', 'D', 'X'};
constexpr std::uint32_t snapshotVersion = 1;
constexpr qsizetype itemBytes = 21;
// The smallest record: the lengths, count, pairs and pronunciation flag of an empty table.
constexpr qint64 smallestRecord = 4 + 4 + 8 + 1 + 4 + 4;
// The most raw bytes one payload byte of an LZ4 block can stand for.
constexpr qint64 lz4Expansion = 256;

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

// Writes all of `data`; false with errno set on failure.
bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Reads up to `size` bytes; the number read, or -1 on an error.
qsizetype readUpTo(int fd, char* data, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += n;
    }
    return done;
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
            written = writeAll(m_fd, head, 9) && writeAll(m_fd, m_scratch.data(), compressed);
        } else {
            head[4] = 0;
            putU32(head + 5, std::uint32_t(raw));
            written = writeAll(m_fd, head, 9) && writeAll(m_fd, m_buffer.data(), raw);
        }
        if (!written) return false;
        m_buffer.clear();
        return true;
    }

    bool finish()
    {
        if (!flushChunk()) return false;
        const char end[4] = {0, 0, 0, 0};
        return writeAll(m_fd, end, 4);
    }

private:
    int m_fd;
    std::vector<char> m_buffer;
    std::vector<char> m_scratch;
};

class ChunkedReader {
public:
    explicit ChunkedReader(int fd) : m_fd(fd) {}

    // Whether `n` decoded bytes are available after the position.
    bool ensure(qsizetype n)
    {
        while (qsizetype(m_buffer.size()) - m_position < n && !m_ended) {
            if (m_position > 0) {
                m_buffer.erase(m_buffer.begin(), m_buffer.begin() + m_position);
                m_position = 0;
            }
            if (!readNextChunk()) break;
        }
        return qsizetype(m_buffer.size()) - m_position >= n;
    }

    // The next `n` bytes, or null when they cannot be had. Valid until the next call.
    const char* take(qsizetype n)
    {
        if (n < 0 || !ensure(n)) return nullptr;
        const char* at = m_buffer.data() + m_position;
        m_position += n;
        return at;
    }

    bool integer(int size, std::uint64_t& out)
    {
        const char* at = take(size);
        if (!at) return false;
        out = getLE(at, size);
        return true;
    }

private:
    bool readNextChunk()
    {
        char head[5];
        if (readUpTo(m_fd, head, 4) != 4) return false;
        const std::uint64_t raw = getLE(head, 4);
        if (raw == 0) {
            m_ended = true;
            return false;
        }
        if (raw > std::uint64_t(DriveIndexCache::chunkLimit)) return false;
        if (readUpTo(m_fd, head, 5) != 5) return false;
        const int encoding = std::uint8_t(head[0]);
        const std::uint64_t payload = getLE(head + 1, 4);
        if (payload == 0 || payload > std::uint64_t(DriveIndexCache::chunkLimit)) return false;
        if (encoding != 0 && encoding != 1) return false;
        if (encoding == 0 && payload != raw) return false;
        if (m_payload.size() < payload) m_payload.resize(payload);
        if (readUpTo(m_fd, m_payload.data(), qsizetype(payload)) != qsizetype(payload)) return false;
        if (encoding == 0) {
            m_buffer.insert(m_buffer.end(), m_payload.begin(), m_payload.begin() + qsizetype(payload));
            return true;
        }
        const std::size_t before = m_buffer.size();
        m_buffer.resize(before + raw);
        const int decoded = LZ4_decompress_safe(m_payload.data(), m_buffer.data() + before, int(payload), int(raw));
        if (decoded < 0 || std::uint64_t(decoded) != raw) {
            m_buffer.resize(before);
            return false;
        }
        return true;
    }

    int m_fd;
    std::vector<char> m_buffer;
    std::vector<char> m_payload;  // the undecoded payload of the chunk being read, reused
    qsizetype m_position = 0;
    bool m_ended = false;
};

// A relative path that stays inside the drive root: empty, or components that are neither empty
// nor "." nor "..".
bool isContainedRelativePath(const QString& relative)
{
    if (relative.isEmpty()) return true;
    for (const QStringView part : QStringView(relative).split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
    return true;
}

// Reads one record's table into `out`; false when the record is incomplete or inconsistent.
bool readTable(ChunkedReader& reader, FolderEntries& out)
{
    std::uint64_t count = 0, pairs = 0, pron = 0, byteLength = 0, itemCount = 0;
    if (!reader.integer(4, count) || !reader.integer(8, pairs) || !reader.integer(1, pron)) return false;
    if (!reader.integer(4, byteLength) || byteLength > std::uint64_t(std::numeric_limits<std::uint32_t>::max())) return false;
    {
        // Large tables arrive across chunks: copy them piece by piece so that nothing beyond what
        // the file holds is reserved.
        QByteArray bytes;
        std::uint64_t left = byteLength;
        while (left > 0) {
            const qsizetype piece = qsizetype(std::min<std::uint64_t>(left, DriveIndexCache::chunkCapacity));
            const char* at = reader.take(piece);
            if (!at) return false;
            bytes.append(at, piece);
            left -= std::uint64_t(piece);
        }
        out.bytes = std::move(bytes);
    }
    if (!reader.integer(4, itemCount)) return false;
    const std::uint64_t B = byteLength;
    QList<FolderEntries::Item> items;
    qsizetype names = 0;
    bool expectAlias = false;
    // Items are taken a block at a time; the list grows with what the file really holds.
    constexpr std::uint64_t itemsPerBlock = 65536;
    for (std::uint64_t done = 0; done < itemCount;) {
        const std::uint64_t block = std::min(itemsPerBlock, itemCount - done);
        const char* at = reader.take(qsizetype(block) * itemBytes);
        if (!at) return false;
        items.reserve(qsizetype(done + block));
        for (std::uint64_t k = 0; k < block; ++k, at += itemBytes) {
            const std::uint64_t nameStart = getLE(at, 4), lowerStart = getLE(at + 4, 4), pinyinStart = getLE(at + 8, 4);
            const std::uint64_t nameLength = getLE(at + 12, 2), lowerLength = getLE(at + 14, 2),
                                stemLength = getLE(at + 16, 2), pinyinLength = getLE(at + 18, 2);
            const auto flags = std::uint8_t(at[20]);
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
            const bool isAlias = (flags & FolderEntries::alias) != 0;
            if (isAlias != expectAlias) return false;
            if (isAlias && (flags & FolderEntries::aliased)) return false;
            expectAlias = (flags & FolderEntries::aliased) != 0;
            if (!isAlias) ++names;
            FolderEntries::Item item;
            item.nameStart = std::uint32_t(nameStart);
            item.nameLength = std::uint16_t(nameLength);
            item.lowerLength = std::uint16_t(lowerLength);
            item.stemLength = std::uint16_t(stemLength);
            item.pinyinLength = std::uint16_t(pinyinLength);
            item.flags = flags;
            item.lowerStored = *stored;
            out.setLead(item);
            items.append(item);
        }
        done += block;
    }
    if (expectAlias || std::uint64_t(names) != count) return false;
    out.items = std::move(items);
    out.count = qsizetype(count);
    out.namePairs = pairs;
    out.hasPronunciations = pron != 0;
    out.directoryFingerprint = 0;
    return true;
}

QString prefixOf(const QString& root) { return root == QLatin1String("/") ? root : root + QLatin1Char('/'); }

} // namespace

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

DriveIndexCache::DriveIndexCache(QString directory) : m_directory(std::move(directory)) {}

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
    if (!QDir().mkpath(m_directory) || !QFile::setPermissions(m_directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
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
    if (!writeAll(fd, start.constData(), start.size())) return fail(true);

    ChunkedWriter writer(fd);
    qint64 index = 0;
    std::vector<char> items;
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
        const qsizetype n = table.items.size();
        const qsizetype size = name.size() + table.bytes.size() + itemBytes * n + 25;
        char fixed[17];
        putU32(fixed, std::uint32_t(name.size()));
        if (!writer.beginRecord(size) || !writer.append(fixed, 4) || !writer.append(name.constData(), name.size()))
            return fail(true);
        putU32(fixed, std::uint32_t(table.count));
        putU64(fixed + 4, table.namePairs);
        fixed[12] = table.hasPronunciations ? 1 : 0;
        putU32(fixed + 13, std::uint32_t(table.bytes.size()));
        if (!writer.append(fixed, 17) || !writer.append(table.bytes.constData(), table.bytes.size())) return fail(true);
        putU32(fixed, std::uint32_t(n));
        if (!writer.append(fixed, 4)) return fail(true);
        items.resize(std::size_t(itemBytes * n));
        char* at = items.data();
        for (const FolderEntries::Item& item : table.items) {
            putU32(at, item.nameStart);
            putU32(at + 4, item.lowerStart());
            putU32(at + 8, item.pinyinStart());
            putU16(at + 12, item.nameLength);
            putU16(at + 14, item.lowerLength);
            putU16(at + 16, item.stemLength);
            putU16(at + 18, item.pinyinLength);
            at[20] = char(item.flags);
            at += itemBytes;
        }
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
    if (readUpTo(fd, start, 12) != 12) return result;
    if (std::memcmp(start, snapshotMagic, 4) != 0 || getLE(start + 4, 4) != snapshotVersion) return result;
    const std::uint64_t headerLength = getLE(start + 8, 4);
    if (headerLength == 0 || headerLength > std::uint64_t(maxHeaderLength)) return result;
    QByteArray json(qsizetype(headerLength), '\0');
    if (readUpTo(fd, json.data(), json.size()) != json.size()) return result;
    const auto header = Header::decode(json);
    if (!header || header->volumeID != volumeID || header->folderCount < 0) return result;
    // Every record takes some bytes of the file: a count that the file cannot hold is damage, found
    // before anything is reserved for it.
    const qint64 rest = std::max<qint64>(0, fileSize - 12 - qint64(headerLength));
    if (header->folderCount > rest * lz4Expansion / smallestRecord) return result;

    Snapshot snapshot;
    snapshot.header = *header;
    snapshot.folders.reserve(qsizetype(header->folderCount));
    const QString prefix = prefixOf(root);
    ChunkedReader reader(fd);
    for (qint64 i = 0; i < header->folderCount; ++i) {
        if (i % 256 == 0 && cancelled()) {
            result.failure = ReadFailure::cancelled;
            return result;
        }
        std::uint64_t length = 0;
        if (!reader.integer(4, length) || length > std::uint64_t(chunkLimit)) return result;
        const char* name = reader.take(qsizetype(length));
        if (!name) return result;
        const QString relative = QString::fromUtf8(name, qsizetype(length));
        if (!isContainedRelativePath(relative)) return result;
        FolderEntries table;
        if (!readTable(reader, table)) return result;
        snapshot.folders.insert(relative.isEmpty() ? root : prefix + relative, std::move(table));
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
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    ReadResult result = read(fd, qint64(st.st_size), root, identity.volumeID, isCancelled);
    ::close(fd);
    if (result.snapshot) return std::move(result.snapshot);
    if (result.failure == ReadFailure::damaged) {
        Log::app().error(QStringLiteral("外接盘缓存：文件已损坏，将重新扫描：%1").arg(file));
        ::unlink(name.constData());
    }
    return std::nullopt;
}

void DriveIndexCache::clearAll() const { QDir(m_directory).removeRecursively(); }
