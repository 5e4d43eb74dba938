#include "FileSearch/Index/FileIndex.h"

#include "Base/Log.h"
#include "FileSearch/Index/DirectoryStamp.h"
#include "FileSearch/Index/FileSearchDirectory.h"
#include "FileSearch/Index/VolumePaths.h"
#include "Platform/FileManager.h"
#include "Platform/FileSystemEvents.h"

#include <algorithm>
#include <utility>

namespace {

bool watchLiesUnder(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

QString watchChildPath(const QString& folder, const QString& name)
{
    return folder == QLatin1String("/") ? QLatin1Char('/') + name : folder + QLatin1Char('/') + name;
}

QString watchParentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

}  // namespace

// MARK: - Streams (watch queue)

QStringList FileIndex::watchExclusions(const QStringList& paths)
{
    // The reader never lists the Trash nor reads the private folders: events from inside them would
    // only wake the index. A folder that holds a watched root is still watched.
    const FileManager& files = FileManager::current();
    QStringList out;
    for (const QString& candidate : files.privateFolders() + files.trashFolders()) {
        const bool watched = std::any_of(paths.begin(), paths.end(),
                                         [&](const QString& p) { return p != candidate && watchLiesUnder(candidate, p); });
        const bool watchedInside = std::any_of(paths.begin(), paths.end(),
                                               [&](const QString& p) { return watchLiesUnder(p, candidate); });
        if (watched && !watchedInside && !out.contains(candidate)) out << candidate;
    }
    return out;
}

std::unique_ptr<FileSystemEvents::Stream> FileIndex::startWatching(const QStringList& paths, bool fileEvents, double latency,
                                                                   std::uint64_t sinceWhen)
{
    auto context = std::make_shared<WatchContext>(weak_from_this(), this);
    FileSystemEvents::StreamOptions options;
    options.paths = paths;
    options.fileEvents = fileEvents;
    options.latency = latency;
    options.sinceWhen = sinceWhen;
    if (!fileEvents) options.exclusions = watchExclusions(paths);
    auto stream = FileSystemEvents::current().createStream(std::move(options), *m_queue,
                                                           [context](const FileSystemEvents::Batch& batch) {
                                                               if (!context->index.expired()) context->raw->onEvents(batch);
                                                           });
    if (!stream) return nullptr;
    if (!stream->start()) {
        stream->stop();
        return nullptr;
    }
    return stream;
}

void FileIndex::restartWatching(const QStringList& roots)
{
    stopWatching();
    QStringList drives;
    QStringList local;
    for (const QString& r : roots) (VolumePaths::isOnVolume(r) ? drives : local) << r;
    stopExternalStreams();
    for (const QString& d : drives) restartExternalStream(d, FileSystemEvents::sinceNow);
    if (local.isEmpty()) return;
    if (auto stream = startWatching(local, false, 1.0, FileSystemEvents::sinceNow)) {
        // Watches are placed by the stream's own thread: wait for them, so that a folder changed
        // after the scan read it is always reported.
        stream->flushSync();
        m_localStreams.push_back(std::move(stream));
    } else
        Log::app().error(QStringLiteral("文件索引：无法跟踪文件变化"));
}

void FileIndex::stopWatching()
{
    for (auto& s : m_localStreams) s->stop();
    m_localStreams.clear();
    stopExternalStreams();
}

// MARK: - Events (index queue)

void FileIndex::onEvents(const FileSystemEvents::Batch& batch)
{
    FileIndexChanges changes;
    for (const FileSystemEvents::Event& e : batch) changes.record(e.path, e.flags);
    if (!changes.files.isEmpty() || (!batch.empty() && VolumePaths::isOnVolume(batch.front().path)))
        enqueueDriveChanges(changes);
    else
        enqueueLocalChanges(changes.directories);
}

void FileIndex::enqueueLocalChanges(const Changes& directories)
{
    if (directories.isEmpty()) return;
    for (auto it = directories.cbegin(); it != directories.cend(); ++it) {
        bool& pending = m_pendingLocalChanges[it.key()];
        pending = pending || it.value();
    }
    if (m_isBackgroundPaused.read()) {
        if (m_pendingLocalFlushWork) m_scheduler.cancel(*m_pendingLocalFlushWork);
        m_pendingLocalFlushWork.reset();
        ++m_pendingLocalFlushToken;
        return;
    }
    if (m_isPanelActive.read()) {
        applyPendingLocalChanges();
        return;
    }
    if (m_pendingLocalFlushWork) return;
    const std::uint64_t token = ++m_pendingLocalFlushToken;
    const int generation = m_activeGeneration;
    std::weak_ptr<FileIndex> weak = weak_from_this();
    m_pendingLocalFlushWork = m_scheduler.schedule(seconds(3.0), m_lifetime.guard([this, weak, token, generation] {
        m_queue->async([this, weak, token, generation] {
            if (weak.expired() || m_pendingLocalFlushToken != token || m_activeGeneration != generation) return;
            m_pendingLocalFlushWork.reset();
            if (!m_isBackgroundPaused.read()) applyPendingLocalChanges();
        });
    }));
}

void FileIndex::applyPendingLocalChanges()
{
    if (m_pendingLocalFlushWork) m_scheduler.cancel(*m_pendingLocalFlushWork);
    m_pendingLocalFlushWork.reset();
    ++m_pendingLocalFlushToken;
    const Changes taken = std::exchange(m_pendingLocalChanges, {});
    if (!taken.isEmpty()) apply(taken);
}

void FileIndex::flushPendingLocalChanges()
{
    const int g = m_generation;
    m_queue->async([this, g] {
        if (m_activeGeneration == g) applyPendingLocalChanges();
    });
}

void FileIndex::refresh(const QString& folder)
{
    m_queue->async([this, folder] { apply({{folder, false}}); });
}

// MARK: - Applying folder changes (index queue)

bool FileIndex::isIndexed(const QString& path) const
{
    if (m_scannedRoots.contains(path)) return true;
    for (const QString& root : m_scannedRoots) {
        if (!path.startsWith(root == QLatin1String("/") ? root : root + QLatin1Char('/'))) continue;
        const FolderEntries* parent = m_folders.find(watchParentOf(path));
        if (!parent) return false;
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        return parent->indexOfName(name, FolderEntries::scanned).has_value();
    }
    return false;
}

void FileIndex::removeSubtree(const QString& path)
{
    const auto table = m_folders[path];
    if (!table) return;
    m_folders.set(path, std::nullopt);
    for (const FolderEntries::Item& item : table->items) {
        if ((item.flags & FolderEntries::scanned) == 0 || (item.flags & FolderEntries::alias) != 0) continue;
        removeSubtree(watchChildPath(path, QString::fromUtf8(table->name(item))));
    }
}

std::optional<FolderEntries> FileIndex::readForChange(const QString& path, QStringList* subfolders, const Cancelled& isCancelled)
{
    auto read = readLocalFolder(path, nonLocalMountPoints(), isCancelled);
    if (!read) return std::nullopt;
    if (subfolders) *subfolders = std::move(read->subfolders);
    return std::move(read->entries);
}

void FileIndex::apply(const Changes& changes)
{
    const int batchGeneration = m_activeGeneration;
    auto cancelled = [this, batchGeneration] { return snapshotGeneration() != batchGeneration; };
    bool changed = false;
    QStringList files;
    std::vector<ContentIndexScope> scopes;
    auto onMountedVolume = [&](const QString& path) {
        const auto mounted = m_options.mountedVolumes();
        return std::any_of(mounted.begin(), mounted.end(), [&](const SearchVolume& v) { return watchLiesUnder(path, v.path); });
    };

    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const QString& path = it.key();
        const bool recursive = it.value();
        if (cancelled()) return;
        const bool pending = std::any_of(m_pendingRoots.begin(), m_pendingRoots.end(),
                                         [&](const QString& r) { return path == r || path.startsWith(r + QLatin1Char('/')); });
        if (pending) {
            bool& deferred = m_deferredChanges[path];
            deferred = deferred || recursive;
            continue;
        }
        if (!isIndexed(path)) continue;
        const bool wasRecent = m_pendingRecentFolders.withLock([&](QSet<QString>& s) { return s.remove(path); });
        if (wasRecent) changed = true;
        const FolderEntries* stored = m_folders.find(path);
        if (!recursive && !wasRecent && !indexesContents(path) && stored && stored->directoryFingerprint != 0) {
            const auto stamp = DirectoryStamp::at(path);
            if (stamp && stamp->fingerprint() == stored->directoryFingerprint) continue;
        }
        bool dropped = false;
        QStringList extra;
        if (recursive) {
            if (VolumePaths::isOnVolume(path)) {
                if (onMountedVolume(path)) {
                    rescanDriveSubtree(path, cancelled);
                    markDriveDirty(path);
                } else {
                    if (stored) changed = true;
                    removeSubtree(path);
                }
                continue;
            }
            for (const QString& r : m_scannedRoots)
                if (r != path && watchLiesUnder(r, path)) extra << r;
            removeSubtree(path);
            for (const QString& r : extra) removeSubtree(r);
            changed = true;
            dropped = true;
        }
        const std::optional<FolderEntries> old = m_folders[path];
        QStringList subfolders;
        auto fresh = readForChange(path, &subfolders, cancelled);
        if (!fresh) {
            if (cancelled()) return;
            if (old) {
                markDriveDirty(path);
                changed = true;
            }
            removeSubtree(path);
            if (!VolumePaths::isOnVolume(path) || onMountedVolume(path)) scopes.push_back(ContentIndexScope::of(path, true));
            continue;
        }
        QStringList removedChildren;
        if (old) {
            for (const FolderEntries::Item& item : old->items) {
                if ((item.flags & FolderEntries::scanned) == 0 || (item.flags & FolderEntries::alias) != 0) continue;
                const QString child = watchChildPath(path, QString::fromUtf8(old->name(item)));
                if (subfolders.contains(child) || !m_folders.find(child)) continue;
                removeSubtree(child);
                removedChildren << child;
            }
        }
        if (!(old && *old == *fresh)) {
            m_folders.set(path, *fresh);
            markDriveDirty(path);
            changed = true;
        }
        if (m_contentIndex) collectContentFiles(path, *fresh, files);
        scopes.push_back(ContentIndexScope::of(path, recursive));
        for (const QString& sub : subfolders + extra) {
            if (m_folders.find(sub)) continue;
            Batch tree;
            QStringList stack{sub};
            while (!stack.isEmpty()) {
                if (cancelled()) return;
                const QString next = stack.takeLast();
                QStringList children;
                if (auto entries = readForChange(next, &children, cancelled)) {
                    tree.insert(next, std::move(*entries));
                    stack << children;
                }
            }
            if (cancelled()) return;
            if (!tree.isEmpty()) {
                markDriveDirty(path);
                changed = true;
            }
            m_folders.merge(tree);
            if (m_contentIndex)
                for (auto t = tree.cbegin(); t != tree.cend(); ++t) collectContentFiles(t.key(), t.value(), files);
            if (!dropped) scopes.push_back(ContentIndexScope::of(sub, true));
        }
        if (!dropped)
            for (const QString& child : removedChildren) scopes.push_back(ContentIndexScope::of(child, true));
    }
    if (changed) publishCount();
    std::erase_if(scopes, [](const ContentIndexScope& s) { return !indexesContents(s.folder); });
    if (scopes.empty()) return;
    if (m_contentIndex) m_contentIndex->sync(files, scopes);
}
