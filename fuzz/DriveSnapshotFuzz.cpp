// A drive snapshot file as the index reads it back from disk: any bytes are refused or read without
// a crash, and every table that is accepted only points inside its own bytes.
#include "FileSearch/Index/DriveIndexCache.h"

#include <QString>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = ::memfd_create("snapshot", MFD_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0) break;
        written += std::size_t(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    const QString root = QStringLiteral("/media/u/STICK");
    const auto result = DriveIndexCache::read(fd, qint64(written), root, QStringLiteral("uuid:fuzz"), {});
    ::close(fd);
    if (!result.snapshot) return 0;
    for (auto it = result.snapshot->folders.cbegin(); it != result.snapshot->folders.cend(); ++it) {
        if (it.key() != root && !it.key().startsWith(root + QLatin1Char('/'))) std::abort();
        const FolderEntries& t = it.value();
        for (const FolderEntries::Item& item : t.items) {
            const qint64 end = qint64(item.pinyinStart()) + item.pinyinLength;
            if (qint64(item.nameStart) + item.nameLength > t.bytes.size() || qint64(item.lowerStart()) + item.lowerLength > t.bytes.size()
                || end > t.bytes.size() || item.stemLength > item.lowerLength)
                std::abort();
        }
    }
    return 0;
}
