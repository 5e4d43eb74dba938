#include "FileSearch/Index/FileIndex.h"

#include "Base/Log.h"
#include "Base/ParallelFor.h"
#include "FileSearch/Index/FileSearchDirectory.h"
#include "FileSearch/Index/IndexedFolders.h"
#include "FileSearch/Index/NameGrams.h"
#include "Platform/FileManager.h"
#include "Platform/Volumes.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using ScanClock = std::chrono::steady_clock;

QString scanParentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString scanLastComponent(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

bool scanLiesUnder(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// Folders already read in one walk, by device and inode: a folder that a bind mount shows again
// inside itself is read once. One open-addressed array, with no allocation per folder.
class VisitedFolders {
public:
    // False when the folder was read before.
    bool insert(std::uint64_t device, std::uint64_t inode)
    {
        if ((m_used + 1) * 2 > m_slots.size()) grow();
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash(device, inode) & mask;; i = (i + 1) & mask) {
            Slot& slot = m_slots[i];
            if (!slot.used) {
                slot = {device, inode, true};
                ++m_used;
                return true;
            }
            if (slot.device == device && slot.inode == inode) return false;
        }
    }

private:
    struct Slot {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool used = false;
    };
    static std::size_t hash(std::uint64_t device, std::uint64_t inode)
    {
        return std::size_t(((device * 0x9E3779B97F4A7C15ull) ^ inode) * 0xC2B2AE3D27D4EB4Full >> 20);
    }
    void grow()
    {
        std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(std::max<std::size_t>(1024, m_slots.size() * 2)));
        m_used = 0;
        for (const Slot& slot : old)
            if (slot.used) insert(slot.device, slot.inode);
    }
    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
};

bool firstVisit(VisitedFolders& visited, const std::optional<DirectoryStamp>& stamp)
{
    if (!stamp) return true;
    return visited.insert(stamp->device, stamp->inode);
}

}  // namespace

// MARK: - Reading one local folder

QSet<QString> FileIndex::nonLocalMountPoints()
{
    QSet<QString> points;
    const Volumes::Table table = Volumes::current().mounted();
    for (const Volumes::Mount& m : table.mounts)
        if (!Volumes::isLocalType(m.type) && m.mountPoint != QLatin1String("/")) points.insert(m.mountPoint);
    return points;
}

std::optional<FileSearchDirectory> FileIndex::readLocalFolder(const QString& path, const QSet<QString>& nonLocalMounts,
                                                              const Cancelled& isCancelled)
{
    auto read = FileSearchDirectory::read(path, true, isCancelled);
    if (!read || nonLocalMounts.isEmpty()) return read;
    for (qsizetype i = read->subfolders.size() - 1; i >= 0; --i) {
        const QString& child = read->subfolders[i];
        if (!nonLocalMounts.contains(child)) continue;
        // A network mount inside a local root: its name is kept, its contents are the network
        // location's to read.
        const QByteArray name = scanLastComponent(child).toUtf8();
        if (const auto index = read->entries.indexOfName(QByteArrayView(name), FolderEntries::scanned))
            read->entries.items[*index].flags = std::uint8_t(read->entries.items[*index].flags & ~FolderEntries::scanned);
        read->subfolders.removeAt(i);
    }
    return read;
}

// MARK: - The three steps of a rebuild

void FileIndex::reset(const Plan& plan)
{
    m_activeGeneration = plan.generation;
    const QStringList planned = plan.localRoots + plan.driveRoots;
    bool dropped = false;
    for (const QString& old : m_plannedRoots)
        if (std::none_of(planned.begin(), planned.end(), [&](const QString& r) { return scanLiesUnder(old, r); })) dropped = true;
    m_plannedRoots = planned;
    m_pendingRoots = planned;
    m_deferredChanges.clear();
    if (m_pendingLocalFlushWork) m_scheduler.cancel(*m_pendingLocalFlushWork);
    m_pendingLocalFlushWork.reset();
    ++m_pendingLocalFlushToken;
    m_pendingLocalChanges.clear();
    m_pendingDriveChanges = {};
    if (m_contentIndex) m_contentIndex->setSearchRoots(planned);
    if (dropped) {
        QStringList outside;
        for (const auto& f : m_folders)
            if (std::none_of(planned.begin(), planned.end(), [&](const QString& r) { return scanLiesUnder(f.path, r); }))
                outside << f.path;
        for (const QString& path : outside) m_folders.set(path, std::nullopt);
        publishCount();
    }
    if (m_contentIndex) {
        QStringList keeping = plan.allRoots;
        if (plan.includeExternalDrives) keeping << FileManager::current().volumeFolders();
        m_contentIndex->prune(keeping);
    }
}

void FileIndex::scan(const Plan& plan)
{
    const int g = plan.generation;
    auto cancelled = [this, g] { return snapshotGeneration() != g; };
    m_watchQueue->sync([&] {
        if (!cancelled()) restartWatching(plan.localRoots + plan.driveRoots);
    });
    const auto started = ScanClock::now();
    // A later scan's tables, stored when it completes; a first scan's are stored as they come, and
    // it keeps only the paths it read (a copy of every table beside the index's would cost the walk
    // a hash insert and a table copy a folder, and the completion their release).
    Batch accumulated;
    QStringList firstRead;
    qint64 names = 0;
    QStringList denied;
    // A later scan stores its tables all at once when it completes: the counts of all of them.
    std::shared_ptr<IndexedFolders::PartitionCounts> counted;
    if (!plan.firstScan) counted = std::make_shared<IndexedFolders::PartitionCounts>();
    // A first scan counts no triples and summarizes no table while it reads: its merges leave the
    // summaries and the counts to be worked out with the blocks' bits once, in the same pass over
    // each table's names, after the index is published (a search meanwhile reads every partition
    // and every table).
    const auto onBatch = [&](Batch& batch, const IndexedFolders::PartitionCounts& batchCounts) {
        // A first scan's batch is stored while the walk reads on (a walk waiting for each store would
        // leave its processor idle whenever the queue's thread and the reading helper share the
        // other one), but only once the batch before it is stored: one batch at most waits, and a
        // scan whose plan changed meanwhile stops here.
        if (plan.firstScan) {
            m_queue->sync([] {});
            if (cancelled()) return;
        }
        m_foldersRead.withLock([&](qint64& n) { n += batch.size(); });
        if (!plan.firstScan) {
            for (size_t k = 0; k < batchCounts.size(); ++k) (*counted)[k].add(batchCounts[k]);
            // A folder comes in one batch only: the smaller of the two goes into the larger, and
            // the batch is the walk's to empty.
            if (batch.size() > accumulated.size()) std::swap(batch, accumulated);
            accumulated.insert(batch);
            return;
        }
        for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
            firstRead.append(it.key());
            names += it->count;
        }
        m_queue->async([this, cancelled, batch = std::exchange(batch, Batch())] {
            if (cancelled()) return;
            m_folders.mergeCountingLater(batch, IndexedFolders::Summary::later);
            publishCount();
        });
    };
    scanLocalRoots(plan.localRoots, denied, cancelled, onBatch, !plan.firstScan, !plan.firstScan);
    if (cancelled()) return;
    for (const FolderEntries& t : accumulated) names += t.count;
    const double elapsed = std::chrono::duration<double>(ScanClock::now() - started).count();
    Log::app().notice(QStringLiteral("文件索引：第一轮 %1 个，用时 %2 秒").arg(names).arg(elapsed, 0, 'f', 2));
    m_queue->async([this, plan, accumulated = std::move(accumulated), firstRead = std::move(firstRead), denied,
                    counted = std::move(counted)]() mutable {
        complete(plan, std::move(accumulated), std::move(firstRead), denied, counted);
    });
}

void FileIndex::complete(const Plan& plan, Batch&& accumulated, QStringList&& firstRead, const QStringList& denied,
                         const std::shared_ptr<const IndexedFolders::PartitionCounts>& counted)
{
    const int g = plan.generation;
    if (snapshotGeneration() != g) return;
    QSet<QString> unvisited;
    // A first scan stored every table it read as it went: when the index holds no more folders
    // than the scan read, it holds exactly those, and none is gone or left to the drives.
    qsizetype held = 0;
    if (plan.firstScan)
        for (const IndexedFolders::Partition& p : m_folders.partitions()) held += p.size();
    const bool onlyRead = plan.firstScan && held == firstRead.size();
    // Whether the scan read the folder at `path` (a first scan's paths looked up in a set made
    // only when asked).
    std::optional<QSet<QString>> firstReadSet;
    const auto wasRead = [&](const QString& path) {
        if (!plan.firstScan) return accumulated.contains(path);
        if (onlyRead) return m_folders.find(path) != nullptr;
        if (!firstReadSet) firstReadSet.emplace(firstRead.cbegin(), firstRead.cend());
        return firstReadSet->contains(path);
    };
    if (plan.firstScan || !plan.driveRoots.isEmpty()) {
        QStringList gone;
        if (!onlyRead) {
            for (const auto& f : m_folders) {
                if (wasRead(f.path)) continue;
                const bool onDrive = std::any_of(plan.driveRoots.begin(), plan.driveRoots.end(),
                                                 [&](const QString& d) { return scanLiesUnder(f.path, d); });
                if (onDrive)
                    unvisited.insert(f.path);
                else
                    gone << f.path;
            }
        }
        for (const QString& path : gone) m_folders.set(path, std::nullopt);
        if (!plan.firstScan) {
            if (counted)
                m_folders.merge(accumulated, IndexedFolders::Summary::kept, *counted);
            else
                m_folders.merge(accumulated, IndexedFolders::Summary::kept);
        }
    } else {
        m_folders = counted ? IndexedFolders(accumulated, IndexedFolders::Summary::kept, *counted)
                            : IndexedFolders(accumulated, IndexedFolders::Summary::kept);
    }
    m_scannedRoots = plan.localRoots;
    QSet<QString> available;
    for (const FileSearchLocation& l : plan.locationsToCheck)
        if (wasRead(l.path)) available.insert(l.path);
    const auto locations = plan.locationsToCheck;
    publishCount([this, g, denied, locations, available](qint64) {
        if (g != m_generation) return;
        m_isIndexing = false;
        m_lastIndexed = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(m_scheduler.wallNow().time_since_epoch()).count());
        m_deniedFolders = denied;
        updateLocalStatuses(locations, available);
    });
    std::vector<ContentIndexScope> scopes;
    for (const QString& root : plan.localRoots) scopes.push_back(ContentIndexScope::of(root, true));
    if (m_contentIndex) {
        if (plan.firstScan) {
            // The tables a first scan read, as the index holds them now.
            Batch read;
            for (const QString& path : firstRead)
                if (const FolderEntries* entries = m_folders.find(path)) read.insert(path, *entries);
            m_contentIndex->sync(read);
        } else {
            m_contentIndex->sync(accumulated);
        }
        if (!scopes.empty()) m_contentIndex->removeMissing(m_folders, scopes);
    }
    finishedScanning(plan.localRoots);
    if (!plan.driveRoots.isEmpty()) {
        m_driveQueue->async([this, plan, unvisited] {
            scanDrives(plan.driveRoots, unvisited, plan.driveLocations, plan.generation, plan.driveToken, !plan.ignoreDriveCache);
        });
    }
    // The tables' summaries, the blocks' bits and the partitions' counts that the first scan's
    // merges left are worked out once, now that the index is published and searchable by name: a
    // search until then reads every block and table, and finds the same rows. The scan's own
    // references to its tables and paths go meanwhile, on the first building thread left without a
    // partition.
    Batch read = std::move(accumulated);
    QStringList paths = std::move(firstRead);
    m_folders.buildBlockGrams([&read, &paths] {
        read = Batch();
        paths = QStringList();
    });
    m_folders.shrinkToFit();
    publishSearchSnapshot();
    ::malloc_trim(0);
}

void FileIndex::finishedScanning(const QStringList& roots)
{
    m_pendingRoots.removeIf([&](const QString& r) { return roots.contains(r); });
    Changes taken;
    for (auto it = m_deferredChanges.begin(); it != m_deferredChanges.end();) {
        const QString& path = it.key();
        const bool under = std::any_of(roots.begin(), roots.end(),
                                       [&](const QString& r) { return path == r || path.startsWith(r + QLatin1Char('/')); });
        if (under) {
            taken.insert(path, it.value());
            it = m_deferredChanges.erase(it);
        } else {
            ++it;
        }
    }
    if (!taken.isEmpty()) apply(taken);
}

// MARK: - The breadth-first local walk

namespace {

// The folders of one wave of the local walk read ahead by helper threads, so that the walk, which
// takes the results strictly in the wave's order, seldom waits for the disk or the kernel. Whoever
// needs a folder that nobody has taken yet reads it itself; the results are the very ones a
// single thread would get, in the same order.
class WaveReadAhead {
public:
    using Read = std::optional<FileSearchDirectory>;
    using Reader = std::function<Read(const QString&)>;

    explicit WaveReadAhead(Reader reader) : m_reader(std::move(reader)) { }

    // Starts a wave: its folders may be read from now on.
    void begin(const QStringList& wave)
    {
        std::lock_guard lock(m_mutex);
        m_wave = wave;
        m_results.assign(size_t(wave.size()), std::nullopt);
        m_done.assign(size_t(wave.size()), false);
        m_next = 0;
        ++m_generation;
        m_condition.notify_all();
    }

    // The read of the wave's folder at `index`, once: reads it here when nobody has taken it yet.
    Read take(qsizetype index)
    {
        std::unique_lock lock(m_mutex);
        while (!m_done[size_t(index)]) {
            if (m_next < m_wave.size()) {
                readNext(lock);
                continue;
            }
            m_condition.wait(lock);
        }
        return std::move(m_results[size_t(index)]);
    }

    // A helper's loop: reads whatever comes next until stop().
    void help()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            while (!m_stopped && m_next >= m_wave.size()) m_condition.wait(lock);
            if (m_stopped) return;
            readNext(lock);
        }
    }

    void stop()
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_condition.notify_all();
    }

private:
    // Called locked with a folder left to take; returns locked with its results stored. Takes the
    // next folder and the siblings that follow it in the wave (a few at most, so that the walk
    // seldom waits for a run that another thread holds): one thread reading them one after another
    // opens each relative to the parent handle that the first one opened.
    void readNext(std::unique_lock<std::mutex>& lock)
    {
        const qsizetype first = m_next;
        const qsizetype end = siblingRunEnd(first);
        m_next = end;
        const std::size_t generation = m_generation;
        for (qsizetype index = first; index < end; ++index) {
            const QString path = m_wave.at(index);
            lock.unlock();
            Read read = m_reader(path);
            lock.lock();
            if (generation != m_generation || m_stopped) return;
            m_results[size_t(index)] = std::move(read);
            m_done[size_t(index)] = true;
            m_condition.notify_all();
        }
    }

    // Where the run of folders from `first` with the same parent folder ends (locked).
    qsizetype siblingRunEnd(qsizetype first) const
    {
        constexpr qsizetype longestRun = 8;
        const QString& lead = m_wave.at(first);
        const qsizetype slash = lead.lastIndexOf(QLatin1Char('/'));
        const QStringView parent = QStringView(lead).first(slash + 1);
        qsizetype end = first + 1;
        while (end < m_wave.size() && end - first < longestRun) {
            const QString& next = m_wave.at(end);
            if (!next.startsWith(parent) || next.indexOf(QLatin1Char('/'), slash + 1) >= 0) break;
            ++end;
        }
        return end;
    }

    Reader m_reader;
    std::mutex m_mutex;
    std::condition_variable m_condition;
    QStringList m_wave;
    std::vector<Read> m_results;
    std::vector<bool> m_done;
    qsizetype m_next = 0;
    std::size_t m_generation = 0;
    bool m_stopped = false;
};

// Threads that read a local walk's folders: the calling thread and up to three helpers.
int localScanThreads() { return std::clamp(ParallelFor::activeProcessorCount(), 1, 4); }

// The walk's thread that runs on this thread (its index in the walk's ParallelFor).
thread_local int localScanThread = 0;

// The triple counts of the tables that a walk's threads read (IndexedFolders::countTriples), each
// thread counting into counts of its own as it reads, so that the thread that stores the tables
// need not count them. The walk takes what was counted at every batch it hands over.
class ReadTripleCounts {
public:
    explicit ReadTripleCounts(int threads) : m_slots(size_t(threads)) { }

    // On the walk's thread `thread`: counts a table read at `path`. Its buckets are gathered per
    // partition and counted a partition at a time (counting them as they come would work in all
    // sixteen partitions' counts in turn, more than the processor's caches hold).
    void count(int thread, const QString& path, const FolderEntries& entries)
    {
        const IndexedFolders::Key key = IndexedFolders::keyOf(path);
        const auto k = size_t(IndexedFolders::partitionOfKey(key));
        Slot& slot = m_slots[size_t(thread)];
        std::lock_guard lock(slot.mutex);
        if (!slot.counts) slot.counts = std::make_unique<IndexedFolders::PartitionCounts>();
        IndexedFolders::stageTriples(slot.staged[k], key, entries);
        if (slot.staged[k].size() >= stagedBuckets) (*slot.counts)[k].add(slot.staged[k]);
        slot.touched |= 1u << k;
    }

    // Everything counted since the last take, in `out` (which is emptied first).
    void take(IndexedFolders::PartitionCounts& out)
    {
        for (NameTripleCounts& c : out) c.clear();
        for (Slot& slot : m_slots) {
            std::lock_guard lock(slot.mutex);
            for (size_t k = 0; k < out.size(); ++k) {
                if (!(slot.touched >> k & 1)) continue;
                (*slot.counts)[k].add(slot.staged[k]);
                out[k].add((*slot.counts)[k]);
                (*slot.counts)[k].clear();
            }
            slot.touched = 0;
        }
    }

private:
    // Buckets gathered for one partition before they are counted: 64 KB.
    static constexpr std::size_t stagedBuckets = 32768;
    struct Slot {
        std::mutex mutex;
        std::unique_ptr<IndexedFolders::PartitionCounts> counts;
        std::array<NameTripleCounts::Staged, IndexedFolders::partitionCount> staged;
        std::uint32_t touched = 0;  // bit k: partition k holds counts
    };
    std::vector<Slot> m_slots;
};

}  // namespace

void FileIndex::scanLocalRoots(const QStringList& roots, QStringList& denied, const Cancelled& isCancelled,
                               const std::function<void(Batch&)>& onBatch)
{
    scanLocalRoots(
        roots, denied, isCancelled, [&onBatch](Batch& batch, const IndexedFolders::PartitionCounts&) { onBatch(batch); }, false);
}

void FileIndex::scanLocalRoots(const QStringList& roots, QStringList& denied, const Cancelled& isCancelled,
                               const CountedBatch& onBatch)
{
    scanLocalRoots(roots, denied, isCancelled, onBatch, true);
}

void FileIndex::scanLocalRoots(const QStringList& roots, QStringList& denied, const Cancelled& isCancelled,
                               const CountedBatch& onBatch, bool counting, bool summarizing)
{
    const QSet<QString> rootSet(roots.begin(), roots.end());
    const QString homePath = home();
    const QSet<QString> nonLocal = nonLocalMountPoints();
    auto cancelled = [&] { return isCancelled && isCancelled(); };
    const int threads = localScanThreads();
    ReadTripleCounts tripleCounts(counting ? threads : 0);
    // The counts handed over with a batch (1 MB): made once, emptied at every batch.
    std::unique_ptr<IndexedFolders::PartitionCounts> batchCounts;
    if (counting) batchCounts = std::make_unique<IndexedFolders::PartitionCounts>();
    WaveReadAhead readAhead([&](const QString& path) -> std::optional<FileSearchDirectory> {
        if (cancelled()) return std::nullopt;
        auto read = readLocalFolder(path, nonLocal, isCancelled);
        // Summarized and counted here, on the reading threads: the index's queue, which stores the
        // tables, keeps the summary and adds the counts.
        if (read) {
            if (summarizing) read->entries.summarize();
            if (counting) tripleCounts.count(localScanThread, path, read->entries);
        }
        return read;
    });

    auto walk = [&] {
        QStringList wave = uniquePaths(roots);
        QStringList later;
        Batch batch;
        const auto walkStarted = ScanClock::now();
        auto lastHandOver = walkStarted;
        VisitedFolders visited;
        bool firstWave = true;
        static const IndexedFolders::PartitionCounts noCounts{};
        auto handOver = [&] {
            if (batch.isEmpty() || cancelled()) return;
            if (batchCounts) tripleCounts.take(*batchCounts);
            onBatch(batch, batchCounts ? *batchCounts : noCounts);
            batch.clear();
            lastHandOver = ScanClock::now();
        };

        while (!wave.isEmpty()) {
            QStringList next;
            readAhead.begin(wave);
            for (qsizetype i = 0; i < wave.size(); ++i) {
                const QString& path = wave.at(i);
                if (cancelled()) return;
                auto read = readAhead.take(i);
                if (!read) {
                    if (!cancelled() && scanParentOf(path) == homePath) denied << FileManager::current().displayName(path);
                    continue;
                }
                if (!firstVisit(visited, read->stamp)) continue;
                batch.insert(path, std::move(read->entries));
                for (const QString& sub : read->subfolders) {
                    if (rootSet.contains(sub)) continue;
                    // The last component in place: a view of the path, no copy.
                    const qsizetype start = sub.lastIndexOf(QLatin1Char('/')) + 1;
                    const QString name = QString::fromRawData(sub.constData() + start, sub.size() - start);
                    if (name.startsWith(QLatin1Char('.')) || skippedForContent().contains(name))
                        later << sub;
                    else
                        next << sub;
                }
                // Each hand-over copies the partitions it changes (a search may hold them): the
                // longer the walk has run, the more it gathers first.
                const auto now = ScanClock::now();
                if (now - lastHandOver >= std::max<ScanClock::duration>(std::chrono::milliseconds(150), (now - walkStarted) / 4))
                    handOver();
            }
            if (firstWave) {
                handOver();
                firstWave = false;
            }
            if (!next.isEmpty()) {
                wave = std::move(next);
            } else {
                wave = std::move(later);
                later.clear();
            }
        }
        handOver();
    };

    ParallelFor::run(threads, [&](int index) {
        localScanThread = index;
        const FolderEntries::SharedBlocks sharedBlocks;
        const FileSearchDirectory::ParentHandles parentHandles;
        if (index > 0) {
            readAhead.help();
            return;
        }
        struct StopHelpers {
            WaveReadAhead& readAhead;
            ~StopHelpers() { readAhead.stop(); }
        } stopHelpers{readAhead};
        walk();
    });
}

// MARK: - The parallel tree reader

void FileIndex::scanTreesInParallel(const QStringList& roots, int threads,
                                    const std::function<std::optional<FolderEntries>(const QString&)>& previous,
                                    const Cancelled& isCancelled, const std::function<void(Batch&)>& onBatch)
{
    struct Shared {
        std::mutex mutex;
        std::condition_variable condition;
        QStringList stack;
        int active = 0;
        VisitedFolders visited;
    } shared;
    shared.stack = roots;
    const QSet<QString> rootSet(roots.begin(), roots.end());
    const bool singleRoot = roots.size() == 1;
    auto cancelled = [&] { return isCancelled && isCancelled(); };

    ParallelFor::run(std::max(1, threads), [&](int) {
        const FolderEntries::SharedBlocks sharedBlocks;
        Batch batch;
        qint64 entries = 0;
        auto lastHandOver = ScanClock::now();
        if (!cancelled()) {
            for (;;) {
                if (!batch.isEmpty()
                    && (batch.size() > 255 || entries > 8191
                        || ScanClock::now() - lastHandOver > std::chrono::milliseconds(500))) {
                    onBatch(batch);
                    batch.clear();
                    entries = 0;
                    lastHandOver = ScanClock::now();
                }
                QString path;
                {
                    std::unique_lock lock(shared.mutex);
                    while (shared.stack.isEmpty() && shared.active > 0 && !cancelled())
                        shared.condition.wait_for(lock, std::chrono::milliseconds(50));
                    if (cancelled() || shared.stack.isEmpty()) {
                        shared.condition.notify_all();
                        break;
                    }
                    path = shared.stack.takeLast();
                    ++shared.active;
                }
                std::optional<FolderEntries> before = previous ? previous(path) : std::nullopt;
                auto read = FileSearchDirectory::readDrive(path, before, true, isCancelled);
                std::unique_lock lock(shared.mutex);
                if (read && !firstVisit(shared.visited, read->stamp)) read.reset();
                if (read) {
                    entries += read->entries.count;
                    for (const QString& sub : read->subfolders)
                        if (singleRoot || !rootSet.contains(sub)) shared.stack.append(sub);
                    lock.unlock();
                    batch.insert(path, std::move(read->entries));
                    lock.lock();
                }
                --shared.active;
                if (!shared.stack.isEmpty() || shared.active == 0) shared.condition.notify_all();
                lock.unlock();
                if (cancelled()) break;
            }
        }
        if (!cancelled() && !batch.isEmpty()) onBatch(batch);
    });
}
