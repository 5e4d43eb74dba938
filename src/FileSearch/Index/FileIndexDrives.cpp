#include "FileSearch/Index/FileIndex.h"

#include "Base/Log.h"
#include "FileSearch/Index/FileSearchDirectory.h"
#include "FileSearch/Index/VolumePaths.h"
#include "Platform/FileSystemEvents.h"
#include "Platform/Volumes.h"

#include <QFileInfo>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

using DriveClock = std::chrono::steady_clock;

bool driveLiesUnder(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

bool underAny(const QString& path, const QStringList& folders)
{
    return std::any_of(folders.begin(), folders.end(), [&](const QString& f) { return driveLiesUnder(path, f); });
}

QString driveParentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

double secondsSince(DriveClock::time_point start) { return std::chrono::duration<double>(DriveClock::now() - start).count(); }

QStringList presentIn(const QStringList& roots, const QStringList& planned)
{
    QStringList out;
    for (const QString& r : roots)
        if (planned.contains(r)) out << r;
    return out;
}

}  // namespace

// MARK: - Which volumes are drives

QStringList FileIndex::driveRoots()
{
    const Volumes& volumes = Volumes::current();
    const Volumes::Table table = volumes.mounted();
    QSet<QString> local;
    for (const SearchVolume& v : SearchVolume::mounted())
        if (v.isLocal) local.insert(v.path);
    QStringList roots;
    for (const Volumes::Mount& m : table.mounts) {
        if (!local.contains(m.mountPoint) || roots.contains(m.mountPoint)) continue;
        const auto values = volumes.values(m.mountPoint);
        if (!values || values->isRootFileSystem || !values->isBrowsable) continue;
        if (!VolumePaths::isOnVolume(m.mountPoint) || isDiskImage(m.mountPoint)) continue;
        roots << m.mountPoint;
    }
    roots.sort();
    return roots;
}

bool FileIndex::isDiskImage(const QString& mountPath)
{
    const auto values = Volumes::current().values(mountPath);
    return values && values->isDiskImage;
}

std::optional<DriveIdentity> FileIndex::identityOf(const QString& root) const
{
    if (m_options.driveIdentity) return m_options.driveIdentity(root);
    return DriveIdentity::current(root);
}

// MARK: - Tokens

int FileIndex::assignDriveToken(const QStringList& roots)
{
    return m_driveRootTokens.withLock([&](DriveTokens& t) {
        const int token = t.next++;
        for (const QString& r : roots) t.byRoot.insert(r, token);
        return token;
    });
}

void FileIndex::revokeDriveTokens(const QStringList& roots)
{
    m_driveRootTokens.withLock([&](DriveTokens& t) {
        const QStringList keys = t.byRoot.keys();
        for (const QString& key : keys)
            if (underAny(key, roots)) t.byRoot.remove(key);
    });
}

QStringList FileIndex::activeDriveRoots(const QStringList& roots, int token) const
{
    return m_driveRootTokens.withLock([&](const DriveTokens& t) {
        QStringList out;
        for (const QString& r : roots)
            if (t.byRoot.value(r, -1) == token) out << r;
        return out;
    });
}

void FileIndex::updateLocalStatuses(const std::vector<FileSearchLocation>& locations,
                                    const std::optional<QSet<QString>>& available)
{
    std::map<QUuid, FileSearchLocationStatus> statuses;
    for (const auto& entry : m_locationStatuses.value()) {
        const QUuid& id = entry.first;
        if (std::any_of(m_indexedLocations.begin(), m_indexedLocations.end(),
                        [&](const FileSearchLocation& l) { return l.id == id; }))
            statuses[id] = entry.second;
    }
    for (const FileSearchLocation& l : locations)
        statuses[l.id] = !available                    ? FileSearchLocationStatus::indexing
                         : available->contains(l.path) ? FileSearchLocationStatus::ready
                                                       : FileSearchLocationStatus::unavailable;
    if (statuses != m_locationStatuses.value()) m_locationStatuses = statuses;
}

// MARK: - Reconciliation

void FileIndex::reconcileDrives()
{
    const QStringList drives = m_includeExternalDrives ? m_options.externalRoots() : QStringList();
    std::vector<FileSearchLocation> localLocations;
    for (const FileSearchLocation& l : m_indexedLocations)
        if (!l.share) localLocations.push_back(l);
    QStringList all = m_options.mainRoots;
    for (const FileSearchLocation& l : localLocations) all << l.path;
    all = uniquePaths(all);
    QStringList kept;
    for (const QString& root : all)
        if (underAny(root, drives) || (VolumePaths::isOnVolume(root) && QFileInfo::exists(root))) kept << root;
    const QStringList newDrives = uniquePaths(drives + kept);
    if (newDrives == m_currentDrives) return;
    if (m_isIndexing.value() || !m_lastIndexed.value()) {
        rebuild(false);
        return;
    }
    const QStringList old = m_currentDrives;
    m_currentDrives = newDrives;
    QStringList added, removed;
    for (const QString& r : newDrives)
        if (!old.contains(r)) added << r;
    for (const QString& r : old)
        if (!newDrives.contains(r)) removed << r;
    std::vector<FileSearchLocation> addedLocations, removedLocations;
    for (const FileSearchLocation& l : localLocations) {
        if (underAny(l.path, added)) addedLocations.push_back(l);
        if (underAny(l.path, removed)) removedLocations.push_back(l);
    }
    if (!removed.isEmpty()) revokeDriveTokens(removed);
    const int token = added.isEmpty() ? 0 : assignDriveToken(added);
    const int g = m_generation;
    QStringList bootRoots;
    for (const QString& root : all)
        if (!VolumePaths::isOnVolume(root) && !underAny(root, drives)) bootRoots << root;
    const QStringList searchRoots = uniquePaths(bootRoots + newDrives);
    m_searchable.withLock([&](SearchSnapshot& s) { s.localRoots = searchRoots; });
    if (!removedLocations.empty()) updateLocalStatuses(removedLocations, QSet<QString>());
    if (!addedLocations.empty()) updateLocalStatuses(addedLocations, std::nullopt);
    if (!added.isEmpty()) {
        ++m_activeDriveScans;
        m_isScanningDrives = true;
    }
    m_queue->async([this, g, searchRoots, removed, added, newDrives, addedLocations, token] {
        reconcileOnIndexQueue(g, searchRoots, removed, added, newDrives, addedLocations, token);
    });
}

void FileIndex::reconcileOnIndexQueue(int g, const QStringList& searchRoots, const QStringList& removed, const QStringList& added,
                                      const QStringList& newDrives, const std::vector<FileSearchLocation>& addedLocations,
                                      int token)
{
    if (g != m_activeGeneration) return;
    m_plannedRoots = searchRoots;
    if (m_contentIndex) m_contentIndex->setSearchRoots(searchRoots);
    if (!removed.isEmpty()) {
        m_scannedRoots.removeIf([&](const QString& r) { return underAny(r, removed); });
        m_pendingRoots.removeIf([&](const QString& r) { return underAny(r, removed); });
        for (const QString& r : removed) {
            m_driveIdentities.remove(r);
            m_dirtyDriveRoots.remove(r);
        }
        QStringList gone;
        for (const auto& f : m_folders)
            if (underAny(f.path, removed)) gone << f.path;
        for (const QString& path : gone) m_folders.set(path, std::nullopt);
        if (!gone.isEmpty()) publishCount();
    }
    for (const QString& r : added)
        if (!m_pendingRoots.contains(r)) m_pendingRoots << r;
    QStringList volumeDrives;
    for (const QString& r : newDrives)
        if (VolumePaths::isOnVolume(r)) volumeDrives << r;
    QSet<QString> unvisited;
    for (const auto& f : m_folders)
        if (underAny(f.path, added)) unvisited.insert(f.path);
    m_watchQueue->async([this, g, volumeDrives, added, unvisited, addedLocations, token] {
        if (snapshotGeneration() != g) return;
        stopExternalStreams();
        for (const QString& r : volumeDrives) restartExternalStream(r, FileSystemEvents::sinceNow);
        if (added.isEmpty()) return;
        m_driveQueue->async(
            [this, g, added, unvisited, addedLocations, token] { scanDrives(added, unvisited, addedLocations, g, token, true); });
    });
}

// MARK: - Drive streams (watch queue)

void FileIndex::restartExternalStream(const QString& root, std::uint64_t sinceWhen)
{
    if (auto it = m_externalStreamsByRoot.find(root); it != m_externalStreamsByRoot.end()) {
        it->second->stop();
        m_externalStreamsByRoot.erase(it);
    }
    auto stream = startWatching({root}, true, 1.0, sinceWhen);
    if (!stream) stream = startWatching({root}, false, 1.0, sinceWhen);
    if (!stream) {
        Log::app().error(QStringLiteral("文件索引：无法跟踪外接盘变化：%1").arg(root));
        return;
    }
    // Watches are placed by the stream's own thread: a change made after this returns is reported.
    stream->flushSync();
    m_externalStreamsByRoot[root] = std::move(stream);
}

void FileIndex::stopExternalStreams()
{
    for (auto& [root, stream] : m_externalStreamsByRoot) stream->stop();
    m_externalStreamsByRoot.clear();
}

std::map<QString, std::uint64_t> FileIndex::latestExternalEventIDs() const
{
    std::map<QString, std::uint64_t> out;
    for (const auto& [root, stream] : m_externalStreamsByRoot) {
        const std::uint64_t id = stream->latestEventID();
        if (id != FileSystemEvents::sinceNow) out[root] = id;
    }
    return out;
}

QStringList FileIndex::externalStreamRoots() const
{
    QStringList out;
    for (const auto& [root, stream] : m_externalStreamsByRoot) out << root;
    return out;
}

void FileIndex::flushWatchedChanges(int generation)
{
    if (snapshotGeneration() != generation) return;
    for (auto& s : m_localStreams) s->flushSync();
    for (auto& [root, s] : m_externalStreamsByRoot) s->flushSync();
}

void FileIndex::clearDriveCache()
{
    if (!m_options.driveCache) return;
    m_driveCacheQueue->async([cache = m_options.driveCache] { cache->clearAll(); });
}

// MARK: - Drive scans (drive queue)

void FileIndex::scanDrives(const QStringList& roots, const QSet<QString>& unvisitedAtStart,
                           const std::vector<FileSearchLocation>& locations, int g, int token, bool useCache)
{
    const auto started = DriveClock::now();
    auto unvisited = std::make_shared<QSet<QString>>(unvisitedAtStart);
    QHash<QString, DriveIdentity> identities;
    QStringList restored, walked, verifying;
    std::map<QString, std::uint64_t> startIDs, resumeIDs;
    QSet<QString> changedVerified;
    FileSystemEvents& events = FileSystemEvents::current();
    auto current = [this, g, token, &roots] { return snapshotGeneration() == g && !activeDriveRoots(roots, token).isEmpty(); };

    for (const QString& root : roots) {
        if (!current()) break;
        const std::optional<DriveIdentity> identity = identityOf(root);
        if (identity) identities.insert(root, *identity);
        std::optional<DriveIndexCache::Snapshot> snapshot;
        const auto loadStarted = DriveClock::now();
        if (useCache && m_options.driveCache && identity)
            snapshot = m_options.driveCache->load(root, *identity, [&] { return !current(); });
        if (!snapshot) {
            startIDs[root] = events.currentEventID();
            walked << root;
            continue;
        }
        restored << root;
        const DriveIndexCache::Header& h = snapshot->header;
        const auto resume = identity->resumableEventID(h.eventID, h.fseventsUUID, h.bootUUID, events.currentEventID());
        if (resume) resumeIDs[root] = *resume;
        bool merged = false;
        m_queue->sync([&] {
            if (snapshotGeneration() != g) return;
            const QStringList allowed = presentIn(activeDriveRoots({root}, token), m_plannedRoots);
            if (allowed.isEmpty()) return;
            m_driveIdentities.insert(root, *identity);
            mergeDriveBatch(snapshot->folders, allowed, *unvisited, false);
            merged = true;
            if (resume) return;
            // Without a history to replay, the restored drive is walked again against its own
            // tables: folders changed elsewhere are read afresh, folders gone leave at the end.
            for (auto it = snapshot->folders.cbegin(); it != snapshot->folders.cend(); ++it) unvisited->insert(it.key());
        });
        if (merged && !resume) {
            verifying << root;
            startIDs[root] = events.currentEventID();
        }
        Log::app().notice(QStringLiteral("文件索引：外接硬盘从缓存恢复 %1（%2 个），用时 %3 秒")
                              .arg(root)
                              .arg(h.fileCount)
                              .arg(secondsSince(loadStarted), 0, 'f', 2));
    }

    if (!resumeIDs.empty() && current()) {
        m_watchQueue->sync([&] {
            if (snapshotGeneration() != g) return;
            for (const auto& [root, id] : resumeIDs)
                if (VolumePaths::isOnVolume(root)) restartExternalStream(root, id);
        });
    }

    const QStringList toWalk = walked + verifying;
    if (!toWalk.isEmpty() && current()) {
        auto previous = [this](const QString& path) -> std::optional<FolderEntries> {
            return m_searchable.withLock([&](const SearchSnapshot& s) -> std::optional<FolderEntries> {
                if (const FolderEntries* f = s.folders.find(path)) return *f;
                return std::nullopt;
            });
        };
        scanTreesInParallel(
            toWalk, 4, previous, [&] { return !current(); },
            [&](Batch& batch) {
                m_queue->sync([&] {
                    if (snapshotGeneration() != g) return;
                    const QStringList allowed = presentIn(activeDriveRoots(roots, token), m_plannedRoots);
                    if (allowed.isEmpty()) return;
                    const QStringList changed = mergeDriveBatch(batch, allowed, *unvisited, verifying.isEmpty());
                    m_foldersRead.withLock([&](qint64& n) { n += changed.size(); });
                    if (!verifying.isEmpty() && m_contentIndex) {
                        // A restored drive relies on the content database's rows: only the folders that
                        // its walk found changed are handed over, beside everything of walked drives.
                        const QSet<QString> changedSet(changed.begin(), changed.end());
                        Batch forContent;
                        for (auto it = batch.cbegin(); it != batch.cend(); ++it)
                            if (underAny(it.key(), allowed) && (!underAny(it.key(), verifying) || changedSet.contains(it.key())))
                                forContent.insert(it.key(), it.value());
                        if (!forContent.isEmpty()) m_contentIndex->sync(forContent);
                    }
                    for (const QString& path : changed)
                        for (const QString& r : verifying)
                            if (driveLiesUnder(path, r)) changedVerified.insert(r);
                });
            });
    }

    std::map<QString, std::uint64_t> latest;
    m_watchQueue->sync([&] {
        flushWatchedChanges(g);
        latest = latestExternalEventIDs();
    });

    m_queue->async([=, this] {
        if (snapshotGeneration() != g) return;
        const QStringList finished = presentIn(activeDriveRoots(roots, token), m_plannedRoots);
        if (finished.isEmpty()) {
            applyPendingDriveChanges();
        } else {
            for (const QString& r : finished) {
                if (!m_scannedRoots.contains(r)) m_scannedRoots << r;
                if (identities.contains(r)) m_driveIdentities.insert(r, identities.value(r));
            }
            applyPendingDriveChanges();
            QStringList fullyWalked, verified;
            for (const QString& r : finished) {
                if (walked.contains(r)) fullyWalked << r;
                if (verifying.contains(r)) verified << r;
            }
            QSet<QString> remaining;
            for (const QString& path : *unvisited)
                if (underAny(path, finished)) remaining.insert(path);
            QStringList saving = fullyWalked;
            for (const QString& r : verified)
                if (changedVerified.contains(r)
                    || std::any_of(remaining.begin(), remaining.end(), [&](const QString& p) { return driveLiesUnder(p, r); }))
                    saving << r;
            finishDriveScan(finished, remaining, fullyWalked + verified);
            finishedScanning(finished);
            if (m_options.driveCache)
                for (const QString& r : saving) {
                    if (!identities.contains(r)) continue;
                    const std::uint64_t start = startIDs.count(r) ? startIDs.at(r) : 0;
                    const std::uint64_t seen = latest.count(r) ? latest.at(r) : 0;
                    enqueueDriveCacheSave(r, identities.value(r), std::max(start, seen), extractDriveFolders(r), g);
                }
        }
        Log::app().notice(QStringLiteral("文件索引：外接硬盘就绪（缓存 %1 块、扫描 %2 块），共 %3 个，用时 %4 秒")
                              .arg(restored.size())
                              .arg(walked.size())
                              .arg(m_folders.fileCount())
                              .arg(secondsSince(started), 0, 'f', 1));
        ::malloc_trim(0);
        std::vector<FileSearchLocation> affected;
        QSet<QString> ready;
        for (const FileSearchLocation& l : locations)
            if (underAny(l.path, finished)) {
                affected.push_back(l);
                if (m_folders.find(l.path)) ready.insert(l.path);
            }
        publishCount([this, affected, ready](qint64) {
            m_activeDriveScans = std::max(m_activeDriveScans - 1, 0);
            m_isScanningDrives = m_activeDriveScans > 0;
            if (!affected.empty()) updateLocalStatuses(affected, ready);
        });
    });
}

QStringList FileIndex::mergeDriveBatch(const Batch& batch, const std::optional<QStringList>& allowedRoots,
                                       QSet<QString>& remaining, bool syncContent)
{
    const QStringList& allowed = allowedRoots ? *allowedRoots : m_plannedRoots;
    Batch seen;
    QStringList changed;
    for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
        if (!underAny(it.key(), allowed)) continue;
        remaining.remove(it.key());
        seen.insert(it.key(), it.value());
        const FolderEntries* stored = m_folders.find(it.key());
        if (stored && *stored == it.value()) continue;
        // A batch of many folders leaves the blocks' bits to be built once, after it.
        m_folders.set(it.key(), it.value(), IndexedFolders::Summary::compute,
                      batch.size() >= IndexedFolders::blockFolders ? IndexedFolders::Blocks::later : IndexedFolders::Blocks::now);
        changed << it.key();
    }
    if (!changed.isEmpty() && batch.size() >= IndexedFolders::blockFolders) m_folders.buildBlockGrams();
    if (!changed.isEmpty()) publishCount();
    if (syncContent && !seen.isEmpty() && m_contentIndex) m_contentIndex->sync(seen);
    return changed;
}

void FileIndex::finishDriveScan(const QStringList& roots, const QSet<QString>& remaining,
                                const std::optional<QStringList>& pruneContentRoots)
{
    for (const QString& path : remaining) m_folders.set(path, std::nullopt);
    if (!remaining.isEmpty()) publishCount();
    const QStringList prune = pruneContentRoots ? *pruneContentRoots : roots;
    if (prune.isEmpty() || !m_contentIndex) return;
    std::vector<ContentIndexScope> scopes;
    for (const QString& r : prune) scopes.push_back(ContentIndexScope::of(r, true));
    m_contentIndex->removeMissing(m_folders, scopes);
}

FileIndex::Batch FileIndex::extractDriveFolders(const QString& root) const
{
    Batch out;
    for (const auto& f : m_folders)
        if (driveLiesUnder(f.path, root)) out.insert(f.path, f.entries);
    return out;
}

// MARK: - Drive changes (index queue)

void FileIndex::enqueueDriveChanges(const FileIndexChanges& changes)
{
    const bool wasEmpty = m_pendingDriveChanges.directories.isEmpty() && m_pendingDriveChanges.files.isEmpty();
    for (auto it = changes.directories.cbegin(); it != changes.directories.cend(); ++it) {
        bool& pending = m_pendingDriveChanges.directories[it.key()];
        pending = pending || it.value();
    }
    for (auto it = changes.files.cbegin(); it != changes.files.cend(); ++it) {
        auto existing = m_pendingDriveChanges.files.find(it.key());
        if (existing == m_pendingDriveChanges.files.end())
            m_pendingDriveChanges.files.insert(it.key(), it.value());
        else if (it.value() == FileIndexChanges::FileChange::checkName)
            existing.value() = FileIndexChanges::FileChange::checkName;
    }
    const bool isEmpty = m_pendingDriveChanges.directories.isEmpty() && m_pendingDriveChanges.files.isEmpty();
    if (!wasEmpty || isEmpty) return;
    const int g = m_activeGeneration;
    std::weak_ptr<FileIndex> weak = weak_from_this();
    m_scheduler.schedule(std::chrono::milliseconds(100), m_lifetime.guard([this, weak, g] {
        m_queue->async([this, weak, g] {
            if (!weak.expired() && m_activeGeneration == g) applyPendingDriveChanges();
        });
    }));
}

void FileIndex::applyPendingDriveChanges()
{
    const FileIndexChanges taken = std::exchange(m_pendingDriveChanges, {});
    if (!taken.directories.isEmpty() || !taken.files.isEmpty()) applyDriveChanges(taken);
}

void FileIndex::applyDriveChanges(const FileIndexChanges& changes)
{
    const int g = m_activeGeneration;
    Changes reread = changes.directories;
    QHash<QString, int> nameChecks;
    QStringList contentFiles;
    for (auto it = changes.files.cbegin(); it != changes.files.cend(); ++it) {
        if (snapshotGeneration() != g) return;
        const QString& path = it.key();
        const QString parent = driveParentOf(path);
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        if (reread.contains(parent)) continue;
        if (underAny(parent, m_pendingRoots)) {
            if (!m_deferredChanges.contains(parent)) m_deferredChanges.insert(parent, false);
            continue;
        }
        const FolderEntries* table = m_folders.find(parent);
        if (!table) {
            if (isIndexed(parent)) reread.insert(parent, false);
            continue;
        }
        if (it.value() == FileIndexChanges::FileChange::checkName) {
            if (++nameChecks[parent] >= 9) {
                reread.insert(parent, false);
                continue;
            }
            if (!FileSearchDirectory::matchesDriveFile(path, name, *table)) {
                reread.insert(parent, false);
                continue;
            }
        }
        if (m_contentIndex && !name.startsWith(QLatin1Char('.')) && hasContentKind(name) && indexesContents(parent)
            && FileSearchDirectory::includesDriveFile(name, parent))
            contentFiles << path;
    }
    if (!contentFiles.isEmpty() && m_contentIndex) m_contentIndex->sync(contentFiles, {});
    if (!reread.isEmpty()) apply(reread);
}

void FileIndex::rescanDriveSubtree(const QString& path, const Cancelled& isCancelled)
{
    QSet<QString> unvisited;
    for (const auto& f : m_folders)
        if (driveLiesUnder(f.path, path)) unvisited.insert(f.path);
    QStringList start{path};
    for (const QString& r : m_scannedRoots)
        if (r != path && driveLiesUnder(r, path)) start << r;
    auto previous = [this](const QString& folder) -> std::optional<FolderEntries> {
        if (const FolderEntries* f = m_folders.find(folder)) return *f;
        return std::nullopt;
    };
    scanTreesInParallel(start, 1, previous, isCancelled,
                        [&](Batch& batch) { mergeDriveBatch(batch, std::nullopt, unvisited, true); });
    if (isCancelled && isCancelled()) return;
    finishDriveScan({path}, unvisited, QStringList());
    const int g = m_activeGeneration;
    m_watchQueue->async([this, g] {
        flushWatchedChanges(g);
        m_queue->async([this, g] {
            if (snapshotGeneration() == g) applyPendingDriveChanges();
        });
    });
}

void FileIndex::markDriveDirty(const QString& path)
{
    if (!m_options.driveCache) return;
    const QString* root = nullptr;
    for (auto it = m_driveIdentities.cbegin(); it != m_driveIdentities.cend(); ++it)
        if (driveLiesUnder(path, it.key()) && (!root || it.key().size() > root->size())) root = &it.key();
    if (!root) return;
    m_dirtyDriveRoots.insert(*root);
    if (m_driveCacheFlushWork) return;
    const int g = m_activeGeneration;
    const std::uint64_t token = ++m_driveCacheFlushToken;
    std::weak_ptr<FileIndex> weak = weak_from_this();
    m_driveCacheFlushWork = m_scheduler.schedule(std::chrono::seconds(60), m_lifetime.guard([this, weak, g, token] {
        m_queue->async([this, weak, g, token] {
            if (weak.expired() || m_driveCacheFlushToken != token) return;
            m_driveCacheFlushWork.reset();
            if (g != m_activeGeneration) return;
            if (m_isBackgroundPaused.read()) return;
            const QSet<QString> taken = std::exchange(m_dirtyDriveRoots, {});
            struct Entry {
                QString root;
                DriveIdentity identity;
                Batch folders;
            };
            std::vector<Entry> entries;
            for (const QString& r : taken)
                if (m_driveIdentities.contains(r)) entries.push_back({r, m_driveIdentities.value(r), extractDriveFolders(r)});
            if (entries.empty()) return;
            m_watchQueue->async([this, weak, g, entries = std::move(entries)] {
                if (weak.expired()) return;
                const auto latest = latestExternalEventIDs();
                const std::uint64_t now = FileSystemEvents::current().currentEventID();
                for (const Entry& e : entries)
                    enqueueDriveCacheSave(e.root, e.identity, latest.count(e.root) ? latest.at(e.root) : now, e.folders, g);
            });
        });
    }));
}

void FileIndex::enqueueDriveCacheSave(const QString& root, const DriveIdentity& identity, std::uint64_t eventID, Batch folders,
                                      int generation)
{
    if (!m_options.driveCache) return;
    m_driveCacheQueue->async([this, root, identity, eventID, folders = std::move(folders), generation] {
        const auto started = DriveClock::now();
        const bool saved = m_options.driveCache->save(root, identity, eventID, folders,
                                                      [this, generation] { return snapshotGeneration() != generation; });
        if (!saved) return;
        Log::app().notice(QStringLiteral("文件索引：已保存外接盘缓存 %1（%2 目录），用时 %3 秒")
                              .arg(root)
                              .arg(folders.size())
                              .arg(secondsSince(started), 0, 'f', 2));
    });
}

void FileIndex::prepareForQuit()
{
    if (!m_options.driveCache) return;
    const auto deadline = DriveClock::now() + std::chrono::milliseconds(600);
    struct Entry {
        QString root;
        DriveIdentity identity;
        Batch folders;
    };
    std::vector<Entry> entries;
    m_queue->sync([&] {
        if (m_driveCacheFlushWork) m_scheduler.cancel(*m_driveCacheFlushWork);
        m_driveCacheFlushWork.reset();
        ++m_driveCacheFlushToken;
        const QSet<QString> taken = std::exchange(m_dirtyDriveRoots, {});
        for (const QString& r : taken) {
            if (!m_driveIdentities.contains(r)) continue;
            Batch folders = extractDriveFolders(r);
            qint64 names = 0;
            for (const FolderEntries& t : folders) names += t.count;
            if (names > 50000) continue;
            entries.push_back({r, m_driveIdentities.value(r), std::move(folders)});
        }
    });
    if (entries.empty()) return;
    std::map<QString, std::uint64_t> latest;
    m_watchQueue->sync([&] { latest = latestExternalEventIDs(); });
    const std::uint64_t now = FileSystemEvents::current().currentEventID();
    struct Group {
        std::mutex mutex;
        std::condition_variable done;
        std::size_t left = 0;
    };
    auto group = std::make_shared<Group>();
    group->left = entries.size();
    for (Entry& e : entries) {
        const std::uint64_t id = latest.count(e.root) ? latest.at(e.root) : now;
        m_driveCacheQueue->async([cache = m_options.driveCache, group, e = std::move(e), id] {
            cache->save(e.root, e.identity, id, e.folders, [] { return false; });
            std::lock_guard guard(group->mutex);
            --group->left;
            group->done.notify_all();
        });
    }
    std::unique_lock lock(group->mutex);
    group->done.wait_until(lock, deadline, [&] { return group->left == 0; });
}
