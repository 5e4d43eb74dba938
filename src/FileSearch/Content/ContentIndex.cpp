#include "FileSearch/Content/ContentIndex.h"

#include "Base/BoundedFile.h"
#include "Base/ConcurrentQueue.h"
#include "Base/Log.h"
#include "Shared/AppFolders.h"
#include "Shared/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <malloc.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {

constexpr int contentBatchLimits[] = {16, 4, 4, 4, 4, 2};
// The marker names at most one batch: a few paths, each of at most a few KiB.
constexpr qint64 markerLimit = qint64(1) << 20;
constexpr Duration contentSliceLength = std::chrono::milliseconds(500);
constexpr Duration contentPublishInterval = std::chrono::milliseconds(500);
constexpr Duration contentQuitWait = std::chrono::milliseconds(350);

int contentBatchLimit(std::size_t raw) { return raw < std::size(contentBatchLimits) ? contentBatchLimits[raw] : 1; }

qint64 contentFileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

}  // namespace

ContentIndex& ContentIndex::shared()
{
    static ContentIndex* const instance = [] {
        const auto support = AppFolders::applicationSupport();
        // Without an absolute folder nothing is opened (rather than a file in the working folder).
        return new ContentIndex(support ? QDir(*support).filePath(QStringLiteral("ContentIndex")) : QString());
    }();
    return *instance;
}

ContentIndex::ContentIndex(QString directory, Scheduler& scheduler, Reader reader)
    : m_directory(std::move(directory)), m_scheduler(scheduler), m_readTask(std::move(reader)),
      m_searchQueue(std::make_unique<SerialQueue>(QStringLiteral("Tovrane.ContentIndex.search"), scheduler)),
      m_workQueue(std::make_unique<SerialQueue>(QStringLiteral("Tovrane.ContentIndex"), scheduler))
{
}

ContentIndex::~ContentIndex()
{
    m_session.withLock([](int& session) { ++session; });
    m_lifetime.end();
    m_workQueueOpen.write(false);
    m_workQueue.reset();
    m_searchQueue.reset();
}

QString ContentIndex::markerPath() const { return QDir(m_directory).filePath(QStringLiteral("reading")); }

void ContentIndex::createDirectory() const
{
    if (m_directory.isEmpty()) return;
    // The folder holds the text of every indexed document: owner-only. Errors are ignored.
    QDir().mkpath(QFileInfo(m_directory).absolutePath());
    const QByteArray native = QFile::encodeName(m_directory);
    ::mkdir(native.constData(), 0700);
    ::chmod(native.constData(), 0700);
}

void ContentIndex::deleteMarker() const
{
    if (!m_directory.isEmpty()) QFile::remove(markerPath());
}

void ContentIndex::writeMarker(const QStringList& paths) const
{
    QFile marker(markerPath());
    if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    marker.write(paths.join(QChar(0)).toUtf8());
}

QStringList ContentIndex::readMarker() const
{
    // Read on the work queue, which the end of the program waits for: a FIFO in place of the marker
    // must not hold it (see BoundedFile). The marker names one batch of files.
    const BoundedFile::Contents marker = BoundedFile::read(markerPath(), markerLimit);
    if (!marker.data) return {};
    const QByteArray& bytes = *marker.data;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) return {};
    const QChar separator = text.contains(QChar(0)) ? QChar(0) : QChar(u'\n');
    return text.split(separator, Qt::SkipEmptyParts);
}

void ContentIndex::start()
{
    m_workQueue->async([this] {
        if (m_database) return;
        open();
        m_resultsChanged = true;
        publish(true);
    });
}

bool ContentIndex::open()
{
    if (m_directory.isEmpty()) {
        Log::app().error(QStringLiteral("内容索引：无法读取文档元数据"));
        return false;
    }
    createDirectory();
    if (!openAndPrepare()) {
        Log::app().error(QStringLiteral("内容索引：数据库打不开或已损坏，重新建立"));
        closeWriter();
        removeDatabaseFiles();
        if (!openAndPrepare()) {
            Log::app().error(QStringLiteral("内容索引：无法读取文档元数据"));
            return false;
        }
    }
    const QStringList marked = readMarker();
    if (marked.size() == 1) {
        const QString& path = marked.first();
        Log::app().error(QStringLiteral("内容索引：上次读这个文件时退出了，跳过：") + path);
        transaction([&] {
            if (const auto info = fileInfo(path)) upsert(path, info->mtime, info->size, std::nullopt, std::nullopt);
        });
    } else if (marked.size() > 1) {
        Log::app().notice(QStringLiteral("内容索引：上次读一批文件时退出了，这些文件改为单独读"));
        m_suspects.clear();
        for (const QString& path : marked) m_suspects.insert(Text::nfc(path));
    }
    deleteMarker();
    return true;
}

void ContentIndex::stop(bool deleteData)
{
    m_session.withLock([](int& session) { ++session; });
    ContentExtractor::terminateIndexingHelpers();
    m_workQueue->async([this, deleteData] {
        if (!m_database && !deleteData) return;
        closeWriter();
        m_todo = {};
        m_buckets = {};
        m_suspects = {};
        m_retried = {};
        m_deadlineMisses = {};
        m_textCount = 0;
        m_resultsChanged = true;
        m_searchQueue->sync([&] {
            m_reader.reset();
            if (deleteData && !m_directory.isEmpty() && QDir(m_directory).exists()) {
                QDir(m_directory).removeRecursively();
                Log::app().notice(QStringLiteral("内容索引：已删除"));
            }
        });
        publish(true);
    });
}

void ContentIndex::prepareForQuit()
{
    m_markerLock.withLock([this](bool&) {
        m_quitting.write(true);
        m_session.withLock([](int& session) { ++session; });
        deleteMarker();
    });
    ContentExtractor::terminateAllHelpers();
    struct Signal {
        std::mutex mutex;
        std::condition_variable done;
        bool closed = false;
    };
    const auto signal = std::make_shared<Signal>();
    m_workQueue->async([this, signal] {
        if (m_database) m_database->execute(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE);"));
        closeWriter();
        {
            std::lock_guard lock(signal->mutex);
            signal->closed = true;
        }
        signal->done.notify_all();
    });
    std::unique_lock lock(signal->mutex);
    signal->done.wait_for(lock, contentQuitWait, [&] { return signal->closed; });
}

void ContentIndex::setSearchRoots(const QStringList& roots)
{
    const bool changed = m_searchRoots.withLock([&](QStringList& stored) {
        if (stored == roots) return false;
        stored = roots;
        return true;
    });
    if (changed) MainQueue::async(m_lifetime.guard([this] { m_resultsDidChange.notify(); }));
}

void ContentIndex::forgetTextlessPDFs()
{
    m_workQueue->async([this] {
        if (m_database)
            m_database->execute(QStringLiteral("DELETE FROM docs WHERE text IS NULL AND lower(substr(path, -4)) = '.pdf'"));
    });
}

void ContentIndex::enqueue(const QString& path, Kind kind)
{
    const QString key = Text::nfc(path);
    const auto it = m_todo.constFind(key);
    if (it != m_todo.constEnd() && it->kind == kind) return;
    m_todo.insert(key, Task{path, kind});
    const auto raw = std::size_t(kind);
    if (m_buckets.size() <= raw) m_buckets.resize(raw + 1);
    m_buckets[raw].push_back(key);
}

std::vector<ContentIndex::Task> ContentIndex::nextTasks()
{
    for (std::size_t raw = 0; raw < m_buckets.size(); ++raw) {
        auto& bucket = m_buckets[raw];
        const auto limit = std::size_t(contentBatchLimit(raw));
        std::vector<Task> batch;
        QSet<QString> taken;
        std::vector<QString> aside;
        while (!bucket.empty() && batch.size() < limit) {
            const QString key = std::move(bucket.back());
            bucket.pop_back();
            const auto it = m_todo.constFind(key);
            if (it == m_todo.constEnd() || std::size_t(it->kind) != raw || taken.contains(key)) continue;
            if (m_suspects.contains(key)) {
                if (batch.empty()) {
                    m_suspects.remove(key);
                    bucket.insert(bucket.end(), aside.begin(), aside.end());
                    return {*it};
                }
                aside.push_back(key);
                continue;
            }
            batch.push_back(*it);
            taken.insert(key);
        }
        bucket.insert(bucket.end(), aside.begin(), aside.end());
        if (!batch.empty()) return batch;
    }
    return {};
}

void ContentIndex::forgetForTesting(const QStringList& paths)
{
    for (const QString& path : paths) m_todo.remove(Text::nfc(path));
}

void ContentIndex::scheduleWork()
{
    if (m_working || m_todo.isEmpty()) return;
    m_working = true;
    const int session = m_session.read();
    m_workQueue->async([this, session] { workBatch(session); });
}

void ContentIndex::workBatch(int expectedSession)
{
    m_working = false;
    const auto current = [&] { return !m_quitting.read() && m_session.read() == expectedSession; };
    if (!m_database || m_session.read() != expectedSession) return;
    if (m_todo.isEmpty()) {
        publish(true);
        return;
    }
    const Duration start = m_scheduler.uptime();
    while (m_scheduler.uptime() - start < contentSliceLength) {
        if (!current()) return;
        // Gone when a damaged database could not be made anew.
        if (!m_database) break;
        const std::vector<Task> tasks = nextTasks();
        if (tasks.empty()) break;
        QStringList inProcess;
        for (const Task& task : tasks) {
            m_todo.remove(Text::nfc(task.path));
            if (task.kind != Kind::pdf && task.kind != Kind::image) inProcess.append(task.path);
        }
        const bool proceed = m_markerLock.withLock([&](bool&) {
            if (!current()) return false;
            if (inProcess.isEmpty())
                deleteMarker();
            else
                writeMarker(inProcess);
            return true;
        });
        if (!proceed) return;
        const std::vector<ReadResult> results = read(tasks);
        if (!current()) {
            deleteMarker();
            return;
        }
        applyResults(tasks, results);
    }
    deleteMarker();
    if (m_session.read() != expectedSession) return;
    if (!m_todo.isEmpty()) {
        publish(false);
        scheduleWork();
        return;
    }
    if (m_database) {
        m_database->execute(QStringLiteral("PRAGMA incremental_vacuum(200);"));
        m_database->execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
    }
    publish(true);
    Log::app().notice(QStringLiteral("内容索引：读完了，共 %1 个文件有内容").arg(m_textCount));
    ::malloc_trim(0);
}

void ContentIndex::applyResults(const std::vector<Task>& tasks, const std::vector<ReadResult>& results)
{
    // A file whose read passed the worker's deadline a second time while unchanged is stored as
    // read without text; the first time only its state is remembered.
    std::vector<std::size_t> givenUp;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const QString key = Text::nfc(tasks[i].path);
        if (results[i].kind != ReadResult::Kind::skipped) {
            m_deadlineMisses.remove(key);
            continue;
        }
        if (!results[i].deadlinePassed) continue;
        const auto earlier = m_deadlineMisses.constFind(key);
        if (earlier != m_deadlineMisses.constEnd() && *earlier == results[i].info)
            givenUp.push_back(i);
        else
            m_deadlineMisses.insert(key, results[i].info);
    }
    const auto write = [&] {
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            const ReadResult& result = results[i];
            switch (result.kind) {
            case ReadResult::Kind::read:
                upsert(tasks[i].path, result.info.mtime, result.info.size, result.compressed, result.body);
                break;
            case ReadResult::Kind::missing:
                if (const auto existing = document(tasks[i].path)) remove(existing->id, existing->hasText);
                break;
            case ReadResult::Kind::skipped: break;
            }
        }
        for (const std::size_t i : givenUp)
            upsert(tasks[i].path, results[i].info.mtime, results[i].info.size, std::nullopt, std::nullopt);
        if (beforeBatchCommitForTesting) beforeBatchCommitForTesting();
    };
    const int generation = m_generation.read();
    bool committed = transaction(write);
    if (!committed && m_database && m_generation.read() != generation) {
        // The database was damaged and is new: the batch goes into it as read, and what it wrote,
        // queued again by the rebuild, is not read a second time.
        committed = transaction(write);
        if (committed)
            for (std::size_t i = 0; i < tasks.size(); ++i)
                if (results[i].kind != ReadResult::Kind::skipped || std::find(givenUp.begin(), givenUp.end(), i) != givenUp.end())
                    m_todo.remove(Text::nfc(tasks[i].path));
    }
    if (!committed) {
        requeueAfterFailure(tasks);
        return;
    }
    for (const Task& task : tasks) m_retried.remove(Text::nfc(task.path));
    for (const std::size_t i : givenUp) {
        m_deadlineMisses.remove(Text::nfc(tasks[i].path));
        Log::app().notice(QStringLiteral("内容索引：读不了 ") + tasks[i].path);
    }
}

void ContentIndex::requeueAfterFailure(const std::vector<Task>& tasks)
{
    // Once more, so that a passing failure does not leave the batch out until the next start; a
    // second failure of the same paths drops them.
    for (const Task& task : tasks) {
        const QString key = Text::nfc(task.path);
        if (m_retried.contains(key)) {
            m_retried.remove(key);
            continue;
        }
        m_retried.insert(key);
        if (!m_todo.contains(key)) enqueue(task.path, task.kind);
    }
}

std::optional<ContentIndex::FileInfo> ContentIndex::fileInfo(const QString& path)
{
    struct stat status { };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    FileInfo info;
    info.mtime = double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9;
    info.size = qint64(status.st_size);
    info.isDataless = false;
    return info;
}

std::vector<ContentIndex::ReadResult> ContentIndex::read(const std::vector<Task>& tasks) const
{
    const auto readOne = [this](const Task& task) {
        ReadResult result;
        const auto info = fileInfo(task.path);
        if (!info) {
            result.kind = ReadResult::Kind::missing;
            return result;
        }
        result.info = *info;
        if (info->isDataless) return result;
        const ContentExtractor::Outcome outcome = m_readTask ? m_readTask(task.path, task.kind)
                                                             : ContentExtractor::read(task.path, task.kind);
        switch (outcome.kind) {
        case ContentExtractor::Outcome::Kind::retryLater: result.deadlinePassed = outcome.deadlinePassed; return result;
        case ContentExtractor::Outcome::Kind::noText: result.kind = ReadResult::Kind::read; return result;
        case ContentExtractor::Outcome::Kind::text:
            result.kind = ReadResult::Kind::read;
            if (auto compressed = compress(outcome.text)) {
                result.compressed = std::move(compressed);
                result.body = ftsText(outcome.text);
            }
            return result;
        }
        return result;
    };

    std::vector<ReadResult> results(tasks.size());
    std::mutex slots;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < tasks.size(); i = next++) {
            ReadResult result = readOne(tasks[i]);
            std::lock_guard lock(slots);
            results[i] = std::move(result);
        }
    };
    const std::size_t width = std::min<std::size_t>(tasks.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < width; ++i) helpers.emplace_back(work);
    work();
    for (auto& helper : helpers) helper.join();
    return results;
}

void ContentIndex::publish(bool force)
{
    if (m_todo.isEmpty()) {
        m_todo = {};
        m_buckets = {};
    }
    const Duration now = m_scheduler.uptime();
    if (!force && !(m_resultsChanged && m_todo.isEmpty())) {
        if (m_lastPublish && now - *m_lastPublish <= contentPublishInterval) return;
    }
    m_lastPublish = now;
    const int texts = m_textCount;
    const int pendingFiles = int(m_todo.size());
    const bool changed = m_resultsChanged;
    m_resultsChanged = false;
    const qint64 size = m_directory.isEmpty()
                            ? 0
                            : contentFileSize(databasePath()) + contentFileSize(databasePath() + QStringLiteral("-wal"));
    MainQueue::async(m_lifetime.guard([this, texts, pendingFiles, size, changed] {
        if (m_documentCount.value() != texts) m_documentCount = texts;
        if (m_pendingCount.value() != pendingFiles) m_pendingCount = pendingFiles;
        if (m_diskSize.value() != size) m_diskSize = size;
        if (changed) m_resultsDidChange.notify();
    }));
}
