#pragma once

#include "Base/Locked.h"
#include "Base/ObserverList.h"
#include "Base/Published.h"
#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Extraction/ContentExtractor.h"
#include "FileSearch/Content/ContentIndexing.h"
#include "FileSearch/Content/SQLiteDatabase.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class ConcurrentQueue;
class FileSearchCalendar;
struct FileSearchResult;
struct ContentRowLengths;
namespace FileMatcher {
struct Query;
}

// The content index: the extracted text of the user's documents in one SQLite database with a
// contentless full-text table, kept current in the background. Documents come in through
// enqueue(_:kind:) and scheduleWork(); they are read in batches by kind and written one
// transaction per batch; a marker file names the documents being read inside the process so that
// one that crashes the process is skipped after the next start.
//
// Every database and queue operation runs on the work queue; the published values and
// resultsDidChange belong to the main thread. Searches run on a queue of their own over a
// separate read-only connection.
class ContentIndex final : public ContentIndexing {
public:
    using Kind = ContentExtractor::Kind;
    using Hit = ContentIndexing::Hit;

    // A prepared list of scopes that answers whether a path lies in one of them: by prefixes for
    // a few, by looking the path's parent and ancestors up for more.
    struct ScopeSet {
        std::vector<Scope> scopes;
        QSet<QString> directFolders;
        QSet<QString> subtreeFolders;

        explicit ScopeSet(std::vector<Scope> list);
        bool contains(const QString& path) const;
    };

    struct Document {
        qint64 id = 0;
        double mtime = 0;
        qint64 size = 0;
        bool hasText = false;
        bool operator==(const Document&) const = default;
    };

    struct FileInfo {
        double mtime = 0;
        qint64 size = 0;
        // The data is not on the local disk. No Linux file system marks such placeholders, so
        // this is always false here.
        bool isDataless = false;
        bool operator==(const FileInfo&) const = default;
    };

    struct Task {
        QString path;
        Kind kind = Kind::text;
        bool operator==(const Task&) const = default;
    };

    struct ReadResult {
        enum class Kind { read, missing, skipped };
        Kind kind = Kind::skipped;
        FileInfo info;  // with `read`
        std::optional<QByteArray> compressed;  // with `read`
        std::optional<QString> body;  // with `read`
        // With `skipped`: the extraction worker's deadline passed on this file.
        bool deadlinePassed = false;
    };

    // Reads one document; the extractor's read by default. Tests put a scripted reader here.
    using Reader = std::function<ContentExtractor::Outcome(const QString& path, Kind kind)>;

    static ContentIndex& shared();
    explicit ContentIndex(QString directory, Scheduler& scheduler = Scheduler::system(), Reader reader = {});
    ~ContentIndex();
    ContentIndex(const ContentIndex&) = delete;
    ContentIndex& operator=(const ContentIndex&) = delete;

    // Main thread.
    Published<int>& documentCount() override { return m_documentCount; }
    Published<qint64>& diskSize() override { return m_diskSize; }
    Published<int>& pendingCount() override { return m_pendingCount; }
    ObserverList<>& resultsDidChange() override { return m_resultsDidChange; }

    const QString& directory() const { return m_directory; }
    QString databasePath() const;
    QString markerPath() const;

    // Public operations, callable from any thread.
    void start() override;
    void stop(bool deleteData) override;
    void prepareForQuit();
    void setSearchRoots(const QStringList& roots) override;
    QStringList searchRoots() const { return m_searchRoots.read(); }
    void forgetTextlessPDFs() override;

    // Searching inside files.
    // The FTS5 expression for a query text: each kept word one quoted string (quotes doubled),
    // the last token of a word ending in two non-CJK letters or digits a prefix, joined by AND.
    static std::optional<QString> matchExpression(const QString& text);
    void search(const QString& text, int limit, const std::optional<QString>& within, const FileSearchOptions& options,
                Locked<bool> cancelled, SearchCompletion completion) override;
    // The excerpt shown with a hit: from up to `before` characters ahead of the earliest term (not
    // across a line break) to `after` characters past it, white space collapsed.
    static QString snippet(const QString& text, const QStringList& terms, int before, int after);
    // Where the snippet is anchored: the earliest term found without regard to case and
    // diacritics, else across white space. `folding` off always runs the collated search, which
    // the folded search stands in for where it gives the same answer.
    static std::optional<qsizetype> snippetAnchor(const QString& text, const QStringList& terms, bool folding = true);

    // Synchronisation with the file-name index; each returns at once and works on the work queue.
    void sync(const QHash<QString, FolderEntries>& folders) override;
    void sync(const IndexedFolders& folders) override;
    void sync(const QStringList& files, const std::vector<Scope>& scopes) override;
    void removeMissing(const IndexedFolders& folders, const std::vector<Scope>& scopes) override;
    void prune(const QStringList& keeping) override;

    // The largest size read for a kind, in bytes.
    static qint64 sizeLimit(Kind kind);
    // The kind of a folder entry that counts as a document, or none.
    static std::optional<Kind> documentKind(const FolderEntries& entries, const FolderEntries::Item& item);
    // The facts of each path, in the order given: on the calling thread for up to 4 paths, else
    // over fileInfoIterations(count) parallel iterations.
    static std::vector<std::optional<FileInfo>> fileInfos(const QStringList& paths);
    static int fileInfoIterations(qsizetype count);

    // On the work queue.
    void enqueue(const QString& path, Kind kind);
    void scheduleWork();
    void publish(bool force);
    bool open();
    std::vector<Task> nextTasks();
    void workBatch(int expectedSession);
    std::vector<ReadResult> read(const std::vector<Task>& tasks) const;
    static std::optional<FileInfo> fileInfo(const QString& path);

    // The database (Part of the work queue).
    bool openDatabase();
    bool openAndPrepare();
    bool preparePathLookup(SQLiteDatabase& database);
    void closeWriter();
    void removeDatabaseFiles();
    // Runs `body` in one transaction; false when it failed and was rolled back. A failure on a
    // damaged database rebuilds it instead.
    bool transaction(const std::function<void()>& body);
    // When the writing connection met a damaged file: the database is made anew, the documents it
    // held are checked again, and true.
    bool recoverFromDamage();
    void rebuildAfterDamage();
    // From the search queue: the reader opened in `generation` of the database met damage.
    void rebuildAfterSearchDamage(int generation);
    // The database files made so far; a new one each time they are removed.
    int generation() const { return m_generation.read(); }
    std::optional<Document> document(const QString& path);
    // Keyed by the NFC form of each path.
    std::map<QString, Document> documents(const QStringList& paths);
    void upsert(const QString& path, double mtime, qint64 size, const std::optional<QByteArray>& compressed,
                const std::optional<QString>& body);
    void deleteFromFTS(qint64 id);
    void remove(qint64 id, bool hasText);
    bool removeDocuments(const std::vector<qint64>& ids);
    static std::optional<QString> decompress(const std::optional<QByteArray>& bytes);
    static std::optional<QByteArray> compress(const QString& text);
    static QString ftsText(const QString& text);
    static bool isCJK(char32_t scalar);

    SerialQueue& workQueue() { return *m_workQueue; }
    SerialQueue& searchQueue() { return *m_searchQueue; }
    SQLiteDatabase* database() const { return m_database.get(); }
    bool isOpen() const { return m_database != nullptr; }
    int textCount() const { return m_textCount; }
    bool resultsChanged() const { return m_resultsChanged; }
    void setResultsChanged(bool value) { m_resultsChanged = value; }
    int pending() const { return int(m_todo.size()); }
    bool isWorking() const { return m_working; }

    // Test seams: a hook run just before a batch's transaction commits (throwing fails it), and
    // whether the writer statement for one path was the kept one.
    std::function<void()> beforeBatchCommitForTesting;
    int keptLookupsForTesting = 0;
    // Takes paths out of the pending documents, as a batch does when it starts reading them.
    void forgetForTesting(const QStringList& paths);

    // On the work queue: compares documents with the database and queues, clears or removes them.
    // Throws SQLiteFailure when the lookup fails.
    void checkDocuments(const std::vector<Task>& documents);
    // The same for files given by path, in batches, each of the kind its name says. Throws
    // SQLiteFailure when a lookup fails.
    void checkFiles(const QStringList& files);
    // Runs a check; when it fails on a damaged database, the database is made anew and the check
    // runs once more. False (and a logged error) when it failed.
    bool checkRecovering(const std::function<void()>& check);
    // Within the scopes, drops the pending paths and stored documents that are not present;
    // whether a document was removed.
    bool removeMissingNow(const std::vector<Scope>& scopes, const QStringList& pending,
                          const std::function<bool(const QString&)>& isPresent);
    // The pending paths, as given.
    QStringList pendingPaths() const;

private:
    template <typename Folders>
    void syncFolders(const Folders& folders);
    std::vector<Hit> runSearch(const QString& expression, const FileMatcher::Query& query, const std::vector<Scope>& roots,
                               const std::optional<QString>& within, int limit, const FileSearchOptions& options,
                               const Locked<bool>& cancelled);
    static std::optional<qsizetype> findAcrossWhitespace(const QString& term, const QString& text);
    // Calls work(0) … work(count − 1), each once, on the calling thread and the snippet threads;
    // returns when every call has returned.
    void eachOnSnippetThreads(int count, const std::function<void(int index)>& work);
    void applyResults(const std::vector<Task>& tasks, const std::vector<ReadResult>& results);
    void requeueAfterFailure(const std::vector<Task>& tasks);
    void deleteMarker() const;
    void writeMarker(const QStringList& paths) const;
    QStringList readMarker() const;
    void createDirectory() const;

    QString m_directory;
    Scheduler& m_scheduler;
    Reader m_readTask;

    // Work queue.
    std::unique_ptr<SQLiteDatabase> m_database;
    std::unique_ptr<SQLiteStatement> m_documentQuery, m_updateDocStmt, m_insertDocStmt, m_insertAliasStmt, m_insertFTSStmt,
        m_deleteDocStmt, m_selectTextStmt, m_deleteFTSStmt;
    QHash<QString, Task> m_todo;  // by NFC path; the task keeps the path as given
    std::vector<std::vector<QString>> m_buckets;
    int m_textCount = 0;
    bool m_working = false;
    std::optional<Duration> m_lastPublish;  // never published: the distant past
    bool m_resultsChanged = false;
    QSet<QString> m_suspects;
    // Paths of a batch whose transaction failed, queued once more.
    QSet<QString> m_retried;
    // Files whose read passed the worker's deadline, with the mtime and size they had.
    QHash<QString, FileInfo> m_deadlineMisses;

    // Main thread.
    Published<int> m_pendingCount{0};
    Published<int> m_documentCount{0};
    Published<qint64> m_diskSize{0};
    ObserverList<> m_resultsDidChange;

    // Any thread.
    Locked<bool> m_quitting{false};
    Locked<int> m_session{0};
    Locked<bool> m_markerLock{false};
    Locked<QStringList> m_searchRoots;
    Locked<int> m_generation{0};
    // Whether the search queue may still hand work to the work queue; false once it is going.
    Locked<bool> m_workQueueOpen{true};

    // Search queue.
    std::unique_ptr<SQLiteDatabase> m_reader;
    int m_readerGeneration = 0;
    // The rows' lengths the reader's ranking has looked up; none when it ranks as FTS5 does.
    std::shared_ptr<ContentRowLengths> m_rowLengths;
    // Threads that help make a page's snippets, started by the first page that needs them.
    std::unique_ptr<ConcurrentQueue> m_snippetQueue;

    Lifetime m_lifetime;
    // Declared last: destroyed first, finishing their queued work while everything else lives.
    std::unique_ptr<SerialQueue> m_searchQueue;
    std::unique_ptr<SerialQueue> m_workQueue;
};
