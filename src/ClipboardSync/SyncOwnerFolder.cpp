#include "ClipboardSync/SyncOwnerFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace SyncOwnerFolder {
namespace {

QString ownerFolderFailure(const QString& path, int error)
{
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

bool isFolder(const QByteArray& path)
{
    struct stat st { };
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::optional<QString> create(const QString& path)
{
    if (path.isEmpty()) return QStringLiteral("no folder");
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (isFolder(QFile::encodeName(clean))) return std::nullopt;
    // From the top down: each missing folder is made here, so each gets the mode.
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray encoded = QFile::encodeName(current);
        if (isFolder(encoded)) continue;
        if (::mkdir(encoded.constData(), 0700) != 0) {
            const int error = errno;
            if (error == EEXIST && isFolder(encoded)) continue;  // made by someone else meanwhile
            return ownerFolderFailure(current, error == EEXIST ? ENOTDIR : error);
        }
        // The mode asked for at creation is narrowed by the umask, never widened; set it exactly.
        if (::chmod(encoded.constData(), 0700) != 0) return ownerFolderFailure(current, errno);
    }
    return std::nullopt;
}

}  // namespace SyncOwnerFolder
