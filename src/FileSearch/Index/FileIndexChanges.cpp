#include "FileSearch/Index/FileIndexChanges.h"

#include "Platform/FileSystemEvents.h"

namespace {

QString changeParentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

}  // namespace

void FileIndexChanges::record(const QString& rawPath, std::uint32_t flags)
{
    using E = FileSystemEvents;
    if ((flags & (E::historyDone | E::unmount)) != 0 || rawPath.isEmpty()) return;
    QString path = rawPath;
    if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    const std::uint32_t kind = flags & (E::itemIsFile | E::itemIsDir | E::itemIsSymlink);

    if ((flags & (E::mustScanSubDirs | E::rootChanged)) != 0) {
        const QString folder = kind == E::itemIsFile || kind == E::itemIsSymlink ? changeParentOf(path) : path;
        directories.insert(folder, true);
        return;
    }
    if (kind == E::itemIsFile) {
        const std::uint32_t rest = flags & ~std::uint32_t(E::itemInodeMetaMod);
        if (rest == (E::itemIsFile | E::itemModified)) {
            if (!files.contains(path)) files.insert(path, FileChange::contents);
        } else {
            files.insert(path, FileChange::checkName);
        }
        return;
    }
    if (kind == 0 && (flags & (E::itemCreated | E::itemRemoved | E::itemRenamed)) == 0) {
        if (!directories.contains(path)) directories.insert(path, false);
        return;
    }
    const QString parent = changeParentOf(path);
    if (!directories.contains(parent)) directories.insert(parent, false);
    if (kind != 0 && (kind & E::itemIsDir) == 0) return;
    if (!directories.contains(path)) directories.insert(path, false);
}
