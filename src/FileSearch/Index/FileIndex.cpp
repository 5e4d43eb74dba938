#include "FileSearch/Index/FileIndex.h"

#include "Base/Log.h"
#include "Extraction/ContentExtractor.h"
#include "FileSearch/Index/FileSearchDirectory.h"
#include "FileSearch/Index/VolumePaths.h"
#include "Platform/FileManager.h"
#include "Platform/HostServices.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/SystemEvents.h"
#include "Platform/Volumes.h"
#include "Shared/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace {

// The case-folding attribute of the kernel's file systems (ext4, f2fs).
constexpr long caseFoldFlag = 0x40000000;

bool foldsCase(const QString& path)
{
    QString folder = path;
    struct stat st { };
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

QString indexPrefixOf(const QString& folder) { return folder == QLatin1String("/") ? folder : folder + QLatin1Char('/'); }

bool indexLiesUnder(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(indexPrefixOf(folder));
}

QString indexParentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// A path given for a drive: below one of the file manager's volume folders.
bool isVolumePath(const QString& path) { return VolumePaths::isOnVolume(path); }

std::vector<FileSearchLocation> localLocationsOf(const std::vector<FileSearchLocation>& locations)
{
    std::vector<FileSearchLocation> out;
    for (const FileSearchLocation& l : locations)
        if (!l.share) out.push_back(l);
    return out;
}

}  // namespace

// MARK: - Construction

std::shared_ptr<FileIndex> FileIndex::create(Options options)
{
    return std::shared_ptr<FileIndex>(new FileIndex(std::move(options)));
}

std::shared_ptr<FileIndex> FileIndex::shared()
{
    return HostServices::current().service<FileIndex>([] {
        Options o;
        o.mainRoots = defaultRoots();
        o.recentFolders = defaultRecentFolders();
        o.currentRecentFolders = [] { return currentUserRecentFolders(); };
        if (const auto directory = DriveIndexCache::defaultDirectory())
            o.driveCache = std::make_shared<DriveIndexCache>(*directory);
        return create(std::move(o));
    });
}

FileIndex::FileIndex(Options options)
    : m_options(std::move(options)), m_scheduler(m_options.scheduler ? *m_options.scheduler : currentScheduler())
{
    if (!m_options.mountedVolumes) m_options.mountedVolumes = [] { return SearchVolume::mounted(); };
    if (!m_options.externalRoots) m_options.externalRoots = [] { return driveRoots(); };
    m_networkQueue = std::make_unique<ConcurrentQueue>(QStringLiteral("Tovrane.FileIndex.network"), 4, QualityOfService::utility);
    m_driveCacheQueue = std::make_unique<SerialQueue>(QStringLiteral("Tovrane.FileIndex.driveCache"),
                                                      QualityOfService::background, m_scheduler);
    m_driveQueue = std::make_unique<SerialQueue>(QStringLiteral("Tovrane.FileIndex.drives"), QualityOfService::background,
                                                 m_scheduler);
    m_temporaryNetworkSearchQueue = std::make_unique<SerialQueue>(QStringLiteral("Tovrane.FileIndex.networkSearch"),
                                                                  QualityOfService::utility, m_scheduler);
    m_searchQueue = std::make_unique<SerialQueue>(QStringLiteral("Tovrane.FileIndex.search"), QualityOfService::userInitiated,
                                                  m_scheduler);
    m_queue = std::make_unique<SerialQueue>(QStringLiteral("Tovrane.FileIndex"), QualityOfService::utility, m_scheduler);
    m_watchQueue = std::make_unique<SerialQueue>(QStringLiteral("Tovrane.FileIndex.watches"), QualityOfService::utility,
                                                 m_scheduler);
    m_scanQueue = std::make_unique<SerialQueue>(QStringLiteral("Tovrane.FileIndex.scan"), QualityOfService::utility, m_scheduler);
}

FileIndex::~FileIndex()
{
    // Timers hop onto the queues only while the index lives (a hop under way is waited for here).
    m_lifetime.end();
    m_volumeObservers.clear();
    m_distributedObservers.clear();
    for (auto& [id, flag] : m_networkJobs) flag->write(true);
    // Scans under way stop at their next folder.
    m_searchable.withLock([](SearchSnapshot& s) { s.generation = -1; });
    if (m_networkPoll) m_scheduler.cancel(*m_networkPoll);
    // The queues' work holds the index weakly and does nothing once it is going, but a piece that
    // began before may still run: each queue's is waited for here, while all of the index lives, so
    // that nothing of it runs once its owner has let it go. The scans first (they wait for the
    // watch queue); the streams deliver to the index queue, so they stop before it is waited for.
    m_scanQueue->sync([] {});
    m_driveQueue->sync([] {});
    m_watchQueue->sync([this] {
        for (auto& s : m_localStreams) s->stop();
        m_localStreams.clear();
        for (auto& [root, s] : m_externalStreamsByRoot) s->stop();
        m_externalStreamsByRoot.clear();
    });
    m_queue->sync([this] {
        if (m_pendingLocalFlushWork) m_scheduler.cancel(*m_pendingLocalFlushWork);
        m_pendingLocalFlushWork.reset();
        if (m_driveCacheFlushWork) m_scheduler.cancel(*m_driveCacheFlushWork);
    });
    m_searchQueue->sync([] {});
    m_temporaryNetworkSearchQueue->sync([] {});
    m_driveCacheQueue->sync([] {});
}

QString FileIndex::home() { return FileManager::current().homeDirectory(); }

QStringList FileIndex::defaultRoots()
{
    // The home folder and the folders of the installed applications: this system has no
    // "/Applications" or shared users' folder.
    return uniquePaths(QStringList{home()} + FileManager::current().applicationFolders());
}

QStringList FileIndex::defaultRecentFolders()
{
    const QString h = home();
    auto place = [&](QStandardPaths::StandardLocation location, const QString& fallback) {
        const QString path = QStandardPaths::writableLocation(location);
        return !path.isEmpty() && path != h && path.startsWith(h + QLatin1Char('/')) ? path : h + QLatin1Char('/') + fallback;
    };
    return QStringList{place(QStandardPaths::DesktopLocation, QStringLiteral("Desktop")),
                       place(QStandardPaths::DocumentsLocation, QStringLiteral("Documents")),
                       place(QStandardPaths::DownloadLocation, QStringLiteral("Downloads"))};
}

QStringList FileIndex::currentUserRecentFolders()
{
    struct Read {
        QString home, path;
        std::array<std::int64_t, 4> stamp;
        QStringList folders;
    };
    static std::mutex mutex;
    static std::optional<Read> read;
    const QString h = home();
    const QString path = FileMatcher::userDirsPath(h);
    const std::array<std::int64_t, 4> stamp = FileMatcher::userDirsStamp(path);
    std::lock_guard guard(mutex);
    if (!read || read->home != h || read->path != path || read->stamp != stamp)
        read = Read{h, path, stamp, defaultRecentFolders()};
    return read->folders;
}

QStringList FileIndex::recentFolders() const
{
    return m_options.currentRecentFolders ? m_options.currentRecentFolders() : m_options.recentFolders;
}

const QSet<QString>& FileIndex::skippedForContent()
{
    static const QSet<QString> names{QStringLiteral("node_modules"),
                                     QStringLiteral("site-packages"),
                                     QStringLiteral("dist-packages"),
                                     QStringLiteral("__pycache__"),
                                     QStringLiteral("bower_components"),
                                     QStringLiteral("Pods"),
                                     QStringLiteral("DerivedData"),
                                     QStringLiteral("dist"),
                                     QStringLiteral("build"),
                                     QStringLiteral("coverage"),
                                     QStringLiteral("vendor"),
                                     QStringLiteral("venv"),
                                     QStringLiteral("target"),
                                     QStringLiteral("Carthage"),
                                     QStringLiteral("anaconda3"),
                                     QStringLiteral("miniconda3"),
                                     QStringLiteral("miniforge3"),
                                     QStringLiteral("third_party")};
    return names;
}

void FileIndex::onMain(std::function<void()> work) { MainQueue::async(m_lifetime.guard(std::move(work))); }

int FileIndex::snapshotGeneration() const
{
    return m_searchable.withLock([](const SearchSnapshot& s) { return s.generation; });
}

bool FileIndex::hasContentKind(const QString& fileName) const
{
    if (m_options.hasContentKind) return m_options.hasContentKind(fileName);
    return ContentExtractor::kind(fileName).has_value();
}

std::vector<SearchVolume> FileIndex::mountedVolumes() const { return m_options.mountedVolumes(); }

qint64 FileIndex::foldersReadForTesting() const { return m_foldersRead.read(); }

void FileIndex::setNetworkStateForTesting(std::vector<Route> routes, std::map<QUuid, NetworkSearchSnapshot> network,
                                          QSet<QUuid> failedShares)
{
    m_searchable.withLock([&](SearchSnapshot& s) {
        s.routes = std::move(routes);
        s.network = std::move(network);
        s.failedShares = std::move(failedShares);
    });
}

// MARK: - Service control

void FileIndex::start()
{
    if (m_started) return;
    m_started = true;
    m_asleep = m_screenAsleep = m_screenLocked = false;
    m_isBackgroundPaused.write(false);
    rebuild(false);
    pollNetworkLocations(false);
    std::weak_ptr<FileIndex> weak = weak_from_this();
    m_volumeObservers.push_back(Volumes::current().addObserver([weak](Volumes::Change, const Volumes::Mount&) {
        if (auto self = weak.lock()) self->mountChanged();
    }));
    m_volumeObservers.push_back(SystemEvents::current().addObserver([weak](SystemEvent event) {
        auto self = weak.lock();
        if (!self) return;
        switch (event) {
        case SystemEvent::willSleep: self->setSuspendedFlag(&self->m_asleep, true); break;
        case SystemEvent::didWake: self->setSuspendedFlag(&self->m_asleep, false); break;
        case SystemEvent::screensDidSleep: self->setSuspendedFlag(&self->m_screenAsleep, true); break;
        case SystemEvent::screensDidWake: self->setSuspendedFlag(&self->m_screenAsleep, false); break;
        case SystemEvent::screenIsLocked: self->setSuspendedFlag(&self->m_screenLocked, true); break;
        case SystemEvent::screenIsUnlocked: self->setSuspendedFlag(&self->m_screenLocked, false); break;
        default: break;
        }
    }));
}

bool FileIndex::shouldReconcileDrives() const
{
    if (m_includeExternalDrives) return true;
    return std::any_of(m_indexedLocations.begin(), m_indexedLocations.end(),
                       [](const FileSearchLocation& l) { return !l.share && isVolumePath(l.path); });
}

void FileIndex::mountChanged()
{
    if (!m_started) return;
    pollNetworkLocations(false);
    if (shouldReconcileDrives()) reconcileDrives();
}

void FileIndex::setSuspendedFlag(bool* flag, bool value)
{
    if (!m_started) return;
    const bool before = m_asleep || m_screenAsleep || m_screenLocked;
    *flag = value;
    const bool after = m_asleep || m_screenAsleep || m_screenLocked;
    if (before == after) return;
    m_isBackgroundPaused.write(after);
    if (after) return;  // the network poll timer belongs to the network locations
    flushPendingLocalChanges();
    pollNetworkLocations(false);
    if (shouldReconcileDrives()) reconcileDrives();
}

void FileIndex::setPanelVisible(bool visible)
{
    const bool changed = m_isPanelActive.withLock([&](bool& active) {
        if (active == visible) return false;
        active = visible;
        return true;
    });
    if (!changed || !visible || !m_started) return;
    // Asynchronous for the caller; on the watch queue the flush waits until the streams have
    // handed every event over, so the application queued next sees them.
    m_watchQueue->async([this] {
        for (auto& s : m_localStreams) s->flushSync();
    });
    flushPendingLocalChanges();
}

void FileIndex::setIndexedLocations(const std::vector<FileSearchLocation>& locations)
{
    if (locations == m_indexedLocations) return;
    const auto oldLocal = localLocationsOf(m_indexedLocations);
    const auto newLocal = localLocationsOf(locations);
    m_indexedLocations = locations;
    if (!m_started) return;
    if (oldLocal != newLocal) rebuild(false);
    pollNetworkLocations(false);
}

void FileIndex::rebuild(bool ignoreDriveCache)
{
    Plan plan;
    plan.generation = ++m_generation;
    const auto localLocations = localLocationsOf(m_indexedLocations);
    QStringList all = m_options.mainRoots;
    for (const FileSearchLocation& l : localLocations) all << l.path;
    all = uniquePaths(all);
    const QStringList drives = m_includeExternalDrives ? m_options.externalRoots() : QStringList();
    auto onDrive = [&](const QString& path) {
        return std::any_of(drives.begin(), drives.end(), [&](const QString& d) { return indexLiesUnder(path, d); });
    };
    for (const QString& root : all)
        if (!isVolumePath(root) && !onDrive(root)) plan.localRoots << root;
    QStringList driveRoots = drives;
    for (const QString& root : all)
        if (onDrive(root) || (isVolumePath(root) && QFileInfo::exists(root))) driveRoots << root;
    plan.driveRoots = uniquePaths(driveRoots);
    for (const FileSearchLocation& l : localLocations) {
        if (!isVolumePath(l.path) && !onDrive(l.path))
            plan.locationsToCheck.push_back(l);
        else
            plan.driveLocations.push_back(l);
    }
    plan.allRoots = all;
    plan.includeExternalDrives = m_includeExternalDrives;
    plan.ignoreDriveCache = ignoreDriveCache;
    m_searchable.withLock([&](SearchSnapshot& s) {
        s.generation = plan.generation;
        s.localRoots = uniquePaths(plan.localRoots + plan.driveRoots);
    });
    m_currentDrives = plan.driveRoots;
    m_driveRootTokens.withLock([](DriveTokens& t) { t.byRoot.clear(); });
    plan.driveToken = plan.driveRoots.isEmpty() ? 0 : assignDriveToken(plan.driveRoots);
    updateLocalStatuses(localLocations, std::nullopt);
    plan.firstScan = !m_lastIndexed.value().has_value();
    m_isIndexing = true;
    m_activeDriveScans = plan.driveRoots.isEmpty() ? 0 : 1;
    m_isScanningDrives = !plan.driveRoots.isEmpty();
    m_queue->async([this, plan] { reset(plan); });
    m_scanQueue->async([this, plan] { scan(plan); });
}

void FileIndex::stop(bool clearDriveCache)
{
    if (clearDriveCache) this->clearDriveCache();
    if (!m_started) return;
    m_started = false;
    m_asleep = m_screenAsleep = m_screenLocked = false;
    m_isBackgroundPaused.write(false);
    m_activeDriveScans = 0;
    const int g = ++m_generation;
    m_searchable.withLock([&](SearchSnapshot& s) {
        s = SearchSnapshot{};
        s.generation = g;
    });
    m_searchQueue->async([this] {
        m_recentListings.clear();
        m_finderTitleMatches.reset();
        m_lastSelection.reset();
        m_pendingRecentFolders.write({});
    });
    m_watchQueue->async([this] { stopWatching(); });
    m_volumeObservers.clear();
    m_distributedObservers.clear();
    for (auto& [id, flag] : m_networkJobs) flag->write(true);
    m_networkJobs.clear();
    m_networkPaths.clear();
    if (m_networkPoll) m_scheduler.cancel(*m_networkPoll);
    m_networkPoll.reset();
    ++m_networkPollToken;
    m_locationStatuses = std::map<QUuid, FileSearchLocationStatus>{};
    m_queue->async([this, g] {
        m_activeGeneration = g;
        m_folders = IndexedFolders();
        m_scannedRoots.clear();
        m_pendingRoots.clear();
        m_deferredChanges.clear();
        m_pendingLocalChanges.clear();
        m_pendingDriveChanges = {};
        m_dirtyDriveRoots.clear();
        m_driveIdentities.clear();
        if (m_driveCacheFlushWork) m_scheduler.cancel(*m_driveCacheFlushWork);
        m_driveCacheFlushWork.reset();
        ++m_driveCacheFlushToken;
        m_plannedRoots.clear();
        if (m_pendingLocalFlushWork) m_scheduler.cancel(*m_pendingLocalFlushWork);
        m_pendingLocalFlushWork.reset();
        ++m_pendingLocalFlushToken;
    });
    m_fileCount = 0;
    m_isIndexing = false;
    m_isScanningDrives = false;
    m_lastIndexed = std::nullopt;
    m_deniedFolders = QStringList{};
}

void FileIndex::setContentIndex(std::shared_ptr<ContentIndexLink> index)
{
    m_queue->async([this, index = std::move(index)] {
        if (index == m_contentIndex) return;
        m_contentIndex = index;
        if (!index) return;
        index->setSearchRoots(m_plannedRoots);
        if (m_scannedRoots.isEmpty()) return;
        std::vector<ContentIndexScope> scopes;
        for (const QString& root : m_scannedRoots) scopes.push_back(ContentIndexScope::of(root, true));
        index->sync(m_folders);
        index->removeMissing(m_folders, scopes);
    });
}

// MARK: - Publication

void FileIndex::publishCount(std::function<void(qint64)> then)
{
    const SearchSnapshot copy = m_searchable.read();
    qint64 network = 0;
    QSet<QString> seen;
    for (const auto& [id, snapshot] : copy.network)
        for (const auto& folder : snapshot.folders)
            if (!seen.contains(folder.path)) {
                seen.insert(folder.path);
                network += folder.entries.count;
            }
    const qint64 total = network + m_folders.fileCount();
    publishSearchSnapshot();
    const int captured = m_activeGeneration;
    onMain([this, captured, total, then = std::move(then)] {
        if (captured != m_generation) return;
        m_fileCount = total;
        if (then) then(total);
    });
}

void FileIndex::publishSearchSnapshot()
{
    m_searchable.withLock([&](SearchSnapshot& s) {
        if (s.generation == m_activeGeneration) s.folders = m_folders;
    });
    // The last search's folders are of a table no longer searched: it would only keep it alive.
    m_searchQueue->async([this] { m_lastSelection.reset(); });
}

// MARK: - Utilities

QStringList FileIndex::uniquePaths(const QStringList& paths)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& p : paths)
        if (!seen.contains(p)) {
            seen.insert(p);
            out << p;
        }
    return out;
}

bool FileIndexing::indexesContents(const QString& folder)
{
    for (const QLatin1String system : {QLatin1String("/Applications"), QLatin1String("/System")})
        if (folder == system || folder.startsWith(system + QLatin1Char('/'))) return false;
    const QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part.startsWith(QLatin1Char('.'))) return false;
        if (FileIndex::skippedForContent().contains(part)) return false;
        if (part.toLower().contains(QLatin1String("cache"))) return false;
    }
    return true;
}

void FileIndex::collectContentFiles(const QString& folder, const FolderEntries& entries, QStringList& files) const
{
    if (!indexesContents(folder)) return;
    for (const FolderEntries::Item& item : entries.items) {
        if (item.flags & (FolderEntries::folder | FolderEntries::alias)) continue;
        const QString name = QString::fromUtf8(entries.name(item));
        if (name.startsWith(QLatin1Char('.'))) continue;
        if (!hasContentKind(name)) continue;
        files << (folder == QLatin1String("/") ? QLatin1Char('/') + name : folder + QLatin1Char('/') + name);
    }
}

bool FileIndex::canReadFinderFolder(const QString& path, const SearchSnapshot& snapshot, const Cancelled& isCancelled) const
{
    std::optional<QString> root;
    for (const QString& r : snapshot.localRoots)
        if (indexLiesUnder(path, r) && (!root || r.size() > root->size())) root = r;
    if (!root) return false;
    if (path == *root) return true;
    QString current = path;
    for (;;) {
        if (snapshot.folders.find(current)) return true;
        if ((isCancelled && isCancelled()) || !FileSearchDirectory::mayReadNewFolder(current)) return false;
        current = indexParentOf(current);
        if (current == *root) return true;
    }
}

bool FileIndex::supportsCaseSensitiveNames(const QString& path)
{
    const Volumes::Table table = Volumes::current().mounted();
    const Volumes::Mount* best = nullptr;
    for (const Volumes::Mount& m : table.mounts) {
        const bool under = m.mountPoint == QLatin1String("/") || path == m.mountPoint
                           || path.startsWith(m.mountPoint + QLatin1Char('/'));
        if (under && (!best || m.mountPoint.size() >= best->mountPoint.size())) best = &m;
    }
    if (best) {
        static const QStringList caseless{QStringLiteral("vfat"),  QStringLiteral("exfat"),   QStringLiteral("ntfs"),
                                          QStringLiteral("ntfs3"), QStringLiteral("fuseblk"), QStringLiteral("hfsplus")};
        if (caseless.contains(best->type)) return false;
    }
    return !foldsCase(path);
}

std::optional<FileSearchResult> FileIndex::existingFile(const QString& path, std::vector<FileSearchResult>& results)
{
    struct stat st { };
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

void FileIndex::isFolderIndexed(const QString& path, std::function<void(bool)> completion)
{
    const SearchSnapshot copy = m_searchable.read();
    bool answer = copy.folders.find(path) != nullptr;
    for (auto it = copy.network.begin(); !answer && it != copy.network.end(); ++it)
        answer = it->second.folders.find(path) != nullptr;
    for (auto it = copy.routes.begin(); !answer && it != copy.routes.end(); ++it)
        answer = indexLiesUnder(path, it->location.path) || (it->mounted && indexLiesUnder(path, *it->mounted));
    onMain([completion = std::move(completion), answer] { completion(answer); });
}

QString FileIndex::resolvedLocationPath(const QString& path) const
{
    const FileSearchLocation* best = nullptr;
    for (const FileSearchLocation& l : m_indexedLocations)
        if (m_networkPaths.contains(l.id) && indexLiesUnder(path, l.path) && (!best || l.path.size() > best->path.size()))
            best = &l;
    if (!best) return path;
    return m_networkPaths.value(best->id) + path.mid(best->path.size());
}
