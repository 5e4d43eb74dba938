#include "Shared/PrivateTemporary.h"

#include "Base/Log.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

bool PrivateTemporary::isPrivateFolder(const QString& path)
{
    struct stat info { };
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

namespace {

// mkdir of `name` inside the private folder; when absent, `error` holds errno (0 for a name or
// parent that was refused before anything was tried).
std::optional<PrivateTemporary::MadeFolder> makeTemporaryIn(const QString& name, QString& path, int& error)
{
    error = 0;
    const std::optional<QString> parent = PrivateTemporary::folder();
    if (!parent || name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    path = QDir(*parent).filePath(name);
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0) {
        error = errno;
        return std::nullopt;
    }
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return PrivateTemporary::MadeFolder{path, std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)};
}

void logTemporaryNotMade(const QString& path, int error)
{
    Log::app().error(
        QStringLiteral("The temporary folder %1 could not be made: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

}  // namespace

std::optional<PrivateTemporary::MadeFolder> PrivateTemporary::makeFolder(const QString& name)
{
    QString path;
    int error = 0;
    std::optional<MadeFolder> made = makeTemporaryIn(name, path, error);
    if (!made && error != 0) logTemporaryNotMade(path, error);
    return made;
}

std::optional<PrivateTemporary::MadeFolder> PrivateTemporary::makeFreeFolder(const QString& stem)
{
    QString path;
    int error = 0;
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString name = attempt == 1 ? stem : QStringLiteral("%1-%2").arg(stem).arg(attempt);
        if (std::optional<MadeFolder> made = makeTemporaryIn(name, path, error)) return made;
        if (error != EEXIST) break;
    }
    if (error != 0) logTemporaryNotMade(path, error);
    return std::nullopt;
}

bool PrivateTemporary::removeFolder(const MadeFolder& made)
{
    if (made.path.isEmpty()) return false;
    struct stat info { };
    if (::lstat(QFile::encodeName(made.path).constData(), &info) != 0) return errno == ENOENT;
    if (!S_ISDIR(info.st_mode) || std::uint64_t(info.st_dev) != made.device || std::uint64_t(info.st_ino) != made.inode
        || !isPrivateFolder(made.path)) {
        Log::app().error(QStringLiteral("The temporary folder %1 was replaced; it is left alone").arg(made.path));
        return false;
    }
    if (!QDir(made.path).removeRecursively()) {
        Log::app().error(QStringLiteral("The temporary folder %1 could not be removed").arg(made.path));
        return false;
    }
    return true;
}
