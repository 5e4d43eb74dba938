#pragma once

#include "Base/Published.h"
#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "ClipboardStore/ClipboardCapture.h"
#include "ClipboardStore/ClipboardFilter.h"
#include "ClipboardStore/ClipboardGroup.h"
#include "ClipboardStore/ClipboardItem.h"
#include "ClipboardStore/ClipboardResults.h"
#include "ClipboardStore/ClipboardStoreFiles.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

// The clipboard history in memory and on disk. An object of the main thread: every operation runs
// there, and only the writing of the history files runs on the store's save queue, on a snapshot.
//
// The folder holds "history.json" (items by last use, newest first), "groups.json" (only while
// there are groups), "blobs" (payload files named by the items), "history.journal" (the changes
// since "history.json" was last written whole, see ClipboardHistoryJournal) and the history and groups files
// that a load could not read whole, kept as "history-unreadable-<UUID>.json" and
// "groups-unreadable-<UUID>.json" (a journal that could not be read, as
// "history-unreadable-<UUID>.journal"). A load takes every item and group that decodes and skips (and
// logs) the others; a file it could not read, or read only in part, is moved or copied aside first.
// A file that is present is never overwritten unless it was read whole or kept aside: when that
// fails the store refuses to write it for the rest of the run (or until a reload reads a good one).
class ClipboardStore {
public:
    using ReadImageText = std::function<std::optional<QString>(const QUrl&)>;
    using RemoveFilesHandler = std::function<void(const QList<QUrl>&)>;
    using Status = ClipboardStoreFiles::Status;

    // One deleted item with the payload bytes needed to restore it.
    struct UndoRecord {
        ClipboardItem item;
        std::optional<QByteArray> imageData;
        std::map<QString, QByteArray> extraData;
        std::int64_t byteSize = 0;
        bool operator==(const UndoRecord&) const = default;
    };
    // What a text edit did.
    enum class TextEditResult { updated, unchanged, empty, duplicate, unavailable };

    // One undoable deletion.
    struct UndoEntry {
        std::vector<UndoRecord> records;
        std::optional<ClipboardGroup> deletedGroup;
        std::optional<std::int64_t> deletedGroupIndex;
        std::int64_t byteSize = 0;
        bool operator==(const UndoEntry&) const = default;
    };

    // How the constructor loads the folder: at once, or read and decoded on the store's load queue
    // and handed over on the main thread (see isLoading()).
    enum class Loading { now, inBackground };

    // `directory`: the store folder, or the default one ("Clipboard" in the application support
    // folder) when absent. When no folder can be formed the history lives in memory only.
    // `files`: the file operations (the real file system when absent). Loads the folder.
    explicit ClipboardStore(std::optional<QString> directory = std::nullopt, ReadImageText readImageText = {},
                            std::shared_ptr<ClipboardStoreFiles> files = {}, Loading loading = Loading::now);
    ~ClipboardStore();
    ClipboardStore(const ClipboardStore&) = delete;
    ClipboardStore& operator=(const ClipboardStore&) = delete;

    // The default store folder; absent when the application support folder cannot be formed.
    static std::optional<QString> defaultDirectory();

    // The history in storage order; observers hear every assignment before the value changes.
    const std::vector<ClipboardItem>& items() const { return *m_items.value(); }
    // Moves on at every assignment of the items or the groups (and at other changes to save): a
    // caller that keeps what it worked out from the history keeps it while this stays the same.
    std::uint64_t generation() const { return m_generation; }
    [[nodiscard]] Subscription subscribeItems(std::function<void(const std::vector<ClipboardItem>&)> handler);
    const std::vector<ClipboardGroup>& groups() const { return m_groups.value(); }
    [[nodiscard]] Published<std::vector<ClipboardGroup>>::Subscription
    subscribeGroups(Published<std::vector<ClipboardGroup>>::Handler handler);
    bool canUndo() const { return m_canUndo.value(); }
    [[nodiscard]] Published<bool>::Subscription subscribeCanUndo(Published<bool>::Handler handler);

    // Whether the history is still being read in the background. Meanwhile the history is empty,
    // nothing is saved, and captures and trims wait: they run, in order, once the loaded items and
    // groups are in place, and a save asked for meanwhile follows then.
    bool isLoading() const { return m_loading.value(); }
    [[nodiscard]] Published<bool>::Subscription subscribeLoading(Published<bool>::Handler handler);
    // Takes the background load over at once: waits for the read and puts its result in place.
    // Does nothing when no load is under way.
    void finishLoading();
    // Whether the pinyin syllables of the whole history are being built in the background. Until
    // they are, a search matches the items not yet encoded by their text alone; observers hear
    // when the build ends, so that a search can be run again.
    bool isIndexing() const { return m_indexing.value(); }
    [[nodiscard]] Published<bool>::Subscription subscribeIndexing(Published<bool>::Handler handler);

    // The store folder (absolute); empty when the history is kept in memory only.
    const QString& directory() const { return m_directory; }
    QString blobsDirectory() const;

    // Called with the payload files that removeFiles(of:) has just deleted.
    RemoveFilesHandler onRemoveFiles;

    bool saveScheduled() const { return m_saveScheduled; }
    void setSaveScheduled(bool scheduled) { m_saveScheduled = scheduled; }

    // Replaces the whole in-memory state with what the folder holds.
    void reloadFromDisk();
    // A save 0.5 s after the request that opened the current window; later requests join it.
    void scheduleSave();
    // Takes a snapshot now and writes it on the save queue. With `sync` the call waits and returns
    // whether the write succeeded; otherwise it returns whether a write was queued. Nothing is
    // written (false) when the history lives in memory only. With `sync`, when the files already
    // hold the state (nothing changed since the last write or the load), nothing is written
    // either and the call returns true once the writes queued before have ended.
    bool enqueueSave(bool sync);
    // Cancels a scheduled save and saves at once; whether the history was written.
    bool saveNow();
    // Cancels a scheduled save and writes "history.json" whole at once, with every change in it,
    // so that the file alone holds the history (a backup carries that file); whether it was.
    bool saveWhole();

    // When a save writes only what changed. A history file smaller than `wholeBelow` is rewritten
    // whole by every save (that costs no more than the change would, and keeps the one file
    // current). Otherwise a save appends its changes to the journal, and the journal is folded
    // into the history file (written whole, off the main thread) once it is larger than
    // `foldAbove` and than a quarter of the history file, after `foldWhenIdle` without a change,
    // and after a start that read changes from it. A save that waits (the one on quit) stops a
    // fold under way and appends.
    // What the folder holds as the save queue last wrote it or the load read it (defined, and
    // used on the save queue only, in the store's own source).
    struct DiskState;
    struct JournalLimits {
        std::int64_t wholeBelow = std::int64_t(1) << 20;
        std::int64_t foldAbove = std::int64_t(4) << 20;
        std::chrono::milliseconds foldWhenIdle = std::chrono::minutes(2);
    };

    // Holds the store's saves while a restore replaces its files. While a hold lives, scheduled and
    // queued saves write nothing and are remembered, and saveNow() writes nothing and returns false;
    // reloadFromDisk() forgets a remembered save; ending the last hold with one remembered
    // schedules it. Main thread only; a hold outliving the store does nothing.
    class SaveHold {
    public:
        SaveHold(SaveHold&& other) noexcept;
        SaveHold& operator=(SaveHold&&) = delete;
        ~SaveHold();
        // The store, while it exists.
        ClipboardStore* store() const;

    private:
        friend class ClipboardStore;
        SaveHold(ClipboardStore* store, std::weak_ptr<bool> alive) : m_store(store), m_alive(std::move(alive)) { }
        ClipboardStore* m_store = nullptr;
        std::weak_ptr<bool> m_alive;
    };
    [[nodiscard]] SaveHold holdSaves();
    bool savesHeld() const { return m_saveHolds > 0; }
    // The file operations the store works with (a backup of its folder uses them too).
    const std::shared_ptr<ClipboardStoreFiles>& files() const { return m_files; }

    // Writes each representation as a payload file "<prefix>-<n>.dat" in "blobs" and returns the
    // map from pasteboard type to file name. On failure it removes what it wrote, sets `error` and
    // returns nothing. An empty map creates nothing.
    std::optional<std::map<QString, QString>> writeExtras(const std::map<QString, QByteArray>& extras, const QUuid& prefix,
                                                          QString* error = nullptr);
    // The item's representations that could be read, by pasteboard type.
    std::map<QString, QByteArray> extraData(const ClipboardItem& item) const;
    // The image payload of the item (or of the PNG that replaced its TIFF); not checked to exist.
    std::optional<QUrl> imageURL(const ClipboardItem& item) const;
    // Deletes the item's payload files at once and reports them to onRemoveFiles.
    void removeFiles(const ClipboardItem& item);
    // Deletes files in "blobs" that no item names (never while a moved-aside history lies there).
    void removeUnreferencedFiles();

    // Creates the folder with its missing parents, each new one 0700; an existing one is kept.
    static Status createPrivateDirectory(const QString& path);
    // Makes the "blobs" folder when it is missing. What stands in its place that is no folder (a
    // link, a file) is moved aside to "blobs.<ms>.moved-aside" with one line, and the folder made;
    // when that fails too, why is logged once.
    Status ensureBlobsFolder();
    // Logs, in one line, the image items whose file is missing, is no regular file or is larger
    // than any picture is read (each is shown as unavailable when pasted).
    void reportUnavailableImages() const;

    // MARK: Adding and retention (main thread)

    // The SHA-256 of the parts fed one after the other, as 64 lower-case hexadecimal digits.
    static QString fingerprint(const std::vector<QByteArray>& parts);
    // Records a capture: merges it into an equal item (moved to the top) or adds a new one, then
    // applies the limits. A payload that cannot be written drops the capture.
    void add(const ClipboardCapture& capture, int maxItems, int maxDays, bool keepDuplicates, WallTime now);
    // Removes items that are neither pinned nor grouped, beyond `maxItems` or older than `maxDays`
    // (0: no age limit), with their files. Not undoable.
    void trim(int maxItems, int maxDays, WallTime now);
    // Deletes every item that is neither pinned nor grouped, as one undo step.
    void clearUnpinned();
    // The items were pasted at `now`; unless `keepPlace` they also move to the top.
    void markUsed(const std::vector<QUuid>& ids, bool keepPlace, WallTime now);
    // The pending files item of that transfer gets its local files.
    void completeRemoteFiles(const QUuid& transferID, const QList<QUrl>& localURLs);
    std::optional<int> maxUnpinnedItems() const { return m_maxUnpinnedItems; }

    // MARK: Search (main thread)

    // The history in display order: pinned first (manual order, then newest), then by last use;
    // beyond the item limit only pinned and grouped items. The order is cached until the history
    // changes; the records are copied for the caller.
    std::vector<ClipboardItem> sortedItems();
    // The items that the filter (or the group, which ignores the filter) and the source application
    // admit and that match every word of the query, in display order (group order in a group).
    // The records are shared with the history as it is now, not copied.
    ClipboardResults search(const QString& query, ClipboardFilter filter, const std::optional<QUuid>& groupID = std::nullopt,
                            const std::optional<QString>& sourceApp = std::nullopt);

    // MARK: Editing, groups and order (main thread)

    // A blank note removes the note and its colour.
    void setNote(const QString& note, const std::optional<ClipboardNoteColor>& color, const QUuid& id);
    TextEditResult updateText(const QString& text, const QUuid& id, bool allowDuplicate);
    // Absent for a blank name.
    std::optional<ClipboardGroup> addGroup(const QString& name);
    QString uniqueGroupName(const QString& name) const;
    void renameGroup(const QUuid& id, const QString& name);
    // Puts the items into the group, above its items; an absent group takes them out of theirs.
    void setGroup(const std::optional<QUuid>& groupID, const std::vector<QUuid>& ids);
    std::optional<ClipboardGroup> group(const std::optional<QUuid>& id) const;
    int itemCount(const QUuid& groupID) const;
    // Moves the item one place (delta -1 or +1) in the pinned list (absent group) or in the group.
    bool moveItem(const QUuid& id, int delta, const std::optional<QUuid>& groupID);
    void togglePin(const QUuid& id);
    void setMasked(bool masked, const std::vector<QUuid>& ids);
    void toggleMasked(const QUuid& id);

    // MARK: Deletion and undo (main thread)

    void deleteGroup(const QUuid& id, bool deleteItems);
    void deleteItems(const std::vector<QUuid>& ids);
    // Restores the newest deletion: the number of items restored, 1 when only a group came back,
    // else 0.
    int undo();

    // MARK: Conversion of TIFF images (main thread)

    // Starts converting the first item (storage order) whose image is still a ".tiff" payload and
    // whose conversion has not failed, unless a conversion is under way. The conversion runs off
    // the main thread; its result is applied on the main thread to the item as it is then: the item
    // gets the ".png" sibling and the fingerprint of a PNG copy (the old one moves to
    // tiffFingerprint), or is merged into an item that already holds that PNG. Each attempt ends by
    // applying the item limit again and starting the next conversion and the text indexer.
    void archiveNextTIFF();
    bool archivingTIFF() const { return m_archivingTIFF; }

    // MARK: Text in images (main thread)

    using TextCompletion = std::function<void(std::optional<QString>)>;
    // The text of the image item with that id, or else of the image item with that fingerprint
    // (current or former TIFF one). A stored text is given at once; otherwise the image is read on
    // the recognition queue, one read per item however many ask meanwhile, and the text is stored
    // while recognition is on (no text marks the item failed). `completion` runs on the main thread
    // (at once when the answer is known); absent when there is no such image or no text.
    void recognizedText(const QUuid& id, const std::optional<QString>& fingerprint, TextCompletion completion);
    // Background recognition of the next image item without text (latest in storage order first),
    // one at a time, until none is left; skips failed items and TIFF images that wait for their
    // conversion.
    void indexNextImage();
    // Whether background recognition runs and results are stored. A change forgets the failures
    // and starts the indexer.
    bool recognizesImages() const { return m_recognizesImages; }
    void setRecognizesImages(bool on);
    bool recognizing() const { return m_recognizing; }
    const std::set<QUuid>& failedImages() const { return m_failedImages; }

    // The reader every store uses unless given another: the extraction worker's image job on the
    // file (text recognition on, background priority, `limit` of 30 s unless given another); the
    // text of an answer that is ok.
    static std::optional<QString> defaultReadImageText(const QUrl& url, std::chrono::seconds limit = std::chrono::seconds(30));

private:
    friend class ClipboardStoreTestAccess;

    struct Snapshot;
    static bool write(ClipboardStoreFiles& files, const Snapshot& snapshot, DiskState& disk);
    // Writes the history on disk whole (the journal's changes folded in) unless a save that waits
    // has begun since `syncSaves`; save queue only.
    // Whether it wrote (or had nothing to write or was stopped); a failure is logged.
    static bool fold(ClipboardStoreFiles& files, DiskState& disk, const QString& directory,
                     const std::shared_ptr<std::atomic<std::uint64_t>>& syncSaves, std::uint64_t since);
    bool save(bool sync, bool whole);
    void setDiskLimits(const JournalLimits& limits);  // save queue only
    void queueFold();
    void armIdleFold();

    void setItems(std::vector<ClipboardItem> items)
    {
        ++m_generation;
        m_items.set(std::make_shared<const std::vector<ClipboardItem>>(std::move(items)));
    }
    const std::shared_ptr<const ClipboardResults::Rows>& sortedItemPointers();
    // Writes the image of a new item; false (with `error`) when it cannot.
    bool writeImage(ClipboardItem& item, const ClipboardCapture& capture, QString* error);
    void mergeCapture(std::size_t index, const ClipboardCapture& capture, WallTime now);
    // Keeps the payload bytes of items about to be deleted as one undo step.
    void recordUndo(const std::vector<ClipboardItem>& items, const std::optional<ClipboardGroup>& deletedGroup,
                    std::optional<std::int64_t> deletedGroupIndex);
    // The order of the pinned list and of a group: numbered items first, by number, then newest.
    static bool precedesInGroupOrder(const ClipboardItem& a, const ClipboardItem& b);
    // Whether the record passes every term of a prepared query.
    struct SearchTerms;
    bool matches(const ClipboardItem& item, const SearchTerms& terms);
    std::optional<QString> searchableText(const ClipboardItem& item) const;
    // The searchable text as the background indexer takes it: an item's own text shared, other
    // texts in a compact copy. Absent when there is none.
    std::optional<CompactText> indexedText(const ClipboardItem& item) const;
    QString sourceSearchText(const ClipboardItem& item) const;
    // The item's syllables, encoded from `text()` when not kept yet.
    const std::vector<std::uint8_t>& itemSyllables(const ClipboardItem& item, const std::function<QString()>& text);
    const std::vector<std::uint8_t>& sourceSyllables(const QString& text);
    void setGroups(std::vector<ClipboardGroup> groups)
    {
        ++m_generation;
        m_groups.set(std::move(groups));
    }
    // Whether the files hold the state in memory: nothing changed since the last write that
    // succeeded (or the clean load), no deletion waits and no save was asked for since.
    bool filesHoldState() const;
    // What a load makes of the folder's two files, decided from what was read alone.
    struct LoadedFile {
        enum class Keep { no, moveAside, copyAside };
        Keep keep = Keep::no;  // how the file on disk is kept before a save replaces it
        QStringList errors;  // one log line each
    };
    struct LoadedFolder {
        std::optional<std::vector<ClipboardGroup>> groups;  // absent: the groups stay as they are
        std::optional<std::vector<ClipboardItem>> items;  // absent: the items stay, and no sweep
        LoadedFile groupsFile;
        LoadedFile historyFile;
        std::shared_ptr<DiskState> disk;  // what the folder holds, for the save queue
        QStringList journalNotes;  // one log line each
        bool journalReplayed = false;  // changes were taken from the journal
        bool journalAside = false;  // a journal that could not be taken, to be kept aside
    };
    static LoadedFolder decodeFolder(const ClipboardStoreFiles::ReadResult& groups,
                                     const ClipboardStoreFiles::ReadResult& history,
                                     const ClipboardStoreFiles::ReadResult& journal);
    void load();
    // What the load queue read and decoded, waiting for the main thread.
    struct BackgroundLoad;
    void startBackgroundLoad();
    // Encodes the searchable texts of the history on the index queue, a batch at a time.
    void startIndexing();
    void applyIndexBatch(std::uint64_t generation, std::vector<std::pair<QUuid, CompactText>> texts,
                         std::vector<std::vector<std::uint8_t>> syllables, bool last);
    void install(LoadedFolder loaded, const ClipboardStoreFiles::ReadResult& groups,
                 const ClipboardStoreFiles::ReadResult& history);
    QString journalPath() const;
    // Moves or copies the file aside under "<prefix><UUID>.json"; the reason it must not be
    // overwritten when that fails.
    std::optional<QString> keepAside(const QString& path, const QString& prefix, LoadedFile::Keep keep,
                                     const std::optional<QByteArray>& bytes);
    // TIFF conversion: the result (the PNG's fingerprint, or absent) applied, then the next steps.
    void applyConversion(const QUuid& id, const QString& sourcePath, const QString& targetPath,
                         const std::optional<QString>& fingerprint);
    void finishConversion();
    // Text recognition: the read of a file handed to the recognition queue, and its result.
    void startRead(const QUuid& recordID, const QString& fingerprint, const QString& path);
    void finishRead(const QUuid& recordID, const QString& fingerprint, const QString& fileName,
                    const std::optional<QString>& text);
    // The path of a payload file named by an item; absent for a name that is not safe.
    std::optional<QString> blobPath(const QString& name) const;
    QString historyPath() const;
    QString groupsPath() const;

    // Shared with the search results made from it: an assignment makes a new list, and the old one
    // lives on for as long as a result holds it.
    Published<std::shared_ptr<const std::vector<ClipboardItem>>> m_items{std::make_shared<const std::vector<ClipboardItem>>()};
    // Counts the changes of the items and groups and the saves asked for; the save queue sets
    // m_written to the count a write succeeded with (the load, to the count of a clean load).
    std::uint64_t m_generation = 1;
    bool m_blobsFolderExplained = false;
    std::shared_ptr<std::atomic<std::uint64_t>> m_written = std::make_shared<std::atomic<std::uint64_t>>(0);
    Published<std::vector<ClipboardGroup>> m_groups;
    Published<bool> m_canUndo{false};
    Published<bool> m_loading{false};
    Published<bool> m_indexing{false};
    QString m_directory;
    // The display order as pointers into the history's items; every assignment of the items
    // clears it before the old items go.
    std::shared_ptr<const ClipboardResults::Rows> m_cachedSortedItems;
    // The last search's words and what it found, for the keystroke that types on: a query that
    // only adds to the last word or adds words finds a part of what the last one found, so only
    // those are read again. Valid while the history, the groups, the item limit and the indexing
    // state are those it was made with (while the syllables are built in the background, also the
    // number of records encoded).
    struct LastSearch {
        std::uint64_t generation = 0;
        bool indexing = false;
        std::size_t encoded = 0;
        std::optional<int> maxUnpinnedItems;
        ClipboardFilter filter;
        std::optional<QUuid> groupID;
        std::optional<QString> sourceApp;
        std::vector<QString> words;  // lower-cased, each of characters that fold on their own
        std::shared_ptr<const ClipboardResults::Rows> found;  // in display order (group order in a group)
    };
    std::optional<LastSearch> m_lastSearch;
    struct UuidHash {
        std::size_t operator()(const QUuid& id) const noexcept { return qHash(id); }
    };
    // The packed search syllables of the items whose text is not ASCII alone (PinyinIndex), by
    // item id. Every removal is counted: a pointer to a kept entry stays valid until the next one.
    class SyllableTable {
    public:
        using Map = std::unordered_map<QUuid, std::vector<std::uint8_t>, UuidHash>;
        Map::iterator find(const QUuid& id) { return m_map.find(id); }
        Map::const_iterator find(const QUuid& id) const { return m_map.find(id); }
        Map::const_iterator begin() const { return m_map.begin(); }
        Map::iterator end() { return m_map.end(); }
        Map::const_iterator end() const { return m_map.end(); }
        std::size_t count(const QUuid& id) const { return m_map.count(id); }
        std::size_t size() const { return m_map.size(); }
        template <typename... Args>
        std::pair<Map::iterator, bool> emplace(Args&&... args)
        {
            return m_map.emplace(std::forward<Args>(args)...);
        }
        void erase(const QUuid& id)
        {
            if (m_map.erase(id)) ++m_removals;
        }
        void clear()
        {
            m_map.clear();
            ++m_removals;
        }
        template <typename Predicate>
        void eraseIf(Predicate predicate)
        {
            if (std::erase_if(m_map, predicate)) ++m_removals;
        }
        std::uint64_t removals() const { return m_removals; }

    private:
        Map m_map;
        std::uint64_t m_removals = 0;
    };
    SyllableTable m_indexes;
    // The syllables of the current items by their place in the list, so a keystroke reads an
    // array instead of hashing every id: null where an item has none. Built at a search when the
    // items (a new generation), a removal or the number of entries changed since.
    struct SyllablesByPlace {
        std::uint64_t generation = 0;
        const ClipboardItem* first = nullptr;
        std::uint64_t removals = 0;
        std::size_t encoded = 0;
        std::vector<const std::vector<std::uint8_t>*> syllables;
        // Whether its pointers still point into the entries: the same items, no removal since.
        bool valid(std::uint64_t currentGeneration, std::uint64_t currentRemovals) const
        {
            return generation == currentGeneration && removals == currentRemovals;
        }
    };
    SyllablesByPlace m_syllablesByPlace;
    void prepareSyllablesByPlace();
    // The syllables kept for `item`, null when none are kept.
    const std::vector<std::uint8_t>* keptSyllables(const ClipboardItem& item) const;
    std::map<QString, std::vector<std::uint8_t>> m_sourceIndexes;
    std::vector<UndoEntry> m_undoStack;
    bool m_saveScheduled = false;
    std::set<QString> m_replacedFiles;
    bool m_recognizesImages = false;
    bool m_recognizing = false;
    std::set<QUuid> m_failedImages;
    // The read running for an item, with everyone waiting for its text.
    struct PendingRead {
        std::vector<TextCompletion> waiters;
    };
    std::map<QUuid, std::shared_ptr<PendingRead>> m_pendingReads;
    std::unique_ptr<SerialQueue> m_ocrQueue;
    std::unique_ptr<SerialQueue> m_saveQueue;
    // Runs the TIFF conversions, one at a time.
    std::unique_ptr<SerialQueue> m_conversionQueue;
    std::optional<int> m_maxUnpinnedItems;
    bool m_archivingTIFF = false;
    std::set<QUuid> m_failedArchives;
    ReadImageText m_readImageText;

    std::shared_ptr<ClipboardStoreFiles> m_files;
    Scheduler& m_scheduler;
    // Why "history.json" must not be written (a history that could not be moved aside).
    std::optional<QString> m_historyWriteRefused;
    // Why "groups.json" must not be written or removed (a groups file that could not be kept).
    std::optional<QString> m_groupsWriteRefused;
    std::uint64_t m_saveGeneration = 0;
    JournalLimits m_journalLimits;
    // Owned by the save queue once handed over (every access runs there).
    std::shared_ptr<DiskState> m_disk;
    // Counts the saves that wait; a fold stops when it changes.
    std::shared_ptr<std::atomic<std::uint64_t>> m_syncSaves = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::uint64_t m_idleFoldGeneration = 0;
    int m_saveHolds = 0;
    bool m_heldSaveRemembered = false;
    std::uint64_t m_pinyinEncodings = 0;  // how often a text was encoded for a search
    // The background load under way, and what waits for it.
    std::shared_ptr<BackgroundLoad> m_backgroundLoad;
    std::vector<std::function<void()>> m_afterLoad;
    bool m_saveAfterLoad = false;
    // Reads the history for a background load, and builds the search syllables after a load;
    // both at low priority.
    std::unique_ptr<SerialQueue> m_loadQueue;
    std::unique_ptr<SerialQueue> m_indexQueue;
    std::uint64_t m_indexGeneration = 0;
    bool m_indexesInBackground = false;  // a store that loads in the background also indexes so
    Subscription m_itemsObserver;
    // Delayed work and the save queue's failure report hold this weakly.
    std::shared_ptr<bool> m_lifetime = std::make_shared<bool>(true);
};
