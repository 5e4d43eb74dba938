#include "ClipboardStore/ClipboardStoreFiles.h"

#include "Base/AtomicFile.h"
#include "Base/BoundedFile.h"
#include "Base/WriteAll.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

QString describe(const QString& step, const QString& path, int err)
{
    return QStringLiteral("%1 %2：%3").arg(step, path, QString::fromLocal8Bit(std::strerror(err)));
}

class PosixStoreFiles final : public ClipboardStoreFiles {
public:
    ReadResult read(const QString& path) override
    {
        BoundedFile::Contents contents = BoundedFile::read(path, readLimit);
        ReadResult result;
        result.missing = contents.missing();
        result.error = std::move(contents.description);
        result.data = std::move(contents.data);
        return result;
    }

    Status write(const QString& path, const QByteArray& data) override
    {
        const AtomicFile::Result r = AtomicFile::write(path, data, AtomicFile::ownerReadWrite);
        if (r) return {};
        return Status::failure(QStringLiteral("写入 %1：%2").arg(path, r.error));
    }

    Status writeStreamed(const QString& path, const Producer& produce) override
    {
        // Small pieces (the commas, short items) are gathered; a large one goes out as it is. Every
        // few megabytes the system is told to start putting what was written on the disk, so that
        // the flush before the rename finds little left to do.
        constexpr qsizetype gather = qsizetype(1) << 18;
        constexpr off_t writeBackStep = off_t(8) << 20;
        const AtomicFile::Result r = AtomicFile::writeWith(
            path,
            [&](int fd, QString* error) {
                QByteArray pending;
                bool failed = false;
                off_t written = 0, handedOn = 0;
                const auto flush = [&](const QByteArray& bytes) {
                    if (Descriptor::writeAll(fd, bytes)) {
                        written += off_t(bytes.size());
                        if (written - handedOn >= writeBackStep) {
                            ::sync_file_range(fd, handedOn, written - handedOn, SYNC_FILE_RANGE_WRITE);
                            handedOn = written;
                        }
                        return true;
                    }
                    *error = QStringLiteral("write: ") + QString::fromLocal8Bit(std::strerror(errno));
                    failed = true;
                    return false;
                };
                const bool produced = produce([&](const QByteArray& piece) {
                    if (pending.size() + piece.size() <= gather) {
                        pending.append(piece);
                        return true;
                    }
                    if (!pending.isEmpty() && !flush(std::exchange(pending, QByteArray()))) return false;
                    if (piece.size() >= gather) return flush(piece);
                    pending.append(piece);
                    return true;
                });
                if (produced && !pending.isEmpty()) flush(pending);
                if (!produced && !failed) *error = QStringLiteral("内容未能生成");
                return produced && !failed;
            },
            AtomicFile::ownerReadWrite);
        if (r) return {};
        return Status::failure(QStringLiteral("写入 %1：%2").arg(path, r.error));
    }

    Status copy(const QString& from, const QString& to) override
    {
        const BoundedFile::Opened opened = BoundedFile::open(from, readLimit);
        if (!opened) return Status::failure(BoundedFile::describe(from, opened.refusal, opened.error, readLimit));
        const int source = opened.fd;
        const AtomicFile::Result r = AtomicFile::writeWith(
            to,
            [&](int target, QString* error) {
                std::vector<char> buffer(1 << 16);
                for (;;) {
                    const ssize_t n = ::read(source, buffer.data(), buffer.size());
                    if (n == 0) return true;
                    if (n < 0) {
                        if (errno == EINTR) continue;
                        *error = describe(QStringLiteral("读取"), from, errno);
                        return false;
                    }
                    if (!Descriptor::writeAll(target, buffer.data(), std::size_t(n))) {
                        *error = describe(QStringLiteral("写入"), to, errno);
                        return false;
                    }
                }
            },
            AtomicFile::ownerReadWrite);
        ::close(source);
        if (r) return {};
        return Status::failure(QStringLiteral("复制 %1：%2").arg(from, r.error));
    }

    Status append(const QString& path, qint64 keep, const QByteArray& data) override
    {
        // Never through a link, never blocking on what is no regular file.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return Status::failure(describe(QStringLiteral("打开"), path, errno));
        const auto fail = [&](const QString& step, int err) {
            ::close(fd);
            return Status::failure(describe(step, path, err));
        };
        struct stat info { };
        if (::fstat(fd, &info) != 0) return fail(QStringLiteral("查看"), errno);
        if (!S_ISREG(info.st_mode)) return fail(QStringLiteral("追加到"), EINVAL);
        if (info.st_size < keep) return fail(QStringLiteral("追加到"), ESPIPE);
        if (info.st_size > keep && ::ftruncate(fd, keep) != 0) return fail(QStringLiteral("截断"), errno);
        if (::lseek(fd, keep, SEEK_SET) != keep) return fail(QStringLiteral("定位"), errno);
        if (!Descriptor::writeAll(fd, data) || ::fdatasync(fd) != 0) {
            const int err = errno;
            // What went out of a record that did not is taken back.
            if (::ftruncate(fd, keep) == 0) ::fdatasync(fd);
            return fail(QStringLiteral("写入"), err);
        }
        ::close(fd);
        return {};
    }

    Status rename(const QString& from, const QString& to) override
    {
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return {};
        return Status::failure(describe(QStringLiteral("重命名"), from, errno));
    }

    Status remove(const QString& path) override
    {
        if (::unlink(QFile::encodeName(path).constData()) == 0) return {};
        return Status::failure(describe(QStringLiteral("删除"), path, errno));
    }

    std::optional<QStringList> list(const QString& folder) override
    {
        // A symbolic link in place of the folder is not listed: the sweep deletes what it lists.
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return std::nullopt;
        }
        QStringList names;
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            names.append(QFile::decodeName(name));
        }
        ::closedir(dir);
        return names;
    }

    Status createFolder(const QString& path) override
    {
        const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
        const QStringList pieces = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QString current;
        for (const QString& piece : pieces) {
            current += QLatin1Char('/') + piece;
            const QByteArray native = QFile::encodeName(current);
            if (::mkdir(native.constData(), 0700) == 0) {
                // The umask may have taken bits away, never added any; set the mode exactly.
                if (::chmod(native.constData(), 0700) != 0)
                    return Status::failure(describe(QStringLiteral("设置权限"), current, errno));
                continue;
            }
            const int err = errno;
            // The folders above may be reached through links (a home folder often is); the folder
            // itself may not, or what goes into it would land elsewhere.
            struct stat info { };
            const bool last = current.size() == absolute.size();
            if (err == EEXIST && (last ? ::lstat : ::stat)(native.constData(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
            return Status::failure(describe(QStringLiteral("创建文件夹"), current, err == EEXIST ? ENOTDIR : err));
        }
        return {};
    }
};

}  // namespace

ClipboardStoreFiles::Status ClipboardStoreFiles::writeStreamed(const QString& path, const Producer& produce)
{
    QByteArray data;
    if (!produce([&data](const QByteArray& piece) {
            data.append(piece);
            return true;
        }))
        return Status::failure(QStringLiteral("写入 %1：内容未能生成").arg(path));
    return write(path, data);
}

ClipboardStoreFiles::Status ClipboardStoreFiles::append(const QString& path, qint64 keep, const QByteArray& data)
{
    ReadResult file = read(path);
    if (!file.data) return Status::failure(QStringLiteral("读取 %1：%2").arg(path, file.error));
    if (file.data->size() < keep) return Status::failure(QStringLiteral("追加到 %1：文件比已知的短").arg(path));
    file.data->truncate(keep);
    file.data->append(data);
    return write(path, *file.data);
}

std::shared_ptr<ClipboardStoreFiles> ClipboardStoreFiles::posix()
{
    static const std::shared_ptr<ClipboardStoreFiles> files = std::make_shared<PosixStoreFiles>();
    return files;
}
