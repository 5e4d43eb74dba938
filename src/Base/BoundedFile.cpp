#include "Base/BoundedFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BoundedFile {

namespace {

Opened refused(Refusal refusal, int error = 0) { return Opened{-1, 0, refusal, error}; }

// Why opening `name` (in the folder `folder`, or at `path`) failed with `error`.
Opened refusedOpen(int folder, const char* name, int error)
{
    if (error == ENOENT) return refused(Refusal::missing, error);
    if (error == ELOOP) return refused(Refusal::symbolicLink, error);
    struct stat st { };
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) return refused(Refusal::symbolicLink, error);
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return refused(Refusal::notRegular, error);
    }
    return refused(Refusal::unreadable, error);
}

// What an open descriptor is: kept when it is a regular file of at most `limit` bytes.
Opened checked(int fd, qint64 limit)
{
    struct stat st { };
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return refused(Refusal::unreadable, error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refused(Refusal::notRegular, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    if (st.st_size > limit) {
        ::close(fd);
        return refused(Refusal::tooLarge, EFBIG);
    }
    return Opened{fd, qint64(st.st_size), Refusal::none, 0};
}

}  // namespace

Opened open(const QString& path, qint64 limit, Links links)
{
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (links == Links::followed) {
        const QByteArray native = QFile::encodeName(path);
        const int fd = ::open(native.constData(), flags);
        if (fd < 0) {
            const int error = errno;
            return refused(error == ENOENT || error == ENOTDIR ? Refusal::missing : Refusal::unreadable, error);
        }
        return checked(fd, limit);
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QByteArray folderName = slash < 0    ? QByteArrayLiteral(".")
                                  : slash == 0 ? QByteArrayLiteral("/")
                                               : QFile::encodeName(path.left(slash));
    const QByteArray name = QFile::encodeName(slash < 0 ? path : path.mid(slash + 1));
    if (name.isEmpty()) return refused(Refusal::notRegular, EISDIR);

    // The folder itself is not followed either: a link in place of it would lead the read elsewhere.
    const int folder = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        const int error = errno;
        if (error == ENOTDIR) {
            // A link, or a file standing where the folder should be.
            struct stat st { };
            if (::lstat(folderName.constData(), &st) == 0 && S_ISLNK(st.st_mode)) return refused(Refusal::symbolicLink, error);
            return refused(Refusal::missing, error);
        }
        return refusedOpen(AT_FDCWD, folderName.constData(), error);
    }
    const int fd = ::openat(folder, name.constData(), flags | O_NOFOLLOW);
    if (fd < 0) {
        const Opened result = refusedOpen(folder, name.constData(), errno);
        ::close(folder);
        return result;
    }
    ::close(folder);
    return checked(fd, limit);
}

Contents read(const QString& path, qint64 limit, Links links)
{
    Contents contents;
    const auto fail = [&](Refusal refusal, int error) {
        contents.refusal = refusal;
        contents.error = error;
        contents.description = describe(path, refusal, error, limit);
        return contents;
    };
    const Opened opened = open(path, limit, links);
    if (!opened) return fail(opened.refusal, opened.error);
    QByteArray bytes(opened.size, Qt::Uninitialized);
    qsizetype done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(opened.fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;  // an error, or shorter than it was a moment ago
            break;
        }
        done += n;
    }
    // One byte more tells whether it grew since it was measured.
    while (error == 0) {
        char probe = 0;
        const ssize_t n = ::read(opened.fd, &probe, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 0) error = n < 0 ? errno : EIO;
        break;
    }
    ::close(opened.fd);
    if (error != 0) {
        if (!bytes.isEmpty()) std::memset(bytes.data(), 0, std::size_t(bytes.size()));
        return fail(Refusal::unreadable, error);
    }
    contents.data = std::move(bytes);
    return contents;
}

QString describe(const QString& path, Refusal refusal, int error, qint64 limit)
{
    QString why;
    switch (refusal) {
    case Refusal::none: return {};
    case Refusal::missing: why = QStringLiteral("不存在"); break;
    case Refusal::notRegular: why = QStringLiteral("不是普通文件"); break;
    case Refusal::symbolicLink: why = QStringLiteral("是符号链接或位于符号链接的文件夹中"); break;
    case Refusal::tooLarge: why = QStringLiteral("大于 %1 字节").arg(limit); break;
    case Refusal::unreadable:
        why = error == EIO ? QStringLiteral("读取时发生变化或输入输出错误") : QString::fromLocal8Bit(std::strerror(error));
        break;
    }
    return QStringLiteral("读取 %1：%2").arg(path, why);
}

}  // namespace BoundedFile
