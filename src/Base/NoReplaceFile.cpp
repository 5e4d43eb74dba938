#include "Base/NoReplaceFile.h"

#include "Base/WriteAll.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NoReplaceFileDetail {

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

QString systemError(const char* what, int code)
{
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromLocal8Bit(std::strerror(code)));
}

NoReplaceFile::Result failure(const char* what, int code)
{
    return {code == EEXIST ? NoReplaceFile::Outcome::exists : NoReplaceFile::Outcome::failed, systemError(what, code)};
}

// Moves `from` onto `to` only when nothing is at `to`.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a hard link refuses an existing name as well.
    if (::link(from.constData(), to.constData()) != 0) return errno;
    ::unlink(from.constData());
    return 0;
}

NoReplaceFile::Result copyFile(const QByteArray& from, const QByteArray& to, mode_t mode)
{
    // Not blocking: a FIFO put in place of the file since it was looked at is refused, not waited on.
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (in < 0) return failure("open source", errno);
    struct stat opened { };
    if (::fstat(in, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(in);
        return {NoReplaceFile::Outcome::failed, QStringLiteral("not a file, folder or link")};
    }
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0777);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        return failure("create", code);
    }
    char buffer[1 << 16];
    int code = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            code = errno;
            break;
        }
        if (!Descriptor::writeAll(out, buffer, std::size_t(got))) {
            code = errno;
            break;
        }
    }
    ::close(in);
    if (::close(out) != 0 && code == 0) code = errno;
    if (code != 0) {
        ::unlink(to.constData());
        return {NoReplaceFile::Outcome::failed, systemError("copy", code)};
    }
    return {NoReplaceFile::Outcome::created, {}};
}

NoReplaceFile::Result copyEntry(const QByteArray& from, const QByteArray& to);

NoReplaceFile::Result copyFolder(const QByteArray& from, const QByteArray& to, mode_t mode)
{
    if (::mkdir(to.constData(), 0700) != 0) return failure("create folder", errno);
    DIR* dir = ::opendir(from.constData());
    if (!dir) {
        const int code = errno;
        ::rmdir(to.constData());
        return {NoReplaceFile::Outcome::failed, systemError("read folder", code)};
    }
    NoReplaceFile::Result result{NoReplaceFile::Outcome::created, {}};
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        result = copyEntry(from + '/' + name, to + '/' + name);
        if (result.outcome != NoReplaceFile::Outcome::created) {
            // Inside a folder we just made, a name that exists is a failure, not a reason to renumber.
            result.outcome = NoReplaceFile::Outcome::failed;
            break;
        }
    }
    ::closedir(dir);
    if (result.outcome != NoReplaceFile::Outcome::created) {
        // Half a copy is no copy: remove the folder this call made (links inside are not followed).
        QDir(QFile::decodeName(to)).removeRecursively();
        return result;
    }
    ::chmod(to.constData(), mode & 07777);
    return result;
}

NoReplaceFile::Result copyEntry(const QByteArray& from, const QByteArray& to)
{
    struct stat info { };
    if (::lstat(from.constData(), &info) != 0) return {NoReplaceFile::Outcome::failed, systemError("read", errno)};
    if (S_ISLNK(info.st_mode)) {
        QByteArray target(static_cast<qsizetype>(info.st_size) + 256, '\0');
        const ssize_t length = ::readlink(from.constData(), target.data(), static_cast<size_t>(target.size()));
        if (length < 0) return {NoReplaceFile::Outcome::failed, systemError("read link", errno)};
        target.truncate(length);
        if (::symlink(target.constData(), to.constData()) != 0) return failure("create link", errno);
        return {NoReplaceFile::Outcome::created, {}};
    }
    if (S_ISDIR(info.st_mode)) return copyFolder(from, to, info.st_mode);
    if (S_ISREG(info.st_mode)) return copyFile(from, to, info.st_mode);
    return {NoReplaceFile::Outcome::failed, QStringLiteral("not a file, folder or link")};
}

}  // namespace NoReplaceFileDetail

using namespace NoReplaceFileDetail;

bool NoReplaceFile::exists(const QString& path)
{
    struct stat info { };
    return ::lstat(encoded(path).constData(), &info) == 0;
}

NoReplaceFile::Result NoReplaceFile::write(const QString& path, const QByteArray& data, int mode)
{
    const QByteArray target = encoded(path);
    const qsizetype slash = target.lastIndexOf('/');
    QByteArray pattern = (slash >= 0 ? target.left(slash + 1) : QByteArray()) + ".tovrane-new-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return {Outcome::failed, systemError("create", errno)};
    int code = 0;
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0 || !Descriptor::writeAll(fd, data) || ::fsync(fd) != 0) code = errno;
    if (::close(fd) != 0 && code == 0) code = errno;
    if (code == 0) code = renameNoReplace(pattern, target);
    if (code != 0) {
        ::unlink(pattern.constData());
        return failure("write", code);
    }
    return {Outcome::created, {}};
}

NoReplaceFile::Result NoReplaceFile::copy(const QString& source, const QString& destination)
{
    return copyEntry(encoded(source), encoded(destination));
}
