#include "FileSearch/Index/FileSearchFolder.h"

#include "FileSearch/Index/IndexedFolders.h"
#include "Shared/Text.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::optional<QString> resolvedPath(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty()) return std::nullopt;
    char* resolved = ::realpath(native.constData(), nullptr);
    if (!resolved) return std::nullopt;
    QString result = QFile::decodeName(resolved);
    std::free(resolved);
    return result;
}

// A path as the cache knows it: paths that differ only in composed or decomposed characters are
// one folder.
QString cacheKey(const QString& path) { return Text::isNFC(path) ? path : Text::nfc(path); }

bool sameIgnoringCase(const QString& a, const QString& b) { return Text::folded(a) == Text::folded(b); }

}  // namespace

FileSearchFolder::FileSearchFolder(QString path, Reader reader)
    : m_path(std::move(path)), m_prefix(m_path == QLatin1String("/") ? m_path : m_path + QLatin1Char('/')),
      m_reader(reader ? std::move(reader) : Reader([](const QString& folder, const FileSearchDirectory::Cancelled& isCancelled) {
          return FileSearchDirectory::read(folder, false, isCancelled);
      }))
{
}

std::optional<QString> FileSearchFolder::physicalRoot() const
{
    {
        std::lock_guard guard(m_lock);
        if (m_resolvedPhysicalRoot) return m_cachedPhysicalRoot;
    }
    std::optional<QString> resolved = resolvedPath(m_path);
    std::lock_guard guard(m_lock);
    if (!m_resolvedPhysicalRoot) {
        // A failed resolution is kept too: this scope never resolves again.
        m_cachedPhysicalRoot = std::move(resolved);
        m_resolvedPhysicalRoot = true;
    }
    return m_cachedPhysicalRoot;
}

bool FileSearchFolder::liesInside(const QString& realPath, const QString& root) const
{
    if (realPath == root) return true;
    if (root == QLatin1String("/")) return realPath.startsWith(QLatin1Char('/'));
    return realPath.size() > root.size() && realPath.startsWith(root) && realPath[root.size()] == QLatin1Char('/');
}

bool FileSearchFolder::rootIsAvailable() const
{
    const QByteArray native = QFile::encodeName(m_path);
    struct stat status { };
    if (native.isEmpty() || ::lstat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    if (::access(native.constData(), R_OK | X_OK) != 0) return false;
    const std::optional<QString> root = physicalRoot();
    if (!root) return false;
    const std::optional<QString> now = resolvedPath(m_path);
    return now && *now == *root;
}

QString FileSearchFolder::canonicalSpelling(const QString& candidate) const
{
    if (candidate == m_path) return m_path;
    const QString foldedCandidate = Text::folded(candidate);
    if (foldedCandidate != Text::folded(m_path) && !foldedCandidate.startsWith(Text::folded(m_prefix))) return candidate;
    const std::optional<QString> root = physicalRoot();
    if (!root) return candidate;
    const std::optional<QString> real = resolvedPath(candidate);
    if (!real || !liesInside(*real, *root)) return candidate;
    QString rest = real->mid(root->size());
    // Below a root of "/" the rest starts without a slash.
    if (*root == QLatin1String("/") && !rest.isEmpty() && m_path != QLatin1String("/")) rest.prepend(QLatin1Char('/'));
    const QString result = m_path + rest;
    return sameIgnoringCase(result, candidate) ? result : candidate;
}

bool FileSearchFolder::canBrowse(const QString& target, const IndexedFolders& snapshot,
                                 const FileSearchDirectory::Cancelled& isCancelled) const
{
    QString below;
    if (target == m_path || target.startsWith(m_prefix)) {
        below = target.mid(m_path.size());
    } else {
        const QString composed = cacheKey(target);
        if (composed != cacheKey(m_path) && !composed.startsWith(cacheKey(m_prefix))) return false;
        below = composed.mid(cacheKey(m_path).size());
    }
    const QStringList components = below.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = m_path;
    for (const QString& component : components) {
        if (isCancelled && isCancelled()) return false;
        const std::optional<FolderEntries> table = entries(current, snapshot, isCancelled);
        if (!table || !table->indexOfName(component, FolderEntries::scanned)) return false;
        current = current == QLatin1String("/") ? QLatin1Char('/') + component : current + QLatin1Char('/') + component;
    }
    return true;
}

std::optional<FolderEntries> FileSearchFolder::entries(const QString& folder, const IndexedFolders& snapshot,
                                                       const FileSearchDirectory::Cancelled& isCancelled) const
{
    if (const FolderEntries* indexed = snapshot.find(folder)) return *indexed;

    const std::optional<QString> root = physicalRoot();
    if (!root) return std::nullopt;
    const std::optional<QString> real = resolvedPath(folder);
    // A folder that resolves outside this one is never listed.
    if (!real || !liesInside(*real, *root)) return std::nullopt;
    const QByteArray native = QFile::encodeName(folder);
    struct stat status { };
    if (::lstat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;

    const QString key = cacheKey(folder);
    {
        std::lock_guard guard(m_lock);
        const auto it = m_listings.find(key);
        if (it != m_listings.end() && it->inode == std::uint64_t(status.st_ino) && it->device == std::uint64_t(status.st_dev)
            && it->changedSeconds == std::int64_t(status.st_ctim.tv_sec)
            && it->changedNanoseconds == std::int64_t(status.st_ctim.tv_nsec)) {
            it->lastAccess = ++m_accessCounter;
            return it->entries;
        }
    }

    // Read outside the lock; the change time was taken before, so a change during the read makes
    // the next lookup read again.
    std::optional<FileSearchDirectory> read = m_reader(folder, isCancelled);
    if (!read) return std::nullopt;
    if (isCancelled && isCancelled()) return std::nullopt;

    std::vector<Listing> evicted;  // released outside the lock
    std::lock_guard guard(m_lock);
    const std::uint64_t access = ++m_accessCounter;
    if (m_listings.size() >= maxListings && !m_listings.contains(key)) {
        std::vector<std::pair<std::uint64_t, QString>> order;
        order.reserve(size_t(m_listings.size()));
        for (auto it = m_listings.cbegin(); it != m_listings.cend(); ++it) order.emplace_back(it->lastAccess, it.key());
        std::partial_sort(order.begin(), order.begin() + evictedListings, order.end(),
                          [](const auto& a, const auto& b) { return a.first < b.first; });
        for (int i = 0; i < evictedListings; ++i) evicted.push_back(m_listings.take(order[size_t(i)].second));
    }
    Listing listing{std::uint64_t(status.st_ino),
                    std::uint64_t(status.st_dev),
                    std::int64_t(status.st_ctim.tv_sec),
                    std::int64_t(status.st_ctim.tv_nsec),
                    read->entries,
                    access};
    m_listings.insert(key, std::move(listing));
    return read->entries;
}

int FileSearchFolder::cachedListings() const
{
    std::lock_guard guard(m_lock);
    return int(m_listings.size());
}
