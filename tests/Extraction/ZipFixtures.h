#pragma once

#include <QByteArray>
#include <QList>

#include <zip.h>

#include <cstdint>
#include <optional>

// Archives made by the tests: written with libzip in memory, then patched byte by byte where a
// case needs a header that no writer would make.
namespace zip_fixtures {

struct Member {
    QByteArray name;
    QByteArray data;
    bool stored = false;
};

inline QByteArray archive(const QList<Member>& members, const QByteArray& comment = {})
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer);
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const Member& member : members) {
        zip_source_t* source = zip_source_buffer(zip, member.data.constData(), zip_uint64_t(member.data.size()), 0);
        const zip_int64_t index = zip_file_add(zip, member.name.constData(), source, ZIP_FL_ENC_RAW);
        // Large members compress at the fastest level.
        zip_set_file_compression(zip, zip_uint64_t(index), member.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 member.data.size() > 1024 * 1024 ? 1 : 0);
    }
    if (!comment.isEmpty()) zip_set_archive_comment(zip, comment.constData(), zip_uint16_t(comment.size()));
    zip_close(zip);

    QByteArray bytes;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
        bytes.resize(qsizetype(stat.size));
        const zip_int64_t got = zip_source_read(buffer, bytes.data(), stat.size);
        bytes.resize(got < 0 ? 0 : qsizetype(got));
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

// Just an end record: an archive with no members.
inline QByteArray emptyArchive()
{
    QByteArray bytes(22, '\0');
    bytes[0] = 0x50, bytes[1] = 0x4B, bytes[2] = 0x05, bytes[3] = 0x06;
    return bytes;
}

inline std::uint32_t u32(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline std::uint16_t u16(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    return std::uint16_t(p[0] | (p[1] << 8));
}
inline void put16(QByteArray& b, qsizetype at, std::uint16_t v) { b[at] = char(v & 0xFF), b[at + 1] = char(v >> 8); }
inline void put32(QByteArray& b, qsizetype at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Offsets of the records of a well-formed archive without a comment.
inline qsizetype endRecord(const QByteArray& b) { return b.lastIndexOf(QByteArray("PK\x05\x06", 4)); }
inline qsizetype centralHeader(const QByteArray& b, int index)
{
    qsizetype at = u32(b, endRecord(b) + 16);
    for (int i = 0; i < index; ++i) at += 46 + u16(b, at + 28) + u16(b, at + 30) + u16(b, at + 32);
    return at;
}
inline qsizetype localHeader(const QByteArray& b, int index) { return u32(b, centralHeader(b, index) + 42); }

// Central header fields of member `index`.
inline void setCentralFlags(QByteArray& b, int index, std::uint16_t v) { put16(b, centralHeader(b, index) + 8, v); }
inline void setCentralMethod(QByteArray& b, int index, std::uint16_t v) { put16(b, centralHeader(b, index) + 10, v); }
inline void setCompressedSize(QByteArray& b, int index, std::uint32_t v) { put32(b, centralHeader(b, index) + 20, v); }
inline void setSize(QByteArray& b, int index, std::uint32_t v) { put32(b, centralHeader(b, index) + 24, v); }
inline std::uint32_t size(const QByteArray& b, int index) { return u32(b, centralHeader(b, index) + 24); }
inline std::uint32_t compressedSize(const QByteArray& b, int index) { return u32(b, centralHeader(b, index) + 20); }

// Replaces every occurrence of `from` by `to` (of the same length): names in both headers.
inline QByteArray replacedBytes(QByteArray b, const QByteArray& from, const QByteArray& to)
{
    for (qsizetype at = b.indexOf(from); at >= 0; at = b.indexOf(from, at + 1)) b.replace(at, to.size(), to);
    return b;
}

}  // namespace zip_fixtures
