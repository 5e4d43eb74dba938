#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

// Reads the members of a ZIP archive held in memory: the end record, the central directory and
// members stored or compressed with DEFLATE. Enough for the XML parts of Office documents; nothing
// is written. Malformed, truncated, encrypted, oversized or unsupported archives and members give
// none. A value used by one thread at a time.
class ZipReader {
public:
    struct Entry {
        QString name;  // raw name bytes as UTF-8, invalid sequences as U+FFFD
        std::uint16_t method = 0;
        qint64 compressedSize = 0;
        qint64 size = 0;
        qint64 localHeaderOffset = 0;
        bool isEncrypted = false;
        qint64 index = 0;  // position in the central directory

        bool operator==(const Entry&) const = default;
    };

    // No member larger than this (uncompressed) is ever read.
    static constexpr qint64 maxMemberSize = 67'108'864;

    // The entries of the archive, in central directory order, or none when the bytes are not a
    // readable archive.
    static std::optional<QList<Entry>> readCentralDirectory(const QByteArray& data);
    // An archive that can be read, or none.
    static std::optional<ZipReader> open(const QByteArray& data);

    const QByteArray& data() const { return m_data; }
    const QList<Entry>& entries() const { return m_entries; }
    QStringList names() const;

    // The bytes of the first entry of that exact name (a failure there is final), or none.
    std::optional<QByteArray> read(const QString& name) const;
    // The member's uncompressed bytes, or none.
    std::optional<QByteArray> read(const Entry& entry) const;

private:
    struct Archive;
    ZipReader(QByteArray data, QList<Entry> entries, std::shared_ptr<Archive> archive);

    QByteArray m_data;
    QList<Entry> m_entries;
    std::shared_ptr<Archive> m_archive;
};
