#pragma once

#include "Base/ConcurrentQueue.h"
#include "Base/Locked.h"
#include "Base/ObserverList.h"
#include "Base/Published.h"
#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "FileSearch/Index/ContentIndexLink.h"
#include "FileSearch/Index/DirectoryStamp.h"
#include "FileSearch/Index/DriveIdentity.h"
#include "FileSearch/Index/DriveIndexCache.h"
#include "FileSearch/Index/FileIndexChanges.h"
#include "FileSearch/Index/FileIndexing.h"
#include "FileSearch/Index/FileSearchDirectory.h"
#include "FileSearch/Index/FolderEntries.h"
#include "FileSearch/Index/IndexedFolders.h"
#include "FileSearch/Index/NetworkSearchSnapshot.h"
#include "FileSearch/Query/FileSearchLocationStatus.h"
#include "FileSearch/Query/FileSearchResult.h"
#include "Platform/FileSystemEvents.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// The file-name index: the name of every file and folder under its roots in memory, kept current
// from file-system events, with an immutable copy that every search takes.
//
// Threads: the published values, the service state and the plan belong to the main thread; the
// live index and its bookkeeping to the index queue ("Tovrane.FileIndex"); the local scan runs on
// the scan queue, event streams are made and stopped on the watch queue, searches run on the
// search queue. Every rebuild and stop advances a generation that stale background work checks.
// What a whole-index name search selected for the keystroke after it (FileSearch/Search), which the
// search queue keeps for the next search without reading it.
struct FileNameFolderSelection;

class FileIndex final : public FileIndexing, public std::enable_shared_from_this<FileIndex> {
public:
    using Batch = QHash<QString, FolderEntries>;
    using Changes = QHash<QString, bool>;

    // A network location with its current mount path.
    struct Route {
        FileSearchLocation location;
        std::optional<QString> mounted;
    };

    // The copy of the index that a search takes.
    struct SearchSnapshot {
        int generation = 0;
        QStringList localRoots;
        IndexedFolders folders;
        std::map<QUuid, NetworkSearchSnapshot> network;
        std::vector<Route> routes;
        QSet<QUuid> failedShares;
    };

    // The context of one event stream: the index, weakly (its batches come on the index queue,
    // which the index ends, waiting for the batch under way, before anything else of it goes).
    class WatchContext {
    public:
        WatchContext(std::weak_ptr<FileIndex> index, FileIndex* raw) : index(std::move(index)), raw(raw) { }
        std::weak_ptr<FileIndex> index;
        FileIndex* raw;
    };

    struct Options {
        QStringList mainRoots;
        std::function<std::vector<SearchVolume>()> mountedVolumes;  // SearchVolume::mounted() when empty
        std::function<QStringList()> externalRoots;  // driveRoots() when empty
        // The drive snapshot store; none: drives are neither restored nor saved.
        std::shared_ptr<DriveIndexCache> driveCache;
        // A drive root's identity; DriveIdentity::current when empty.
        std::function<std::optional<DriveIdentity>(const QString&)> driveIdentity;
        QStringList recentFolders;
        // Where set, asked at each search for the recent folders as they are then (the user's
        // folders follow their "user-dirs.dirs"); recentFolders otherwise.
        std::function<QStringList()> currentRecentFolders;
        // Whether a file name has a content kind; the extractor's rule when empty.
        std::function<bool(const QString& fileName)> hasContentKind;
        // The scheduler of delayed work; the host's when null.
        Scheduler* scheduler = nullptr;
    };

    static std::shared_ptr<FileIndex> create(Options options);
    // The process-wide index: a service of the host, over the default roots.
    static std::shared_ptr<FileIndex> shared();
    ~FileIndex() override;
    FileIndex(const FileIndex&) = delete;
    FileIndex& operator=(const FileIndex&) = delete;

    // The user's home folder (the file manager's).
    static QString home();
    // The roots and recent folders of the host's user, read afresh on each call (a host of its
    // own, as in tests, has a home of its own).
    static QStringList defaultRoots();
    static QStringList defaultRecentFolders();
    // defaultRecentFolders() as they are now, read again only when the user's "user-dirs.dirs" (or
    // the home folder) changed; any thread.
    static QStringList currentUserRecentFolders();
    // Constants.
    static const QSet<QString>& skippedForContent();

    // FileIndexing (main thread).
    void start() override;
    void stop(bool clearDriveCache) override;
    void rebuild(bool ignoreDriveCache) override;
    void clearDriveCache() override;
    bool includeExternalDrives() const override { return m_includeExternalDrives; }
    void setIncludeExternalDrives(bool include) override { m_includeExternalDrives = include; }
    void setIndexedLocations(const std::vector<FileSearchLocation>& locations) override;
    void setContentIndex(std::shared_ptr<ContentIndexLink> index) override;
    void setPanelVisible(bool visible) override;
    std::vector<SearchVolume> mountedVolumes() const override;
    Published<bool>& isIndexing() override { return m_isIndexing; }
    Published<bool>& isScanningDrives() override { return m_isScanningDrives; }
    Published<std::optional<QDateTime>>& lastIndexed() override { return m_lastIndexed; }
    Published<qint64>& fileCount() override { return m_fileCount; }
    void searchPage(FileNameRequest request, Cancelled isCancelled, PageCompletion completion) override;
    void isFolderIndexed(const QString& path, std::function<void(bool)> completion) override;
    void refresh(const QString& folder) override;
    QString resolvedLocationPath(const QString& path) const override;

    Published<QStringList>& deniedFolders() override { return m_deniedFolders; }
    Published<std::map<QUuid, FileSearchLocationStatus>>& locationStatuses() override { return m_locationStatuses; }
    QHash<QUuid, QString> networkPaths() const override { return m_networkPaths; }

    // The convenience search: the text parsed, no folders, default options; the rows only.
    void search(const QString& text, int limit, const QHash<QString, double>& boosts,
                std::function<void(const std::vector<FileSearchResult>&)> completion, Cancelled isCancelled = {});

    // Static utilities.
    static QStringList uniquePaths(const QStringList& paths);
    void collectContentFiles(const QString& folder, const FolderEntries& entries, QStringList& files) const;
    static std::optional<FileSearchResult> existingFile(const QString& path, std::vector<FileSearchResult>& results);
    // Whether names at `path` are told apart by case: false on the file systems that ignore case
    // and in a folder with the case-folding attribute; true for anything else or no answer.
    static bool supportsCaseSensitiveNames(const QString& path);
    bool canReadFinderFolder(const QString& path, const SearchSnapshot& snapshot, const Cancelled& isCancelled) const;

    // The local scan (Part of a rebuild): breadth first over the roots, on the calling thread.
    static void scanLocalRoots(const QStringList& roots, QStringList& denied, const Cancelled& isCancelled,
                               const std::function<void(Batch&)>& onBatch);
    // The same, the reading threads counting the triples of every table they read
    // (IndexedFolders::countTriples): each batch comes with the counts of the tables read since the
    // batch before, which hold every table of the batch and may hold tables that a later batch
    // holds (read ahead) or that none does.
    using CountedBatch = std::function<void(Batch&, const IndexedFolders::PartitionCounts&)>;
    static void scanLocalRoots(const QStringList& roots, QStringList& denied, const Cancelled& isCancelled,
                               const CountedBatch& onBatch);
    // The tree reader of drive scans: `threads` workers over a shared stack.
    static void scanTreesInParallel(const QStringList& roots, int threads,
                                    const std::function<std::optional<FolderEntries>(const QString&)>& previous,
                                    const Cancelled& isCancelled, const std::function<void(Batch&)>& onBatch);

    // Reads one folder for the local index: the general read, with every folder that is the mount
    // point of a file system that is not local (a network mount) stored by name and not descended.
    static std::optional<FileSearchDirectory> readLocalFolder(const QString& path, const QSet<QString>& nonLocalMounts,
                                                              const Cancelled& isCancelled);
    // The mount points of the file systems that are not local.
    static QSet<QString> nonLocalMountPoints();

    // Index-queue operations.
    void publishCount(std::function<void(qint64)> then = {});
    void publishSearchSnapshot();
    void finishedScanning(const QStringList& roots);
    void enqueueLocalChanges(const Changes& directories);
    void applyPendingLocalChanges();
    void apply(const Changes& changes);
    bool isIndexed(const QString& path) const;
    void removeSubtree(const QString& path);
    // External drives. Which mounted volumes are drives (sorted), and whether one is a disk image.
    static QStringList driveRoots();
    static bool isDiskImage(const QString& mountPath);
    // Main thread: brings the drive roots in line with the mounted volumes.
    void reconcileDrives();
    // Drive tokens (any thread).
    int assignDriveToken(const QStringList& roots);
    void revokeDriveTokens(const QStringList& roots);
    QStringList activeDriveRoots(const QStringList& roots, int token) const;
    // Main thread.
    void updateLocalStatuses(const std::vector<FileSearchLocation>& locations, const std::optional<QSet<QString>>& available);
    // Watch queue: the drive streams.
    void restartExternalStream(const QString& root, std::uint64_t sinceWhen);
    void stopExternalStreams();
    std::map<QString, std::uint64_t> latestExternalEventIDs() const;
    void flushWatchedChanges(int generation);
    // Drive queue: restores or walks each root, merges, completes.
    void scanDrives(const QStringList& roots, const QSet<QString>& unvisited, const std::vector<FileSearchLocation>& locations,
                    int generation, int driveToken, bool useCache);
    // Index queue: stores the allowed folders of a batch; the paths whose table was replaced.
    QStringList mergeDriveBatch(const Batch& batch, const std::optional<QStringList>& allowedRoots, QSet<QString>& remaining,
                                bool syncContent);
    void finishDriveScan(const QStringList& roots, const QSet<QString>& remaining,
                         const std::optional<QStringList>& pruneContentRoots);
    Batch extractDriveFolders(const QString& root) const;
    // Index queue: drive changes.
    void enqueueDriveChanges(const FileIndexChanges& changes);
    void applyPendingDriveChanges();
    void applyDriveChanges(const FileIndexChanges& changes);
    void rescanDriveSubtree(const QString& path, const Cancelled& isCancelled);
    void markDriveDirty(const QString& path);
    // Any thread; the save runs on the drive cache queue.
    void enqueueDriveCacheSave(const QString& root, const DriveIdentity& identity, std::uint64_t eventID, Batch folders,
                               int generation);
    // Main thread, while the application terminates: saves the dirty drives, waiting at most 0.6 s.
    void prepareForQuit();
    // Network locations (main thread).
    void pollNetworkLocations(bool forceRefresh) override;
    void startNetworkScan(const QUuid& id, const QString& path, bool forceRefresh);

    // Main thread: asks the index queue to apply pending local changes now.
    void flushPendingLocalChanges();

    // Watch queue.
    std::unique_ptr<FileSystemEvents::Stream> startWatching(const QStringList& paths, bool fileEvents, double latency,
                                                            std::uint64_t sinceWhen);
    void restartWatching(const QStringList& roots);
    void stopWatching();
    // The exclusion paths of a folder-level stream over `paths`.
    static QStringList watchExclusions(const QStringList& paths);

    // Search-queue helpers. The search pages themselves (searchPage, runSearch, search) run the name
    // search over the snapshot, and are the search's: FileSearch/Search/FileIndexSearch.cpp.
    // The recent folders as they are now (Options::currentRecentFolders, else recentFolders).
    QStringList recentFolders() const;
    IndexedFolders withRecentListings(const SearchSnapshot& snapshot, const QStringList& finderPaths,
                                      const std::optional<QString>& within, const Cancelled& isCancelled);
    QStringList foldersWithFinderTitle(const QString& title, const SearchSnapshot& snapshot, const Cancelled& isCancelled);

    // The queues, for work that must follow the index's own (tests, the drive tracking).
    SerialQueue& queue() { return *m_queue; }
    SerialQueue& scanQueue() { return *m_scanQueue; }
    SerialQueue& watchQueue() { return *m_watchQueue; }
    SerialQueue& searchQueue() { return *m_searchQueue; }
    SerialQueue& temporaryNetworkSearchQueue() { return *m_temporaryNetworkSearchQueue; }
    SerialQueue& driveQueue() { return *m_driveQueue; }
    SerialQueue& driveCacheQueue() { return *m_driveCacheQueue; }
    ConcurrentQueue& networkQueue() { return *m_networkQueue; }
    // Main thread (tests).
    const QStringList& currentDrives() const { return m_currentDrives; }
    int activeDriveScans() const { return m_activeDriveScans; }
    bool hasNetworkPoll() const { return m_networkPoll.has_value(); }
    // Index queue (tests).
    const QSet<QString>& dirtyDriveRoots() const { return m_dirtyDriveRoots; }
    const QHash<QString, DriveIdentity>& driveIdentities() const { return m_driveIdentities; }
    const QStringList& scannedRoots() const { return m_scannedRoots; }
    // Watch queue (tests).
    QStringList externalStreamRoots() const;
    // A copy of the current search snapshot.
    SearchSnapshot searchSnapshot() const { return m_searchable.read(); }
    // The folders whose fresh listing a search used (tests).
    QSet<QString> pendingRecentFolders() const { return m_pendingRecentFolders.read(); }
    // Index queue: the live index (tests).
    const IndexedFolders& folders() const { return m_folders; }
    // Sets the network part of the search snapshot as the network locations would (tests).
    void setNetworkStateForTesting(std::vector<Route> routes, std::map<QUuid, NetworkSearchSnapshot> network,
                                   QSet<QUuid> failedShares);
    // How many folders the scans have read since the index was made (tests).
    qint64 foldersReadForTesting() const;

private:
    explicit FileIndex(Options options);

    struct Plan {
        int generation = 0;
        QStringList localRoots;
        QStringList driveRoots;
        QStringList allRoots;
        bool includeExternalDrives = true;
        bool firstScan = false;
        std::vector<FileSearchLocation> locationsToCheck;
        std::vector<FileSearchLocation> driveLocations;
        int driveToken = 0;
        bool ignoreDriveCache = false;
    };

    bool isStarted() const { return m_started; }
    void setSuspendedFlag(bool* flag, bool value);
    void mountChanged();
    bool shouldReconcileDrives() const;
    void reset(const Plan& plan);
    void scan(const Plan& plan);
    // `accumulated`: a later scan's tables; `firstRead`: the paths of the folders a first scan
    // read (whose tables it stored as they came). `counted`: the triple counts of every table of
    // `accumulated` (for a scan that did not store its batches as they came), else null.
    void complete(const Plan& plan, Batch&& accumulated, QStringList&& firstRead, const QStringList& denied,
                  const std::shared_ptr<const IndexedFolders::PartitionCounts>& counted);
    // With `counting`, the reading threads count the triples of every table they read; with
    // `summarizing`, they summarize it (else the tables come unsummarized, for
    // IndexedFolders::Summary::later).
    static void scanLocalRoots(const QStringList& roots, QStringList& denied, const Cancelled& isCancelled,
                               const CountedBatch& onBatch, bool counting, bool summarizing = true);
    int snapshotGeneration() const;
    bool hasContentKind(const QString& fileName) const;
    void onEvents(const FileSystemEvents::Batch& batch);
    std::optional<FolderEntries> readForChange(const QString& path, QStringList* subfolders, const Cancelled& isCancelled);
    void runSearch(const SearchSnapshot& snapshot, bool routed, bool networkFolder, const std::optional<QString>& target,
                   FileNameRequest request, const Cancelled& isCancelled, const PageCompletion& completion);
    void onMain(std::function<void()> work);
    std::optional<DriveIdentity> identityOf(const QString& root) const;
    void reconcileOnIndexQueue(int generation, const QStringList& searchRoots, const QStringList& removed,
                               const QStringList& added, const QStringList& newDrives,
                               const std::vector<FileSearchLocation>& addedLocations, int token);
    void scheduleNetworkPoll();

    Options m_options;
    Scheduler& m_scheduler;

    // Published (main thread).
    Published<qint64> m_fileCount{0};
    Published<bool> m_isIndexing{false};
    Published<bool> m_isScanningDrives{false};
    Published<std::optional<QDateTime>> m_lastIndexed;
    Published<QStringList> m_deniedFolders;
    Published<std::map<QUuid, FileSearchLocationStatus>> m_locationStatuses;

    // Main thread.
    bool m_includeExternalDrives = true;
    int m_generation = 0;
    bool m_started = false;
    bool m_asleep = false;
    bool m_screenAsleep = false;
    bool m_screenLocked = false;
    int m_activeDriveScans = 0;
    std::vector<Subscription> m_volumeObservers;
    std::vector<Subscription> m_distributedObservers;
    QStringList m_currentDrives;
    std::vector<FileSearchLocation> m_indexedLocations;
    QHash<QUuid, QString> m_networkPaths;
    std::map<QUuid, std::shared_ptr<Locked<bool>>> m_networkJobs;
    std::optional<Scheduler::TimerId> m_networkPoll;
    std::uint64_t m_networkPollToken = 0;

    // Index queue.
    std::shared_ptr<ContentIndexLink> m_contentIndex;
    QStringList m_plannedRoots;
    IndexedFolders m_folders;
    QStringList m_scannedRoots;
    int m_activeGeneration = 0;
    QStringList m_pendingRoots;
    Changes m_deferredChanges;
    Changes m_pendingLocalChanges;
    std::optional<Scheduler::TimerId> m_pendingLocalFlushWork;
    std::uint64_t m_pendingLocalFlushToken = 0;
    FileIndexChanges m_pendingDriveChanges;
    QSet<QString> m_dirtyDriveRoots;
    QHash<QString, DriveIdentity> m_driveIdentities;
    std::optional<Scheduler::TimerId> m_driveCacheFlushWork;
    std::uint64_t m_driveCacheFlushToken = 0;

    // Any thread.
    Locked<bool> m_isPanelActive{false};
    Locked<bool> m_isBackgroundPaused{false};
    Locked<QSet<QString>> m_pendingRecentFolders;
    Locked<SearchSnapshot> m_searchable;
    struct DriveTokens {
        int next = 1;
        QHash<QString, int> byRoot;
    };
    Locked<DriveTokens> m_driveRootTokens;
    Locked<qint64> m_foldersRead{0};

    // Search queue.
    struct RecentListing {
        DirectoryStamp stamp;
        FolderEntries indexed;
        FolderEntries listing;
    };
    QHash<QString, RecentListing> m_recentListings;
    struct FinderTitleMatches {
        QString title;
        QUuid setID;
        std::array<std::uint64_t, IndexedFolders::partitionCount> revisions{};
        std::array<QStringList, IndexedFolders::partitionCount> paths;
    };
    std::optional<FinderTitleMatches> m_finderTitleMatches;
    // The folders that may hold the rows of the last whole-index search, for the keystroke after
    // it (search queue only; dropped when a new folder table is published).
    std::shared_ptr<const FileNameFolderSelection> m_lastSelection;

    // Watch queue.
    std::vector<std::unique_ptr<FileSystemEvents::Stream>> m_localStreams;
    std::map<QString, std::unique_ptr<FileSystemEvents::Stream>> m_externalStreamsByRoot;

    Lifetime m_lifetime;
    // Last: destroyed first, finishing their queued work while everything else lives.
    std::unique_ptr<ConcurrentQueue> m_networkQueue;
    std::unique_ptr<SerialQueue> m_driveCacheQueue;
    std::unique_ptr<SerialQueue> m_driveQueue;
    std::unique_ptr<SerialQueue> m_temporaryNetworkSearchQueue;
    std::unique_ptr<SerialQueue> m_searchQueue;
    std::unique_ptr<SerialQueue> m_queue;
    std::unique_ptr<SerialQueue> m_watchQueue;
    std::unique_ptr<SerialQueue> m_scanQueue;
};
