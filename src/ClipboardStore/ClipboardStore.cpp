#include "ClipboardStore/ClipboardStore.h"

#include "Base/Log.h"
#include "ClipboardStore/ClipboardBlobName.h"
#include "ClipboardStore/ClipboardHistoryJournal.h"
#include "ClipboardStore/ClipboardImage.h"
#include "ClipboardStore/ClipboardJson.h"
#include "Platform/CurrentScheduler.h"
#include "Shared/AppFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

const QString historyFileName = QStringLiteral("history.json");
const QString groupsFileName = QStringLiteral("groups.json");
const QString blobsFolderName = QStringLiteral("blobs");
const QString unreadablePrefix = QStringLiteral("history-unreadable-");
const QString groupsAsidePrefix = QStringLiteral("groups-unreadable-");

void logReadFailure(const QString& description) { Log::clipboard().error(QStringLiteral("读取剪贴板历史失败：") + description); }
void logGroupsReadFailure(const QString& description)
{
    Log::clipboard().error(QStringLiteral("读取剪贴板分组失败：") + description);
}
void logSaveFailure(const QString& description) { Log::clipboard().error(QStringLiteral("保存剪贴板历史失败：") + description); }

// Records from one application or device repeat its identifier and name: they share one copy.
// A text decoded from UTF-8 holds room for as many UTF-16 units as it had bytes: a text that is
// not ASCII alone gives back what it does not use (an item's own text is compact already). The
// list is cut to its size.
void compactLoadedItems(std::vector<ClipboardItem>& items)
{
    QSet<QString> seen;
    const auto share = [&](auto& text) {
        if (!text) return;
        const auto found = seen.constFind(*text);
        if (found != seen.cend()) {
            *text = *found;
        } else {
            seen.insert(*text);
        }
    };
    const auto fit = [](auto& text) {
        if (text && text->capacity() > text->size()) text->squeeze();
    };
    for (ClipboardItem& item : items) {
        fit(item.imageText);
        fit(item.note);
        share(item.sourceApp);
        share(item.sourceDeviceID);
        share(item.sourceDeviceName);
    }
    items.shrink_to_fit();
}

// Background work of the store yields to everything else: a low nice value for the calling thread.
void lowerStoreThreadPriority() { setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10); }

}  // namespace

namespace Journal = ClipboardHistoryJournal;

void logJournalNote(const QString& note) { Log::clipboard().error(QStringLiteral("剪贴板历史的变更记录：") + note); }

// What the folder holds, as the load read it and the save queue has written it since.
struct ClipboardStore::DiskState {
    JournalLimits limits;
    bool historyRefused = false;  // "history.json" must not be written
    bool itemsKnown = false;  // `items` is what a load of the folder gives, in its order
    std::vector<ClipboardItem> items;
    std::optional<std::vector<ClipboardGroup>> groups;  // what "groups.json" holds; absent: not known
    Journal::Base base;  // "history.json" as it is
    bool wholeNeeded = true;  // the next save writes "history.json" whole
    bool journalPresent = false;  // a file stands at "history.journal"
    std::int64_t journalLength = 0;  // its bytes that apply to `base`; 0: it is made afresh
    std::int64_t journalRecords = 0;  // the changes among them

    bool foldDue() const { return journalRecords > 0 && journalLength > limits.foldAbove && journalLength > base.size / 4; }
};

namespace {

enum class WholeWrite { written, failed, stopped };

// Writes the items whole as "history.json" (each as it is encoded) and then removes the journal,
// whose changes the file now holds; `stop` is asked before each piece.
WholeWrite writeWholeHistory(ClipboardStoreFiles& files, const QString& directory, const std::vector<ClipboardItem>& items,
                             ClipboardStore::DiskState& disk, const std::function<bool()>& stop, QString* error);

}  // namespace

// What the write step needs, copied on the main thread.
struct ClipboardStore::Snapshot {
    std::vector<ClipboardItem> items;  // by last use, newest first
    std::vector<ClipboardGroup> groups;
    std::set<QString> filesToDelete;
    QString directory;
    std::optional<QString> historyWriteRefused;
    std::optional<QString> groupsWriteRefused;
    std::uint64_t generation = 0;  // the change count it was taken at
    bool whole = false;  // "history.json" is written whole
};

namespace {

WholeWrite writeWholeHistory(ClipboardStoreFiles& files, const QString& directory, const std::vector<ClipboardItem>& items,
                             ClipboardStore::DiskState& disk, const std::function<bool()>& stop, QString* error)
{
    std::uint32_t crc = 0;
    std::int64_t size = 0;
    bool stopped = false;
    const ClipboardStoreFiles::Status written = files.writeStreamed(
        directory + QLatin1Char('/') + historyFileName, [&](const ClipboardStoreFiles::Put& put) {
            return ClipboardJson::encodeItems(items, [&](const QByteArray& piece) {
                if (stop && stop()) {
                    stopped = true;
                    return false;
                }
                crc = Journal::crc32(crc, piece.constData(), std::size_t(piece.size()));
                size += piece.size();
                return put(piece);
            });
        });
    if (!written) {
        if (stopped) return WholeWrite::stopped;
        *error = written.error;
        return WholeWrite::failed;
    }
    disk.base = Journal::Base{true, size, crc};
    disk.wholeNeeded = false;
    // Left behind, it names another history file and is not read again; it is replaced whole by
    // the next save's changes.
    if (disk.journalPresent && files.remove(directory + QLatin1Char('/') + Journal::fileName)) disk.journalPresent = false;
    disk.journalLength = 0;
    disk.journalRecords = 0;
    // A small history is written whole by every save: what it held is not needed.
    disk.itemsKnown = size >= disk.limits.wholeBelow;
    if (disk.itemsKnown) {
        disk.items = items;
    } else {
        disk.items.clear();
        disk.items.shrink_to_fit();
    }
    return WholeWrite::written;
}

}  // namespace

// What the load queue has read and decoded; taken once, on the main thread.
struct ClipboardStore::BackgroundLoad {
    struct Result {
        LoadedFolder loaded;
        ClipboardStoreFiles::ReadResult groups;
        ClipboardStoreFiles::ReadResult history;
    };
    std::mutex mutex;
    std::optional<Result> result;
};

ClipboardStore::ClipboardStore(std::optional<QString> directory, ReadImageText readImageText,
                               std::shared_ptr<ClipboardStoreFiles> files, Loading loading)
    : m_ocrQueue(std::make_unique<SerialQueue>(QStringLiteral("Tovrane.ClipboardImageText"))),
      m_saveQueue(std::make_unique<SerialQueue>(QStringLiteral("Tovrane.ClipboardStore.save"))),
      m_conversionQueue(std::make_unique<SerialQueue>(QStringLiteral("Tovrane.ClipboardTIFF"))),
      m_readImageText(readImageText ? std::move(readImageText)
                                    : ReadImageText([](const QUrl& url) { return defaultReadImageText(url); })),
      m_files(files ? std::move(files) : ClipboardStoreFiles::posix()), m_scheduler(currentScheduler()),
      m_loadQueue(std::make_unique<SerialQueue>(QStringLiteral("Tovrane.ClipboardStore.load"))),
      m_indexQueue(std::make_unique<SerialQueue>(QStringLiteral("Tovrane.ClipboardStore.index")))
{
    m_itemsObserver = m_items.subscribe(
        [this](const std::shared_ptr<const std::vector<ClipboardItem>>&) { m_cachedSortedItems.reset(); });

    const std::optional<QString> folder = directory ? directory : defaultDirectory();
    if (folder && !folder->isEmpty()) {
        m_directory = QDir::cleanPath(QDir(*folder).absolutePath());
    } else {
        Log::clipboard().error(QStringLiteral("找不到存放剪贴板历史的文件夹：历史只保存在内存中"));
    }
    if (loading == Loading::inBackground && !m_directory.isEmpty()) {
        m_indexesInBackground = true;
        startBackgroundLoad();
        return;
    }
    load();
    archiveNextTIFF();
}

ClipboardStore::~ClipboardStore() = default;

std::optional<QString> ClipboardStore::defaultDirectory()
{
    const std::optional<QString> support = AppFolders::applicationSupport();
    if (!support) return std::nullopt;
    return *support + QStringLiteral("/Clipboard");
}

Subscription ClipboardStore::subscribeItems(std::function<void(const std::vector<ClipboardItem>&)> handler)
{
    return m_items.subscribe(
        [handler = std::move(handler)](const std::shared_ptr<const std::vector<ClipboardItem>>& items) { handler(*items); });
}

Published<std::vector<ClipboardGroup>>::Subscription
ClipboardStore::subscribeGroups(Published<std::vector<ClipboardGroup>>::Handler handler)
{
    return m_groups.subscribe(std::move(handler));
}

Published<bool>::Subscription ClipboardStore::subscribeCanUndo(Published<bool>::Handler handler)
{
    return m_canUndo.subscribe(std::move(handler));
}

Published<bool>::Subscription ClipboardStore::subscribeLoading(Published<bool>::Handler handler)
{
    return m_loading.subscribe(std::move(handler));
}

Published<bool>::Subscription ClipboardStore::subscribeIndexing(Published<bool>::Handler handler)
{
    return m_indexing.subscribe(std::move(handler));
}

QString ClipboardStore::blobsDirectory() const
{
    return m_directory.isEmpty() ? QString() : m_directory + QLatin1Char('/') + blobsFolderName;
}

QString ClipboardStore::historyPath() const { return m_directory + QLatin1Char('/') + historyFileName; }
QString ClipboardStore::groupsPath() const { return m_directory + QLatin1Char('/') + groupsFileName; }
QString ClipboardStore::journalPath() const { return m_directory + QLatin1Char('/') + Journal::fileName; }

std::optional<QString> ClipboardStore::blobPath(const QString& name) const
{
    if (m_directory.isEmpty() || !isSafeBlobName(name)) return std::nullopt;
    return blobsDirectory() + QLatin1Char('/') + name;
}

// MARK: Loading

ClipboardStore::LoadedFolder ClipboardStore::decodeFolder(const ClipboardStoreFiles::ReadResult& groups,
                                                          const ClipboardStoreFiles::ReadResult& history,
                                                          const ClipboardStoreFiles::ReadResult& journal)
{
    using Keep = LoadedFile::Keep;
    LoadedFolder loaded;
    // The elements that decode are taken; a file that is present but not read whole is kept aside.
    const auto decodeFile = [](const ClipboardStoreFiles::ReadResult& file, LoadedFile& result, auto read, auto& into) {
        if (file.missing) return;
        if (!file.data) {
            result.keep = Keep::moveAside;
            result.errors.append(file.error);
            return;
        }
        QString error;
        auto reading = read(*file.data, &error);
        if (!reading) {
            result.keep = Keep::moveAside;
            result.errors.append(error);
            return;
        }
        if (reading->skippedCount > 0) {
            result.keep = Keep::copyAside;
            result.errors = reading->skipped;
            const std::int64_t more = reading->skippedCount - reading->skipped.size();
            if (more > 0) result.errors.append(QStringLiteral("另有 %1 项无法读取").arg(more));
        }
        into = std::move(reading->values);
    };
    decodeFile(
        groups, loaded.groupsFile, [](const QByteArray& d, QString* e) { return ClipboardJson::readGroups(d, e); },
        loaded.groups);
    decodeFile(
        history, loaded.historyFile, [](const QByteArray& d, QString* e) { return ClipboardJson::readItems(d, e); },
        loaded.items);

    // The journal's changes apply to the history file they name; to an empty history when there
    // is no history file, or none that could be read (it is kept aside). A journal that names
    // another file than the one read is from before that file was written whole.
    auto disk = std::make_shared<DiskState>();
    disk->journalPresent = !journal.missing;
    const bool historyTaken = loaded.items.has_value() && loaded.historyFile.keep == Keep::no;
    const Journal::Base fileBase = Journal::Base::of(history.data);
    disk->base = historyTaken ? fileBase : Journal::Base{};
    if (!journal.missing) {
        if (!journal.data) {
            loaded.journalNotes.append(QStringLiteral("无法读取，未采用（%1）").arg(journal.error));
            loaded.journalAside = true;
        } else {
            Journal::Reading reading = Journal::read(*journal.data);
            const bool onEmpty = history.missing || !loaded.items;
            if (!reading.base) {
                loaded.journalNotes.append(QStringLiteral("不是变更记录，未采用（%1）").arg(reading.stopped.value_or(QString())));
                loaded.journalAside = true;
            } else if (!onEmpty && *reading.base != fileBase) {
                loaded.journalNotes.append(QStringLiteral("早于现在的 %1，其中的变更它已含有，未采用").arg(historyFileName));
            } else {
                if (onEmpty && reading.base->present && !reading.changes.empty())
                    loaded.journalNotes.append(QStringLiteral("没有可读的 %1，%2 次保存的变更用在空的历史上")
                                                   .arg(historyFileName)
                                                   .arg(reading.changes.size()));
                if (reading.stopped)
                    loaded.journalNotes.append(QStringLiteral("最后一条记录没有写完，已略去（%1）").arg(*reading.stopped));
                if (!loaded.items) loaded.items.emplace();
                for (const Journal::Change& change : reading.changes) Journal::apply(*loaded.items, change);
                loaded.journalReplayed = !reading.changes.empty();
                if (historyTaken) {
                    // Later changes go where the last whole record ends.
                    disk->journalLength = reading.validLength;
                    disk->journalRecords = std::int64_t(reading.changes.size());
                }
            }
        }
    }
    disk->wholeNeeded = !historyTaken || !loaded.historyFile.errors.isEmpty();
    if (loaded.items) compactLoadedItems(*loaded.items);
    if (loaded.items && !disk->wholeNeeded) {
        disk->items = *loaded.items;
        disk->itemsKnown = true;
    }
    if (groups.missing) {
        disk->groups.emplace();
    } else if (loaded.groups && loaded.groupsFile.keep == Keep::no) {
        disk->groups = loaded.groups;
    }
    loaded.disk = std::move(disk);
    return loaded;
}

void ClipboardStore::load()
{
    if (m_directory.isEmpty()) return;
    const ClipboardStoreFiles::ReadResult groupsFile = m_files->read(groupsPath());
    const ClipboardStoreFiles::ReadResult historyFile = m_files->read(historyPath());
    const ClipboardStoreFiles::ReadResult journalFile = m_files->read(journalPath());
    LoadedFolder loaded = decodeFolder(groupsFile, historyFile, journalFile);
    install(std::move(loaded), groupsFile, historyFile);
}

void ClipboardStore::startBackgroundLoad()
{
    m_loading.set(true);
    auto pending = std::make_shared<BackgroundLoad>();
    m_backgroundLoad = pending;
    std::weak_ptr<bool> alive = m_lifetime;
    m_loadQueue->async([this, alive, pending, files = m_files, groupsFile = groupsPath(), historyFile = historyPath(),
                        journalFile = journalPath()] {
        lowerStoreThreadPriority();
        BackgroundLoad::Result result{{}, files->read(groupsFile), files->read(historyFile)};
        result.loaded = decodeFolder(result.groups, result.history, files->read(journalFile));
        {
            std::lock_guard lock(pending->mutex);
            pending->result = std::move(result);
        }
        MainQueue::async([this, alive, pending] {
            if (alive.lock() && m_backgroundLoad == pending) finishLoading();
        });
    });
}

void ClipboardStore::finishLoading()
{
    if (!m_backgroundLoad) return;
    const std::shared_ptr<BackgroundLoad> pending = std::exchange(m_backgroundLoad, nullptr);
    m_loadQueue->sync([] {});
    std::optional<BackgroundLoad::Result> result;
    {
        std::lock_guard lock(pending->mutex);
        result = std::move(pending->result);
    }
    if (result) {
        install(std::move(result->loaded), result->groups, result->history);
    } else {
        // The read never ran (the queue was stuck): the folder is read here instead.
        load();
    }
    m_loading.set(false);
    Log::clipboard().notice(QStringLiteral("剪贴板历史已载入：%1 项").arg(items().size()));
    archiveNextTIFF();
    indexNextImage();
    // What waited for the load runs on the loaded history, in the order it was asked for.
    for (std::function<void()>& work : std::exchange(m_afterLoad, {})) work();
    if (std::exchange(m_saveAfterLoad, false)) scheduleSave();
    startIndexing();
}

void ClipboardStore::install(LoadedFolder loaded, const ClipboardStoreFiles::ReadResult& groups,
                             const ClipboardStoreFiles::ReadResult& history)
{
    for (const QString& error : loaded.groupsFile.errors) logGroupsReadFailure(error);
    if (loaded.groupsFile.keep != LoadedFile::Keep::no)
        m_groupsWriteRefused = keepAside(groupsPath(), groupsAsidePrefix, loaded.groupsFile.keep, groups.data);
    if (loaded.groups) setGroups(std::move(*loaded.groups));

    for (const QString& error : loaded.historyFile.errors) logReadFailure(error);
    bool sweep = loaded.items.has_value();
    if (loaded.historyFile.keep != LoadedFile::Keep::no) {
        m_historyWriteRefused = keepAside(historyPath(), unreadablePrefix, loaded.historyFile.keep, history.data);
        // The payload files of the skipped items stay while their history lies aside, and
        // without a copy aside nothing may be swept at all.
        if (m_historyWriteRefused) sweep = false;
    }
    // A journal that could not be taken is kept aside as a history is, so that the next save does
    // not replace it, and the payload files it may name stay with it.
    bool journalKept = true;
    if (loaded.journalAside && loaded.disk) {
        const QString name = unreadablePrefix + ClipboardJson::uuidText(QUuid::createUuid()) + QStringLiteral(".journal");
        const Status moved = m_files->rename(journalPath(), m_directory + QLatin1Char('/') + name);
        journalKept = bool(moved);
        if (moved) loaded.disk->journalPresent = false;
        loaded.journalNotes.last() += moved ? QStringLiteral("，已保留为 ") + name
                                            : QStringLiteral("，也未能保留（%1）").arg(moved.error);
    }
    for (const QString& note : loaded.journalNotes) logJournalNote(note);
    // The save queue takes over what the folder holds: no write runs now (a reload and a background
    // load wait for the queue, and the constructor has queued nothing).
    std::shared_ptr<DiskState> disk = loaded.disk ? std::move(loaded.disk) : std::make_shared<DiskState>();
    disk->limits = m_journalLimits;
    disk->historyRefused = m_historyWriteRefused.has_value();
    m_saveQueue->sync([&] { m_disk = disk; });
    if (!loaded.items) return;
    setItems(std::move(*loaded.items));
    m_cachedSortedItems.reset();
    // What was read whole and kept as it is, the files hold already.
    if (loaded.historyFile.errors.isEmpty() && loaded.groupsFile.errors.isEmpty()
        && loaded.historyFile.keep == LoadedFile::Keep::no && loaded.groupsFile.keep == LoadedFile::Keep::no && history.data
        && !m_historyWriteRefused && !m_groupsWriteRefused)
        m_written->store(m_generation);
    if (sweep && journalKept) removeUnreferencedFiles();
    reportUnavailableImages();
    // What the journal held goes into the history file, off the main thread.
    if (loaded.journalReplayed) queueFold();
}

void ClipboardStore::reportUnavailableImages() const
{
    int unavailable = 0;
    QString first;
    for (const ClipboardItem& item : items()) {
        if (!item.imageFile) continue;
        const std::optional<QString> path = blobPath(*item.imageFile);
        struct stat info { };
        // Looked at, never opened: a FIFO in its place must not hold the load.
        const bool usable = path && ::lstat(QFile::encodeName(*path).constData(), &info) == 0 && S_ISREG(info.st_mode)
                            && info.st_size > 0 && info.st_size <= ClipboardImage::fileReadLimit;
        if (usable) continue;
        if (unavailable++ == 0) first = *item.imageFile;
    }
    if (unavailable > 0)
        Log::clipboard().error(QStringLiteral("剪贴板历史里有 %1 张图片的文件缺失、被替换或过大（如 %2），这些图片无法粘贴")
                                   .arg(unavailable)
                                   .arg(first));
}

std::optional<QString> ClipboardStore::keepAside(const QString& path, const QString& prefix, LoadedFile::Keep keep,
                                                 const std::optional<QByteArray>& bytes)
{
    const QString name = prefix + ClipboardJson::uuidText(QUuid::createUuid()) + QStringLiteral(".json");
    const QString aside = m_directory + QLatin1Char('/') + name;
    const QString file = QFileInfo(path).fileName();
    // A copy where the good part is taken (the file stays until the next save replaces it), the
    // file itself where nothing of it is.
    const Status kept = keep == LoadedFile::Keep::copyAside && bytes ? m_files->write(aside, *bytes)
                                                                     : m_files->rename(path, aside);
    if (!kept) {
        Log::clipboard().error(QStringLiteral("未能保留无法完整读取的 %1（%2），不再写入它").arg(file, kept.error));
        return QStringLiteral("无法完整读取的 %1 未能保留（%2），为保留它不再写入").arg(file, kept.error);
    }
    Log::clipboard().error(QStringLiteral("无法完整读取的 %1 已保留为 %2").arg(file, name));
    return std::nullopt;
}

void ClipboardStore::removeUnreferencedFiles()
{
    if (m_directory.isEmpty()) return;
    const std::optional<QStringList> names = m_files->list(m_directory);
    if (!names) return;
    for (const QString& name : *names)
        if (name.startsWith(unreadablePrefix)
            && (name.endsWith(QStringLiteral(".json")) || name.endsWith(QStringLiteral(".journal"))))
            return;
    const std::optional<QStringList> blobs = m_files->list(blobsDirectory());
    if (!blobs) return;

    std::set<QString> referenced;
    for (const ClipboardItem& item : items()) {
        for (const auto& [type, name] : item.extraFiles) referenced.insert(name);
        if (item.imageFile) referenced.insert(*item.imageFile);
    }
    // Listed names are names in "blobs" by construction; no stored name forms the path.
    for (const QString& name : *blobs)
        if (!referenced.count(name)) m_files->remove(blobsDirectory() + QLatin1Char('/') + name);
}

// MARK: Saving

void ClipboardStore::scheduleSave()
{
    if (m_backgroundLoad) {
        // Nothing is written before the history on disk is in memory.
        ++m_generation;
        m_saveAfterLoad = true;
        return;
    }
    ++m_generation;
    if (m_saveScheduled) return;
    m_saveScheduled = true;
    const std::uint64_t generation = ++m_saveGeneration;
    std::weak_ptr<bool> alive = m_lifetime;
    MainQueue::after(
        seconds(0.5),
        [this, alive, generation] {
            if (!alive.lock() || !m_saveScheduled || generation != m_saveGeneration) return;
            m_saveScheduled = false;
            enqueueSave(false);
        },
        m_scheduler);
}

bool ClipboardStore::enqueueSave(bool sync) { return save(sync, false); }

bool ClipboardStore::saveWhole()
{
    m_saveScheduled = false;
    return save(true, true);
}

bool ClipboardStore::save(bool sync, bool whole)
{
    if (m_directory.isEmpty()) return false;
    if (m_backgroundLoad) {
        if (!sync) {
            m_saveAfterLoad = true;
            return false;
        }
        finishLoading();  // a save that must happen now first takes the load over
        m_saveScheduled = false;  // and writes what the load scheduled too
    }
    if (m_saveHolds > 0) {
        // Held: the files are being replaced. Remember the save; a sync caller still waits for
        // the writes queued before.
        m_heldSaveRemembered = true;
        if (sync) m_saveQueue->sync([] {});
        return false;
    }

    if (sync) {
        // A fold under way stops (what it would write is in the journal already), and the writes
        // queued before end first.
        if (!whole) m_syncSaves->fetch_add(1);
        m_saveQueue->sync([] {});
        if (filesHoldState()) {
            if (!whole) return true;
            bool folded = true;
            m_saveQueue->sync([&] {
                if (m_disk && m_disk->journalRecords > 0) folded = fold(*m_files, *m_disk, m_directory, {}, 0);
            });
            return folded;
        }
    }

    auto snapshot = std::make_shared<Snapshot>();
    snapshot->generation = m_generation;
    snapshot->items = items();
    std::stable_sort(snapshot->items.begin(), snapshot->items.end(),
                     [](const ClipboardItem& a, const ClipboardItem& b) { return a.lastUsed > b.lastUsed; });
    snapshot->groups = groups();

    std::set<QString> protectedNames;
    for (const auto& [id, task] : m_pendingReads) protectedNames.insert(ClipboardJson::uuidText(id) + QStringLiteral(".tiff"));
    for (const QString& name : m_replacedFiles)
        if (!protectedNames.count(name)) snapshot->filesToDelete.insert(name);
    for (const QString& name : snapshot->filesToDelete) m_replacedFiles.erase(name);
    snapshot->directory = m_directory;
    snapshot->historyWriteRefused = m_historyWriteRefused;
    snapshot->groupsWriteRefused = m_groupsWriteRefused;
    snapshot->whole = whole;
    if (!m_disk) m_disk = std::make_shared<DiskState>();

    if (sync) {
        bool ok = false;
        m_saveQueue->sync([&] {
            ok = write(*m_files, *snapshot, *m_disk);
            if (ok) m_written->store(snapshot->generation);
        });
        if (!ok) m_replacedFiles.insert(snapshot->filesToDelete.begin(), snapshot->filesToDelete.end());
        return ok;
    }

    std::weak_ptr<bool> alive = m_lifetime;
    m_saveQueue->async([this, alive, files = m_files, written = m_written, snapshot, disk = m_disk, syncSaves = m_syncSaves,
                        since = m_syncSaves->load()] {
        if (write(*files, *snapshot, *disk)) {
            written->store(snapshot->generation);
            if (disk->foldDue()) fold(*files, *disk, snapshot->directory, syncSaves, since);
            return;
        }
        if (snapshot->filesToDelete.empty()) return;
        MainQueue::async([this, alive, names = snapshot->filesToDelete] {
            if (alive.lock()) m_replacedFiles.insert(names.begin(), names.end());
        });
    });
    armIdleFold();
    return true;
}

void ClipboardStore::setDiskLimits(const JournalLimits& limits) { m_disk->limits = limits; }

void ClipboardStore::armIdleFold()
{
    const std::uint64_t generation = ++m_idleFoldGeneration;
    std::weak_ptr<bool> alive = m_lifetime;
    MainQueue::after(
        std::chrono::duration_cast<Duration>(m_journalLimits.foldWhenIdle),
        [this, alive, generation] {
            if (alive.lock() && generation == m_idleFoldGeneration) queueFold();
        },
        m_scheduler);
}

void ClipboardStore::queueFold()
{
    // Never while a restore replaces the files, nor before the history on disk is in memory.
    if (m_directory.isEmpty() || m_saveHolds > 0 || m_backgroundLoad || !m_disk) return;
    // At the queue's own priority: the save on quit that follows on this thread must not wait
    // behind a lowered one.
    m_saveQueue->async([files = m_files, disk = m_disk, directory = m_directory, syncSaves = m_syncSaves,
                        since = m_syncSaves->load()] { fold(*files, *disk, directory, syncSaves, since); });
}

bool ClipboardStore::fold(ClipboardStoreFiles& files, DiskState& disk, const QString& directory,
                          const std::shared_ptr<std::atomic<std::uint64_t>>& syncSaves, std::uint64_t since)
{
    if (disk.journalRecords == 0 || !disk.itemsKnown || disk.wholeNeeded || disk.historyRefused) return true;
    QString error;
    const WholeWrite result = writeWholeHistory(
        files, directory, disk.items, disk, [&] { return syncSaves && syncSaves->load() != since; }, &error);
    if (result == WholeWrite::failed) {
        logSaveFailure(error);
        return false;
    }
    return true;
}

bool ClipboardStore::filesHoldState() const
{
    return m_written->load() == m_generation && m_replacedFiles.empty() && !m_saveAfterLoad && !m_historyWriteRefused
           && !m_groupsWriteRefused;
}

bool ClipboardStore::saveNow()
{
    m_saveScheduled = false;
    return enqueueSave(true);
}

bool ClipboardStore::write(ClipboardStoreFiles& files, const Snapshot& snapshot, DiskState& disk)
{
    if (snapshot.historyWriteRefused) {
        logSaveFailure(*snapshot.historyWriteRefused);
        return false;
    }
    if (const Status created = files.createFolder(snapshot.directory); !created) {
        logSaveFailure(created.error);
        return false;
    }
    const bool whole = snapshot.whole || disk.wholeNeeded || !disk.itemsKnown
                       || disk.base.size + disk.journalLength < disk.limits.wholeBelow;
    if (whole) {
        QString error;
        if (writeWholeHistory(files, snapshot.directory, snapshot.items, disk, {}, &error) != WholeWrite::written) {
            logSaveFailure(error);
            return false;
        }
    } else if (const std::optional<Journal::Change> change = Journal::diff(disk.items, snapshot.items)) {
        // Only what changed since the folder was last written goes out, after what the journal holds.
        const QString journalFile = snapshot.directory + QLatin1Char('/') + Journal::fileName;
        const QByteArray record = Journal::encodeChange(*change);
        if (disk.journalLength == 0) {
            const QByteArray made = Journal::encodeHeader(disk.base) + record;
            if (const Status status = files.write(journalFile, made); !status) {
                logSaveFailure(status.error);
                return false;
            }
            disk.journalPresent = true;
            disk.journalLength = made.size();
            disk.journalRecords = 1;
        } else {
            if (const Status status = files.append(journalFile, disk.journalLength, record); !status) {
                logSaveFailure(status.error);
                return false;
            }
            disk.journalLength += record.size();
            ++disk.journalRecords;
        }
        disk.items = snapshot.items;
    }
    const QString groupsFile = snapshot.directory + QLatin1Char('/') + groupsFileName;
    if (snapshot.groupsWriteRefused) {
        // The history is saved; only the groups file that could not be kept stays as it is.
        logSaveFailure(*snapshot.groupsWriteRefused);
    } else if (disk.groups && *disk.groups == snapshot.groups) {
        // "groups.json" holds them already.
    } else if (!snapshot.groups.empty()) {
        if (const Status written = files.write(groupsFile, ClipboardJson::encodeGroups(snapshot.groups)); !written) {
            disk.groups.reset();
            logSaveFailure(written.error);
            return false;
        }
        disk.groups = snapshot.groups;
    } else if (files.remove(groupsFile)) {
        disk.groups = snapshot.groups;
    } else {
        disk.groups.reset();  // tried again by the next save
    }
    const QString blobs = snapshot.directory + QLatin1Char('/') + blobsFolderName + QLatin1Char('/');
    for (const QString& name : snapshot.filesToDelete)
        if (isSafeBlobName(name)) files.remove(blobs + name);
    return true;
}

void ClipboardStore::reloadFromDisk()
{
    finishLoading();
    m_saveScheduled = false;
    m_saveQueue->sync([] {});

    m_undoStack.clear();
    m_canUndo.set(false);
    m_indexes.clear();
    m_sourceIndexes.clear();
    ++m_indexGeneration;  // batches of an earlier build are dropped
    m_indexing.set(false);
    m_failedArchives.clear();
    m_failedImages.clear();
    m_replacedFiles.clear();
    setItems({});
    m_cachedSortedItems.reset();
    setGroups({});
    m_historyWriteRefused.reset();
    m_groupsWriteRefused.reset();
    m_heldSaveRemembered = false;  // the reload replaced the state that save would have written

    load();
    archiveNextTIFF();
    indexNextImage();
    startIndexing();
}

ClipboardStore::SaveHold ClipboardStore::holdSaves()
{
    ++m_saveHolds;
    return SaveHold(this, m_lifetime);
}

ClipboardStore::SaveHold::SaveHold(SaveHold&& other) noexcept
    : m_store(std::exchange(other.m_store, nullptr)), m_alive(std::move(other.m_alive))
{
}

ClipboardStore::SaveHold::~SaveHold()
{
    ClipboardStore* held = store();
    if (!held || --held->m_saveHolds > 0 || !held->m_heldSaveRemembered) return;
    held->m_heldSaveRemembered = false;
    held->scheduleSave();
}

ClipboardStore* ClipboardStore::SaveHold::store() const { return m_store && m_alive.lock() ? m_store : nullptr; }

// MARK: Payload files

ClipboardStore::Status ClipboardStore::createPrivateDirectory(const QString& path)
{
    return ClipboardStoreFiles::posix()->createFolder(path);
}

ClipboardStore::Status ClipboardStore::ensureBlobsFolder()
{
    const QString blobs = blobsDirectory();
    Status created = m_files->createFolder(blobs);
    if (created) return created;
    struct stat info { };
    const QByteArray native = QFile::encodeName(blobs);
    if (::lstat(native.constData(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        const QString aside = QStringLiteral("%1.%2.moved-aside").arg(blobs).arg(QDateTime::currentMSecsSinceEpoch());
        if (const Status moved = m_files->rename(blobs, aside); moved) {
            Log::clipboard().error(
                QStringLiteral("剪贴板的 blobs 不是文件夹（%1），已移到 %2，并新建了文件夹")
                    .arg(S_ISLNK(info.st_mode) ? QStringLiteral("是符号链接") : QStringLiteral("是文件"), aside));
            created = m_files->createFolder(blobs);
            if (created) return created;
        } else {
            created = moved;
        }
    }
    if (!std::exchange(m_blobsFolderExplained, true))
        Log::clipboard().error(
            QStringLiteral("无法使用存放剪贴板图片和附加格式的文件夹，之后的图片复制都不会保存：%1").arg(created.error));
    return created;
}

std::optional<std::map<QString, QString>> ClipboardStore::writeExtras(const std::map<QString, QByteArray>& extras,
                                                                      const QUuid& prefix, QString* error)
{
    if (extras.empty()) return std::map<QString, QString>();
    auto fail = [&](const QString& message) -> std::optional<std::map<QString, QString>> {
        if (error) *error = message;
        return std::nullopt;
    };
    if (m_directory.isEmpty()) return fail(QStringLiteral("没有存放剪贴板历史的文件夹"));
    if (const Status created = ensureBlobsFolder(); !created) return fail(created.error);

    std::map<QString, QString> names;
    QStringList written;
    int n = 0;
    for (const auto& [type, data] : extras) {
        const QString name = ClipboardJson::uuidText(prefix) + QLatin1Char('-') + QString::number(n++) + QStringLiteral(".dat");
        const QString path = blobsDirectory() + QLatin1Char('/') + name;
        if (const Status status = m_files->write(path, data); !status) {
            for (const QString& done : written) m_files->remove(done);
            return fail(status.error);
        }
        written.append(path);
        names[type] = name;
    }
    return names;
}

std::map<QString, QByteArray> ClipboardStore::extraData(const ClipboardItem& item) const
{
    std::map<QString, QByteArray> result;
    for (const auto& [type, name] : item.extraFiles) {
        const std::optional<QString> path = blobPath(name);
        if (!path) continue;
        ClipboardStoreFiles::ReadResult file = m_files->read(*path);
        if (file.data) result[type] = std::move(*file.data);
    }
    return result;
}

std::optional<QUrl> ClipboardStore::imageURL(const ClipboardItem& item) const
{
    if (!item.imageFile) return std::nullopt;
    QString name = *item.imageFile;
    if (name.endsWith(QStringLiteral(".tiff"))) {
        // A copy taken before the TIFF was converted leads to the PNG that replaced it.
        const auto& all = items();
        const auto found = std::find_if(all.begin(), all.end(), [&](const ClipboardItem& candidate) {
            return candidate.id == item.id || candidate.tiffFingerprint == item.fingerprint;
        });
        if (found != all.end() && found->imageFile) name = *found->imageFile;
    }
    const std::optional<QString> path = blobPath(name);
    if (!path) return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

void ClipboardStore::removeFiles(const ClipboardItem& item)
{
    m_failedArchives.erase(item.id);
    m_failedImages.erase(item.id);

    QStringList paths;
    for (const auto& [type, name] : item.extraFiles)
        if (auto path = blobPath(name)) paths.append(*path);
    if (item.imageFile)
        if (auto path = blobPath(*item.imageFile)) paths.append(*path);
    if (paths.isEmpty()) return;

    QList<QUrl> urls;
    for (const QString& path : paths) {
        m_files->remove(path);
        urls.append(QUrl::fromLocalFile(path));
    }
    if (onRemoveFiles) onRemoveFiles(urls);
}
