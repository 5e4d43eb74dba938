#include "FileSearch/Query/FileSearchMetadata.h"

#include <QByteArray>
#include <QFile>

#include <sys/stat.h>

std::optional<FileSearchMetadata> FileSearchMetadata::read(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty()) return std::nullopt;
    struct stat status { };
    if (::lstat(native.constData(), &status) != 0) return std::nullopt;
    FileSearchMetadata metadata;
    metadata.modified = double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1'000'000'000.0;
    if (S_ISREG(status.st_mode)) metadata.size = std::int64_t(status.st_size);
    return metadata;
}
