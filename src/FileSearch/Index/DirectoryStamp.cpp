#include "FileSearch/Index/DirectoryStamp.h"

#include <QByteArray>
#include <QFile>
#include <QHash>

#include <sys/stat.h>

std::optional<DirectoryStamp> DirectoryStamp::at(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status { };
    if (native.isEmpty() || ::lstat(native.constData(), &status) != 0) return std::nullopt;
    return from(status);
}

std::optional<DirectoryStamp> DirectoryStamp::from(const struct stat& status)
{
    if (!S_ISDIR(status.st_mode)) return std::nullopt;
    return DirectoryStamp{std::uint64_t(status.st_dev),        std::uint64_t(status.st_ino),
                          std::int64_t(status.st_mtim.tv_sec), std::int64_t(status.st_mtim.tv_nsec),
                          std::int64_t(status.st_ctim.tv_sec), std::int64_t(status.st_ctim.tv_nsec)};
}

std::size_t DirectoryStamp::fingerprint() const { return qHash(*this, qGlobalQHashSeed()); }

std::size_t qHash(const DirectoryStamp& s, std::size_t seed) noexcept
{
    return qHashMulti(seed, s.device, s.inode, s.modifiedSeconds, s.modifiedNanoseconds, s.changedSeconds, s.changedNanoseconds);
}
