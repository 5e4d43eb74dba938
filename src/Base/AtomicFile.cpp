#include "Base/AtomicFile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {
namespace {

Result failure(const QString& step, int err)
{
    return Result{false, step + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err))};
}

} // namespace

Result write(const QString& path, const QByteArray& data, int mode)
{
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    QByteArray pattern = folder + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX";

    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return failure(QStringLiteral("create temporary file"), errno);

    auto abandon = [&](const QString& step) {
        const int err = errno;
        ::close(fd);
        ::unlink(pattern.constData());
        return failure(step, err);
    };

    if (::fchmod(fd, mode_t(mode)) != 0) return abandon(QStringLiteral("set mode"));
    const char* bytes = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, bytes, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon(QStringLiteral("write"));
        }
        bytes += n;
        left -= n;
    }
    if (::fsync(fd) != 0) return abandon(QStringLiteral("flush"));
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(pattern.constData());
        return failure(QStringLiteral("close"), err);
    }
    if (::rename(pattern.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        const int err = errno;
        ::unlink(pattern.constData());
        return failure(QStringLiteral("rename"), err);
    }
    return Result{true, {}};
}

Result ensureFolder(const QString& path, int mode)
{
    if (!QDir().mkpath(path)) return Result{false, QStringLiteral("create folder ") + path};
    if (::chmod(QFile::encodeName(path).constData(), mode_t(mode)) != 0)
        return failure(QStringLiteral("set folder mode"), errno);
    return Result{true, {}};
}

} // namespace AtomicFile
