#include "FileSearch/Index/FileIndex.h"

#include "Platform/Host.h"
#include "Platform/Volumes.h"
#include "Shared/Text.h"

#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The case-folding attribute of the kernel's file systems (ext4, f2fs).
constexpr long caseFoldFlag = 0x40000000;

bool foldsCase(const QString& path)
{
    QString folder = path;
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        folder = slash <= 0 ? QStringLiteral("/") : folder.left(slash);
    }
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    long flags = 0;
    const bool read = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    return read && (flags & caseFoldFlag) != 0;
}

QString comparable(const QString& path) { return Text::lowercased(Text::nfc(path)); }

} // namespace

bool FileIndex::supportsCaseSensitiveNames(const QString& path)
{
    const Volumes::Table table = Host::current().volumes().mounted();
    const Volumes::Mount* best = nullptr;
    for (const Volumes::Mount& m : table.mounts) {
        const bool under = m.mountPoint == QLatin1String("/") || path == m.mountPoint
            || path.startsWith(m.mountPoint + QLatin1Char('/'));
        if (under && (!best || m.mountPoint.size() >= best->mountPoint.size())) best = &m;
    }
    if (best) {
        static const QStringList caseless{QStringLiteral("vfat"), QStringLiteral("exfat"), QStringLiteral("ntfs"),
                                          QStringLiteral("ntfs3"), QStringLiteral("fuseblk"), QStringLiteral("hfsplus")};
        if (caseless.contains(best->type)) return false;
    }
    return !foldsCase(path);
}

std::optional<FileSearchResult> FileIndex::existingFile(const QString& path, std::vector<FileSearchResult>& results)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    const bool isFolder = S_ISDIR(st.st_mode);

    auto taken = [&](std::vector<FileSearchResult>::iterator it) {
        FileSearchResult r = std::move(*it);
        results.erase(it);
        r.score = 1000;
        r.snippet.reset();
        r.nameRank = FileSearchResult::NameRank::partial;
        r.metadata.reset();
        r.isHomophone = false;
        return r;
    };
    for (auto it = results.begin(); it != results.end(); ++it)
        if (it->path == path) return taken(it);
    if (!supportsCaseSensitiveNames(path)) {
        const QString wanted = comparable(path);
        for (auto it = results.begin(); it != results.end(); ++it)
            if (comparable(it->path) == wanted) return taken(it);
    }
    FileSearchResult r;
    r.path = path;
    r.name = path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
    r.isDirectory = isFolder;
    r.score = 1000;
    return r;
}
