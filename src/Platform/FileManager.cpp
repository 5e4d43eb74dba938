#include "Platform/FileManager.h"

#include <QFile>

#include <algorithm>

#include <sys/stat.h>

namespace {

bool isFolder(const QByteArray& native)
{
    struct stat status { };
    return ::lstat(native.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

FileManager::~FileManager() = default;

bool FileManager::mayHideFilesInOpenFolder(const QString& folder, int) const { return mayHideFiles(folder); }

void FileManager::addNamesIn(std::vector<QByteArray>& names, const QString& folder, const QStringList& paths)
{
    const qsizetype start = folder == QLatin1String("/") ? 1 : folder.size() + 1;
    for (const QString& path : paths) {
        if (path.size() <= start || !path.startsWith(folder) || path[start - 1] != QLatin1Char('/')) continue;
        if (path.indexOf(QLatin1Char('/'), start) >= 0) continue;
        names.push_back(QStringView(path).sliced(start).toUtf8());
    }
}

FileManager::FolderRules FileManager::rulesIn(const QString& folder) const
{
    FolderRules rules;
    addNamesIn(rules.privateNames, folder, privateFolders());
    addNamesIn(rules.trashNames, folder, trashFolders());
    return rules;
}

bool FileManager::isInApplicationFolder(const QString& folder) const { return liesInAny(folder, applicationFolders()); }

bool FileManager::liesInAny(const QString& path, const QStringList& folders)
{
    return std::any_of(folders.cbegin(), folders.cend(), [&](const QString& f) {
        return path.startsWith(f) && (path.size() == f.size() || path[f.size()] == QLatin1Char('/'));
    });
}

bool FileManager::isApplicationBundle(const QString& path)
{
    if (!path.endsWith(QLatin1String(".app"))) return false;
    const QByteArray native = QFile::encodeName(path);
    return isFolder(native) && isFolder(native + "/Contents");
}
