// The ZIP reader: the archive's structure is checked from its bytes, members are unpacked by libzip.
#include "Extraction/ZipReader.h"

#include <zip.h>

#include <algorithm>
#include <utility>

namespace {

constexpr std::uint32_t endRecordSignature = 0x06054B50;
constexpr std::uint32_t centralHeaderSignature = 0x02014B50;
constexpr std::uint32_t localHeaderSignature = 0x04034B50;
constexpr qsizetype endRecordSize = 22;
constexpr qsizetype longestComment = 65'535;
constexpr qsizetype centralHeaderSize = 46;
constexpr qsizetype localHeaderSize = 30;

// Little-endian values of 2 and 4 bytes at an offset; none when they would reach outside.
std::optional<std::uint16_t> u16(const QByteArray& data, qint64 at)
{
    if (at < 0 || at > qint64(data.size()) - 2) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData()) + at;
    return std::uint16_t(p[0] | (p[1] << 8));
}

std::optional<std::uint32_t> u32(const QByteArray& data, qint64 at)
{
    if (at < 0 || at > qint64(data.size()) - 4) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData()) + at;
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// The position of the end record whose comment runs exactly to the end of the data.
std::optional<qint64> endRecordPosition(const QByteArray& data)
{
    const qint64 length = data.size();
    if (length < endRecordSize) return std::nullopt;
    const qint64 lowest = std::max<qint64>(0, length - endRecordSize - longestComment);
    for (qint64 at = length - endRecordSize; at >= lowest; --at) {
        if (u32(data, at) != endRecordSignature) continue;
        const std::optional<std::uint16_t> commentLength = u16(data, at + 20);
        if (commentLength && at + endRecordSize + *commentLength == length) return at;
    }
    return std::nullopt;
}

}  // namespace

struct ZipReader::Archive {
    QByteArray data;  // what the archive handle reads from; never changed
    zip_t* handle = nullptr;

    ~Archive()
    {
        if (handle) zip_discard(handle);
    }
};

ZipReader::ZipReader(QByteArray data, QList<Entry> entries, std::shared_ptr<Archive> archive)
    : m_data(std::move(data)), m_entries(std::move(entries)), m_archive(std::move(archive))
{
}

std::optional<QList<ZipReader::Entry>> ZipReader::readCentralDirectory(const QByteArray& data)
{
    const std::optional<qint64> end = endRecordPosition(data);
    if (!end) return std::nullopt;
    const std::optional<std::uint16_t> count = u16(data, *end + 10);
    const std::optional<std::uint32_t> directory = u32(data, *end + 16);
    if (!count || !directory || *directory == 0xFFFFFFFFu) return std::nullopt;

    QList<Entry> entries;
    entries.reserve(*count);
    qint64 at = *directory;
    for (int i = 0; i < *count; ++i) {
        if (u32(data, at) != centralHeaderSignature) return std::nullopt;
        const auto flags = u16(data, at + 8);
        const auto method = u16(data, at + 10);
        const auto compressedSize = u32(data, at + 20);
        const auto size = u32(data, at + 24);
        const auto nameLength = u16(data, at + 28);
        const auto extraLength = u16(data, at + 30);
        const auto commentLength = u16(data, at + 32);
        const auto localOffset = u32(data, at + 42);
        if (!flags || !method || !compressedSize || !size || !nameLength || !extraLength || !commentLength || !localOffset)
            return std::nullopt;
        if (at + centralHeaderSize + *nameLength > data.size()) return std::nullopt;
        Entry entry;
        entry.name = QString::fromUtf8(data.constData() + at + centralHeaderSize, *nameLength);
        entry.method = *method;
        entry.compressedSize = *compressedSize;
        entry.size = *size;
        entry.localHeaderOffset = *localOffset;
        entry.isEncrypted = (*flags & 1) != 0;
        entry.index = i;
        entries.append(std::move(entry));
        at += centralHeaderSize + *nameLength + *extraLength + *commentLength;
    }
    return entries;
}

std::optional<ZipReader> ZipReader::open(const QByteArray& data)
{
    std::optional<QList<Entry>> entries = readCentralDirectory(data);
    if (!entries) return std::nullopt;
    auto archive = std::make_shared<Archive>();
    archive->data = data;
    if (!entries->isEmpty()) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(archive->data.constData(), zip_uint64_t(archive->data.size()), 0, &error);
        if (!source) {
            zip_error_fini(&error);
            return std::nullopt;
        }
        // Without the library's consistency check: it refuses an archive that names two members
        // alike, where the first of them is the one read. The local headers are checked here, per
        // member, before one is unpacked.
        archive->handle = zip_open_from_source(source, ZIP_RDONLY, &error);
        zip_error_fini(&error);
        if (!archive->handle) {
            zip_source_free(source);
            return std::nullopt;
        }
        if (zip_get_num_entries(archive->handle, 0) != entries->size()) return std::nullopt;
    }
    return ZipReader(data, std::move(*entries), std::move(archive));
}

QStringList ZipReader::names() const
{
    QStringList list;
    list.reserve(m_entries.size());
    for (const Entry& entry : m_entries) list.append(entry.name);
    return list;
}

std::optional<QByteArray> ZipReader::read(const QString& name) const
{
    for (const Entry& entry : m_entries)
        if (entry.name == name) return read(entry);
    return std::nullopt;
}

std::optional<QByteArray> ZipReader::read(const Entry& entry) const
{
    if (entry.isEncrypted || entry.size > maxMemberSize) return std::nullopt;
    if (entry.compressedSize < 0 || entry.size < 0 || entry.localHeaderOffset < 0) return std::nullopt;
    if (entry.localHeaderOffset > qint64(m_data.size()) - localHeaderSize) return std::nullopt;
    if (u32(m_data, entry.localHeaderOffset) != localHeaderSignature) return std::nullopt;
    const auto nameLength = u16(m_data, entry.localHeaderOffset + 26);
    const auto extraLength = u16(m_data, entry.localHeaderOffset + 28);
    if (!nameLength || !extraLength) return std::nullopt;
    const qint64 start = entry.localHeaderOffset + localHeaderSize + *nameLength + *extraLength;
    if (start > m_data.size() || entry.compressedSize > m_data.size() - start) return std::nullopt;

    switch (entry.method) {
    case 8:
        if (entry.size == 0) return QByteArray();
        if (entry.compressedSize == 0) return std::nullopt;
        break;
    case 0:
        if (entry.compressedSize != entry.size) return std::nullopt;
        break;
    default: return std::nullopt;
    }
    if (!m_archive || !m_archive->handle || entry.index < 0 || entry.index >= m_entries.size()) return std::nullopt;

    zip_file_t* file = zip_fopen_index(m_archive->handle, zip_uint64_t(entry.index), 0);
    if (!file) return std::nullopt;
    QByteArray bytes(qsizetype(entry.size), Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < entry.size) {
        const zip_int64_t got = zip_fread(file, bytes.data() + filled, zip_uint64_t(entry.size - filled));
        if (got <= 0) break;
        filled += got;
    }
    // One more read reaches the end of the member, where the library checks its CRC-32 and size.
    char beyond = 0;
    const zip_int64_t more = filled == entry.size ? zip_fread(file, &beyond, 1) : -1;
    zip_fclose(file);
    if (filled != entry.size || more < 0) return std::nullopt;
    return bytes;
}
