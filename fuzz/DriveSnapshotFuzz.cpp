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
            if (qint64(item.nameStart) + item.nameLength > t.bytes.size()
                || qint64(item.lowerStart()) + item.lowerLength > t.bytes.size() || t.stemLength(item) > item.lowerLength)
                std::abort();
            // A name kept as its lower-case form has its case mask inside the table too.
            if (item.cased()
                && qint64(item.nameStart) + item.nameLength + FolderEntries::Item::caseMaskBytes(item.nameLength)
                       > t.bytes.size())
                std::abort();
            if (!item.hasPinyin()) continue;
            // The pinyin form's length lies in front of it: one byte, or 255 and two more.
            const qint64 start = item.pinyinStart();
            if (start >= t.bytes.size() || (std::uint8_t(t.bytes[start]) == 255 && start + 3 > t.bytes.size())) std::abort();
            const QByteArrayView form = t.pinyin(item);
            if (form.data() + form.size() > t.bytes.constData() + t.bytes.size()) std::abort();
        }
    }
    return 0;
}
