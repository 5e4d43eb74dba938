#include "Shared/PrivateTemporary.h"

#include "Base/Log.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

bool PrivateTemporary::isPrivateFolder(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::optional<QString> PrivateTemporary::folder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(runtime))
        && isPrivateFolder(QString::fromLocal8Bit(runtime)))
        return QString::fromLocal8Bit(runtime);
    const QString own = QDir(QDir::tempPath()).filePath(QStringLiteral("tovrane-%1").arg(::geteuid()));
    // mkdir refuses to follow or replace anything already there; what is there must pass the check.
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    if (isPrivateFolder(own)) return own;
    // A link, or a folder of someone else's (or open to others): nothing is written through it.
    Log::app().error(QStringLiteral("The temporary folder %1 is refused: it is not a private folder of this user's").arg(own));
    return std::nullopt;
}
