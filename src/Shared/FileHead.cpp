#include "Shared/FileHead.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<QByteArray> FileHead::read(const QString& path, qint64 maxBytes, qint64 minSize, qint64 maxSize, qint64* sizeSeen)
{
    if (path.isEmpty() || maxBytes < 0) return std::nullopt;
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;

    std::optional<QByteArray> result;
    struct stat status { };
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (regular && sizeSeen) *sizeSeen = status.st_size;
    if (regular && status.st_size >= minSize && status.st_size <= maxSize) {
        QByteArray bytes(static_cast<qsizetype>(std::min<qint64>(maxBytes, status.st_size)), Qt::Uninitialized);
        qsizetype filled = 0;
        while (filled < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            filled += got;
        }
        bytes.truncate(filled);
        result = std::move(bytes);
    }
    ::close(fd);
    return result;
}
