#pragma once

#include "ClipboardStore/ClipboardStoreFiles.h"
#include "FaultyStoreFiles.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

// Archives built by the tests with libzip, and the byte patches for what libzip will not write.
namespace BackupZip {

struct Entry {
    std::string name;
    QByteArray data;
    bool folder = false;
    unsigned unixMode = 0;  // file type and permissions for the external attributes; 0: libzip's own
};

inline bool write(const QString& path, const std::vector<Entry>& entries)
{
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) return false;
    for (const Entry& entry : entries) {
        zip_int64_t index = -1;
        if (entry.folder) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            zip_source_t* source = zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
            if (index < 0) zip_source_free(source);
        }
        if (index < 0) {
            zip_discard(archive);
            return false;
        }
        if (entry.unixMode != 0)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(entry.unixMode) << 16);
    }
    return zip_close(archive) == 0;
}

// Entry name to content ("" for folders), or nothing when the archive does not open.
inline std::optional<std::map<std::string, QByteArray>> read(const QString& path)
{
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive) return std::nullopt;
    std::map<std::string, QByteArray> entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        QByteArray data(qsizetype(stat.size), '\0');
        if (stat.size > 0) {
            zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
            zip_fread(file, data.data(), stat.size);
            zip_fclose(file);
        }
        entries[stat.name] = data;
    }
    zip_discard(archive);
    return entries;
}

inline std::uint16_t u16(const QByteArray& b, qsizetype at)
{
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}
inline std::uint32_t u32(const QByteArray& b, qsizetype at)
{
    return std::uint32_t(u16(b, at)) | std::uint32_t(u16(b, at + 2)) << 16;
}
inline void put32(QByteArray& b, qsizetype at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xff);
}

// Calls `patch` with the offsets of the central and the local header of the entry `name`.
inline bool patchEntry(QByteArray& zip, const std::string& name,
                       const std::function<void(QByteArray&, qsizetype central, qsizetype local)>& patch)
{
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0) return false;
    qsizetype at = qsizetype(u32(zip, end + 16));
    for (int i = 0; i < u16(zip, end + 10); ++i) {
        const int nameLength = u16(zip, at + 28);
        const qsizetype next = at + 46 + nameLength + u16(zip, at + 30) + u16(zip, at + 32);
        if (zip.mid(at + 46, nameLength) == QByteArray::fromStdString(name)) {
            patch(zip, at, qsizetype(u32(zip, at + 42)));
            return true;
        }
        at = next;
    }
    return false;
}
// The same field in both headers: central offset, local offset.
inline bool set32(QByteArray& zip, const std::string& name, int centralField, int localField, std::uint32_t value)
{
    return patchEntry(zip, name, [&](QByteArray& b, qsizetype central, qsizetype local) {
        put32(b, central + centralField, value);
        put32(b, local + localField, value);
    });
}
inline bool setCrc(QByteArray& zip, const std::string& name, std::uint32_t crc) { return set32(zip, name, 16, 14, crc); }
inline bool setUncompressedSize(QByteArray& zip, const std::string& name, std::uint32_t size)
{
    return set32(zip, name, 24, 22, size);
}
inline bool markEncrypted(QByteArray& zip, const std::string& name)
{
    return patchEntry(zip, name, [](QByteArray& b, qsizetype central, qsizetype local) {
        b[central + 8] = char(b[central + 8] | 1);
        b[local + 6] = char(b[local + 6] | 1);
    });
}
// Renames an entry in both headers (names of the same length).
inline bool rename(QByteArray& zip, const std::string& from, const std::string& to)
{
    return patchEntry(zip, from, [&](QByteArray& b, qsizetype central, qsizetype local) {
        b.replace(central + 46, qsizetype(to.size()), QByteArray::fromStdString(to));
        b.replace(local + 30, qsizetype(to.size()), QByteArray::fromStdString(to));
    });
}

}  // namespace BackupZip

// Every file and folder below `root`, by relative path, with the content of files and the kind of
// anything else; links are listed as links, never followed.
inline std::map<QString, QByteArray> folderState(const QString& root)
{
    std::map<QString, QByteArray> state;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString relative = QDir(root).relativeFilePath(path);
        if (info.isSymLink()) {
            state[relative] = "<link>" + QFile::encodeName(info.symLinkTarget());
        } else if (info.isDir()) {
            state[relative] = "<folder>";
        } else {
            QFile file(path);
            state[relative] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        }
    }
    return state;
}

inline bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(data) == data.size();
}
inline QByteArray readFile(const QString& path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

inline int fileMode(const QString& path)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    return int(info.st_mode & 07777);
}

// Runs the main thread's queue until `done` (at most 20 s).
inline bool waitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(20'000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The real file system, where a test can make an operation fail by a rule on its paths, and stop
// one operation until it lets it go.
class HookedFiles final : public FaultyStoreFiles {
public:
    // Whether the operation on `path` (and `to` for a rename) fails.
    std::function<bool(Op, const QString& path, const QString& to)> failWhen;
    // The operation that waits in place until release().
    std::function<bool(Op, const QString& path)> holdWhen;

    bool waitUntilHeld()
    {
        std::unique_lock lock(m_mutex);
        return m_wake.wait_for(lock, std::chrono::seconds(20), [this] { return m_holding; });
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
    }

private:
    bool fails(Op op, const QString& path, const QString& to) override
    {
        if (holdWhen && holdWhen(op, path)) {
            std::unique_lock lock(m_mutex);
            m_holding = true;
            m_wake.notify_all();
            m_wake.wait_for(lock, std::chrono::seconds(20), [this] { return m_released; });
        }
        return failWhen && failWhen(op, path, to);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_holding = false;
    bool m_released = false;
};
