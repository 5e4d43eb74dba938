#include "BenchFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

namespace benchFolder {
namespace {

QString markerPath(const QString& path) { return path + QLatin1Char('/') + QLatin1String(markerName); }

[[noreturn]] void stop(const QString& message)
{
    std::fprintf(stderr, "benchmark: %s\n", message.toLocal8Bit().constData());
    std::exit(1);
}

[[noreturn]] void refuse(const QString& path, const QString& reason)
{
    stop(QStringLiteral("will not remove or reuse %1: %2. A benchmark removes only a folder that it made itself, "
                        "which holds its marker file %3; move or remove %1 yourself and run the benchmark again.")
             .arg(path, reason, QLatin1String(markerName)));
}

// Stops the process unless `path` is a real folder (not a symbolic link) holding a benchmark's marker
// (a plain file); false when nothing is there.
bool checkOwn(const QString& path)
{
    struct stat folder { };
    if (::lstat(QFile::encodeName(path).constData(), &folder) != 0) {
        if (errno == ENOENT) return false;
        refuse(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (S_ISLNK(folder.st_mode)) refuse(path, QStringLiteral("it is a symbolic link to %1").arg(QFile::symLinkTarget(path)));
    if (!S_ISDIR(folder.st_mode)) refuse(path, QStringLiteral("it is not a folder"));
    struct stat marker { };
    if (::lstat(QFile::encodeName(markerPath(path)).constData(), &marker) != 0 || !S_ISREG(marker.st_mode))
        refuse(path, QStringLiteral("it holds no marker of a benchmark"));
    return true;
}

void writeMarker(const QString& path, const QByteArray& state)
{
    QSaveFile marker(markerPath(path));
    if (!marker.open(QIODevice::WriteOnly) || marker.write(state) != state.size() || !marker.commit())
        stop(QStringLiteral("could not write %1: %2").arg(markerPath(path), marker.errorString()));
}

}  // namespace

std::optional<QByteArray> state(const QString& path)
{
    QFile marker(markerPath(path));
    if (!QFileInfo(path).isDir() || !marker.open(QIODevice::ReadOnly)) return std::nullopt;
    return marker.readAll();
}

void makeAfresh(const QString& path, const QByteArray& state)
{
    remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (::mkdir(QFile::encodeName(path).constData(), 0755) != 0)
        stop(QStringLiteral("could not make the folder %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    writeMarker(path, state);
}

void setState(const QString& path, const QByteArray& state)
{
    if (!checkOwn(path)) stop(QStringLiteral("the folder %1 is gone").arg(path));
    writeMarker(path, state);
}

void remove(const QString& path)
{
    if (checkOwn(path) && !QDir(path).removeRecursively()) stop(QStringLiteral("could not remove all of %1").arg(path));
}

}  // namespace benchFolder
