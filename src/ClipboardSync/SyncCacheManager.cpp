#include "ClipboardSync/SyncCacheManager.h"

#include "Base/NoReplaceFile.h"
#include "ClipboardSync/SyncOwnerFolder.h"
#include "ClipboardSync/SyncPathSanitizer.h"
#include "Shared/AppFolders.h"
#include "Shared/Localization.h"
#include "Shared/PrivateTemporary.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

fs::path fsPath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

QString cacheFailure(const QString& path, int error)
{
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

bool itemExists(const QString& path)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The item's own modification time (a link's, not its target's); none when it cannot be read.
std::optional<WallTime> modificationTime(const fs::path& path)
{
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::seconds(st.st_mtim.tv_sec)
                                                                   + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// The items directly inside a folder, hidden ones included; none when it cannot be listed.
std::optional<std::vector<fs::path>> listFolder(const fs::path& folder)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    std::vector<fs::path> items;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        items.push_back(it->path());
    }
    return items;
}

// Deletes an item with everything in it; links are removed, never followed.
void removeItem(const fs::path& path)
{
    std::error_code ec;
    fs::remove_all(path, ec);
}

}  // namespace

std::int64_t SyncCacheManager::itemSize(const QString& item)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(item).constData(), &st) != 0) return 0;
    if (S_ISREG(st.st_mode)) return std::max<std::int64_t>(st.st_size, 0);
    if (S_ISDIR(st.st_mode)) return directorySize(item);
    return 0;  // a link is never followed
}

SyncCacheManager::SyncCacheManager(std::optional<QString> directory, const Clock& calendar) : m_calendar(calendar)
{
    if (directory && !directory->isEmpty())
        m_root = QDir::cleanPath(*directory);
    else if (const std::optional<QString> caches = AppFolders::caches())
        m_root = *caches + QStringLiteral("/SharedFiles");
    else if (const std::optional<QString> temporary = PrivateTemporary::folder())
        m_root = *temporary + QStringLiteral("/Tovrane/SharedFiles");
}

QString SyncCacheManager::folderName(const QUuid& transferID) { return transferID.toString(QUuid::WithoutBraces).toUpper(); }

SyncCacheManager::Done SyncCacheManager::ensureRootDirectory() const
{
    if (m_root.isEmpty()) return FileError{QStringLiteral("no folder for the received-files cache")};
    if (const std::optional<QString> failure = SyncOwnerFolder::create(m_root)) return FileError{*failure};
    return std::monostate{};
}

SyncCacheManager::Result<QString> SyncCacheManager::stagingFolder(const QUuid& transferID) const
{
    const Done root = ensureRootDirectory();
    if (!root) return root.error();
    const QString folder = m_root + QStringLiteral("/.staging/") + folderName(transferID);
    if (const std::optional<QString> failure = SyncOwnerFolder::create(folder)) return FileError{*failure};
    return folder;
}

void SyncCacheManager::removeStaging(const QUuid& transferID) const
{
    if (m_root.isEmpty()) return;
    removeItem(fsPath(m_root + QStringLiteral("/.staging/") + folderName(transferID)));
}

SyncCacheManager::Result<QList<QUrl>> SyncCacheManager::commitTransfer(const QUuid& transferID,
                                                                       const std::vector<SharedFileEntry>& entries) const
{
    if (m_root.isEmpty()) return FileError{QStringLiteral("no folder for the received-files cache")};
    const QString staging = m_root + QStringLiteral("/.staging/") + folderName(transferID);
    const QString committed = m_root + QLatin1Char('/') + folderName(transferID);
    if (itemExists(committed)) {
        std::error_code ec;
        fs::remove_all(fsPath(committed), ec);
        if (ec) return FileError{committed + QStringLiteral(": ") + QString::fromLocal8Bit(ec.message().c_str())};
    }
    if (::rename(QFile::encodeName(staging).constData(), QFile::encodeName(committed).constData()) != 0)
        return FileError{cacheFailure(staging, errno)};

    QList<QUrl> items;
    QSet<QString> seen;
    for (const SharedFileEntry& entry : entries) {
        const QStringList pieces = entry.relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const QString name = pieces.isEmpty() ? entry.relativePath : pieces.first();
        if (name.isEmpty() || seen.contains(name)) continue;
        seen.insert(name);
        const std::optional<QString> path = SyncPathSanitizer::resolveSafeURL(name, committed);
        if (path && itemExists(*path)) items.append(QUrl::fromLocalFile(*path));
    }
    return items;
}

void SyncCacheManager::clearAll() const
{
    if (m_root.isEmpty()) return;
    const std::optional<std::vector<fs::path>> items = listFolder(fsPath(m_root));
    if (!items) return;
    for (const fs::path& item : *items) removeItem(item);
}

std::int64_t SyncCacheManager::directorySize(const QString& folder)
{
    std::error_code ec;
    fs::recursive_directory_iterator it(fsPath(folder), fs::directory_options::skip_permission_denied, ec);
    if (ec) return 0;
    std::int64_t total = 0;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        struct stat st { };
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode) && st.st_size > 0) total += std::int64_t(st.st_size);
    }
    return total;
}

std::int64_t SyncCacheManager::currentCacheBytes() const
{
    if (m_root.isEmpty() || !itemExists(m_root)) return 0;
    return directorySize(m_root);
}

void SyncCacheManager::prune(std::int64_t maxBytes, int maxAgeDays, WallTime now) const
{
    if (m_root.isEmpty() || !itemExists(m_root)) return;
    const fs::path root = fsPath(m_root);

    // Leftovers of pulls that ended without a commit or a clean-up.
    const WallTime stagingLimit = now - std::chrono::seconds(86'400);
    if (const auto staging = listFolder(root / ".staging")) {
        for (const fs::path& item : *staging) {
            const std::optional<WallTime> date = modificationTime(item);
            if (!date || *date < stagingLimit) removeItem(item);
        }
    }

    const std::optional<std::vector<fs::path>> items = listFolder(root);
    if (!items) return;
    const WallTime ageLimit = now - std::chrono::seconds(std::int64_t(std::max(maxAgeDays, 1)) * 86'400);
    struct Kept {
        fs::path path;
        WallTime date;
        std::int64_t size;
    };
    std::vector<Kept> kept;
    std::int64_t total = 0;
    for (const fs::path& item : *items) {
        if (item.filename() == ".staging") continue;
        const std::optional<WallTime> date = modificationTime(item);
        if (!date || *date < ageLimit) {
            removeItem(item);
            continue;
        }
        const std::int64_t size = itemSize(QFile::decodeName(QByteArray::fromStdString(item.native())));
        kept.push_back({item, *date, size});
        total += size;
    }
    if (maxBytes < 0 || total <= maxBytes) return;
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.date < b.date; });
    for (const Kept& item : kept) {
        if (total <= maxBytes) break;
        removeItem(item.path);
        total -= item.size;
    }
}

std::variant<QList<QUrl>, QString> SyncCacheManager::copyToDownloads(const QList<QUrl>& files,
                                                                     const std::optional<QString>& destinationFolder)
{
    QString folder = destinationFolder.value_or(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    if (folder.isEmpty()) folder = QDir::homePath();
    if (!QDir().mkpath(folder)) return L("无法创建文件夹 %@", folder);
    const QDir dir(folder);
    QList<QUrl> copies;
    for (const QUrl& url : files) {
        QString source = url.toLocalFile();
        while (source.size() > 1 && source.endsWith(QLatin1Char('/'))) source.chop(1);
        // Only the last component of the peer's name is used: the copy stays in the folder.
        QString name = QFileInfo(source).fileName();
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("file");
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const bool hasExtension = dot > 0 && dot + 1 < name.size() && !QFileInfo(source).isDir();
        const QString stem = hasExtension ? name.left(dot) : name;
        const QString extension = hasExtension ? name.mid(dot) : QString();
        for (int n = 1;; ++n) {
            const QString path = dir.filePath(n == 1 ? name : QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension));
            if (NoReplaceFile::exists(path)) continue;
            const NoReplaceFile::Result result = NoReplaceFile::copy(source, path);
            if (result.outcome == NoReplaceFile::Outcome::exists) continue;
            if (result.outcome == NoReplaceFile::Outcome::failed) return result.error;
            copies.append(QUrl::fromLocalFile(path));
            break;
        }
    }
    return copies;
}
