#include "FileSearch/Content/ContentIndex.h"

#include "Base/Scheduler.h"
#include "Shared/Text.h"
#include "support/Gate.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>

namespace {

using ContentOutcome = ContentExtractor::Outcome;
using DocKind = ContentExtractor::Kind;

void pipelineWriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

void setMtime(const QString& path, time_t seconds)
{
    struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

// A reader scripted per file name: by default a file's text is its content; a file may block
// until released, answer a set outcome, or end the process.
struct ScriptedReader {
    struct State {
        std::map<QString, ContentOutcome> outcomes;  // by file name
        QString blockOn;
        Gate gate;
        QString abortOn;
        Locked<QStringList> reads;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    ContentIndex::Reader reader() const
    {
        return [state = state](const QString& path, DocKind) {
            const QString name = QFileInfo(path).fileName();
            state->reads.withLock([&](QStringList& all) { all.append(name); });
            if (name == state->abortOn) {
                struct rlimit none {
                    0, 0
                };
                ::setrlimit(RLIMIT_CORE, &none);
                std::abort();
            }
            if (name == state->blockOn) state->gate.pass();
            const auto it = state->outcomes.find(name);
            if (it != state->outcomes.end()) return it->second;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) return ContentOutcome::none();
            const QString text = QString::fromUtf8(f.readAll());
            return text.isEmpty() ? ContentOutcome::none() : ContentOutcome::withText(text);
        };
    }
};

class ContentPipeline : public ::testing::Test {
protected:
    QString indexFolder() const { return folder.file(QStringLiteral("index")); }
    QString docPath(const QString& name) const { return folder.file(QStringLiteral("docs/") + name); }
    QString addDoc(const QString& name, const QByteArray& content)
    {
        pipelineWriteFile(docPath(name), content);
        return docPath(name);
    }

    // Runs work-queue code and waits for it.
    void onQueue(const std::function<void()>& work) { ASSERT_TRUE(index->workQueue().sync(work)); }
    // Until no batch is scheduled, then delivers what was published.
    void settle()
    {
        for (int i = 0; i < 10000; ++i) {
            bool idle = false;
            index->workQueue().sync([&] { idle = !index->isWorking(); });
            if (idle) break;
        }
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    void queueAndWork(const std::vector<std::pair<QString, DocKind>>& docs)
    {
        onQueue([&] {
            for (const auto& [path, kind] : docs) index->enqueue(path, kind);
            index->scheduleWork();
        });
        settle();
    }
    std::optional<ContentIndex::Document> row(const QString& path)
    {
        std::optional<ContentIndex::Document> found;
        onQueue([&] { found = index->document(path); });
        return found;
    }
    void startAndSettle()
    {
        index->start();
        settle();
    }

    TempFolder folder;
    FakeScheduler clock;
    ScriptedReader script;
    std::unique_ptr<ContentIndex> index = std::make_unique<ContentIndex>(indexFolder(), clock, script.reader());
};

TEST_F(ContentPipeline, StartOpensOnceInAnOwnerOnlyFolderAndPublishes)
{
    startAndSettle();
    struct stat status { };
    ASSERT_EQ(::stat(QFile::encodeName(indexFolder()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700);
    EXPECT_GT(index->diskSize().value(), 0);
    SQLiteDatabase* first = nullptr;
    onQueue([&] { first = index->database(); });
    startAndSettle();
    onQueue([&] { EXPECT_EQ(index->database(), first); });
}

TEST_F(ContentPipeline, StartAfterAFailedOpenTriesAgain)
{
    // A file in the folder's place: nothing can be opened.
    pipelineWriteFile(indexFolder(), "not a folder");
    LogCapture log;
    startAndSettle();
    onQueue([&] { EXPECT_FALSE(index->isOpen()); });
    EXPECT_EQ(log.count(QStringLiteral("内容索引：数据库打不开或已损坏，重新建立")), 1);
    EXPECT_EQ(log.count(QStringLiteral("内容索引：无法读取文档元数据")), 1);
    ASSERT_TRUE(QFile::remove(indexFolder()));
    startAndSettle();
    onQueue([&] { EXPECT_TRUE(index->isOpen()); });
}

TEST_F(ContentPipeline, ReadsQueuedFilesAndPublishesTheCounts)
{
    startAndSettle();
    std::vector<int> documentCounts;
    auto subscription = index->documentCount().subscribe([&](const int& n) { documentCounts.push_back(n); });
    int changes = 0;
    auto changed = index->resultsDidChange().add([&] { ++changes; });
    LogCapture log;
    queueAndWork({{addDoc(QStringLiteral("a.txt"), "alpha"), DocKind::text},
                  {addDoc(QStringLiteral("b.txt"), ""), DocKind::text},
                  {addDoc(QStringLiteral("c.docx"), "charlie"), DocKind::docx}});
    EXPECT_EQ(index->documentCount().value(), 2);
    EXPECT_EQ(index->pendingCount().value(), 0);
    EXPECT_EQ(documentCounts, (std::vector<int>{0, 2}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(log.count(QStringLiteral("内容索引：读完了，共 2 个文件有内容")), 1);
    const auto b = row(docPath(QStringLiteral("b.txt")));
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->hasText);
    EXPECT_FALSE(QFile::exists(index->markerPath()));

    // A size change at an equal mtime is read again; a deleted file loses its row.
    const auto before = row(docPath(QStringLiteral("a.txt")));
    ASSERT_TRUE(before);
    addDoc(QStringLiteral("a.txt"), "alpha and more");
    setMtime(docPath(QStringLiteral("a.txt")), time_t(before->mtime));
    ASSERT_TRUE(QFile::remove(docPath(QStringLiteral("c.docx"))));
    queueAndWork({{docPath(QStringLiteral("a.txt")), DocKind::text}, {docPath(QStringLiteral("c.docx")), DocKind::docx}});
    EXPECT_EQ(row(docPath(QStringLiteral("a.txt")))->size, 14);
    EXPECT_FALSE(row(docPath(QStringLiteral("c.docx"))));
    EXPECT_EQ(index->documentCount().value(), 1);
}

TEST_F(ContentPipeline, WorkRunsInHalfSecondSlicesAndPublishesBetweenThem)
{
    index = std::make_unique<ContentIndex>(indexFolder(), clock, [this](const QString& path, DocKind kind) {
        if (path.endsWith(QStringLiteral("/t39.txt"))) clock.spend(seconds(0.6));  // in the first batch
        return script.reader()(path, kind);
    });
    startAndSettle();
    std::vector<int> pending;
    auto subscription = index->pendingCount().subscribe([&](const int& n) { pending.push_back(n); });
    std::vector<std::pair<QString, DocKind>> docs;
    for (int i = 0; i < 40; ++i) docs.push_back({addDoc(QStringLiteral("t%1.txt").arg(i), "text"), DocKind::text});
    queueAndWork(docs);
    // The first batch outlasts the slice: the rest waits for the next one, published in between.
    EXPECT_EQ(pending, (std::vector<int>{0, 24, 0}));
    EXPECT_EQ(index->documentCount().value(), 40);
}

TEST_F(ContentPipeline, BatchesByKindNewestFirst)
{
    startAndSettle();
    std::vector<std::vector<ContentIndex::Task>> batches;
    onQueue([&] {
        for (int i = 0; i < 20; ++i) index->enqueue(QStringLiteral("/d/t%1.txt").arg(i), DocKind::text);
        index->enqueue(QStringLiteral("/d/i.png"), DocKind::image);
        index->enqueue(QStringLiteral("/d/o.docx"), DocKind::docx);
        index->enqueue(QStringLiteral("/d/o.docx"), DocKind::xlsx);  // re-queued under another kind
        // Each batch leaves the queue as workBatch takes it.
        for (auto tasks = index->nextTasks(); !tasks.empty() && batches.size() < 10; tasks = index->nextTasks()) {
            batches.push_back(tasks);
            QStringList taken;
            for (const auto& task : tasks) taken.append(task.path);
            index->forgetForTesting(taken);
        }
    });
    ASSERT_EQ(batches.size(), 4u);
    EXPECT_EQ(batches[0].size(), 16u);
    EXPECT_EQ(batches[0].front().path, QStringLiteral("/d/t19.txt"));
    EXPECT_EQ(batches[1].size(), 4u);
    EXPECT_EQ(batches[1].back().path, QStringLiteral("/d/t0.txt"));
    EXPECT_EQ(batches[2], (std::vector<ContentIndex::Task>{{QStringLiteral("/d/o.docx"), DocKind::xlsx}}));
    EXPECT_EQ(batches[3], (std::vector<ContentIndex::Task>{{QStringLiteral("/d/i.png"), DocKind::image}}));
}

TEST_F(ContentPipeline, MarkerOfOneFileStoresItWithoutText)
{
    const QString bad = addDoc(QStringLiteral("bad.txt"), "crashes the reader");
    pipelineWriteFile(index->markerPath(), bad.toUtf8());
    LogCapture log;
    startAndSettle();
    EXPECT_EQ(log.count(QStringLiteral("内容索引：上次读这个文件时退出了，跳过：") + bad), 1);
    const auto stored = row(bad);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->hasText);
    const auto info = ContentIndex::fileInfo(bad);
    EXPECT_EQ(stored->mtime, info->mtime);
    EXPECT_EQ(stored->size, info->size);
    EXPECT_FALSE(QFile::exists(index->markerPath()));
}

TEST_F(ContentPipeline, MarkerOfSeveralFilesMakesThemReadAlone)
{
    for (const QString& separator : {QStringLiteral("\u0000"), QStringLiteral("\n")}) {
        SCOPED_TRACE(separator == QStringLiteral("\n") ? "line feeds" : "NUL");
        index = std::make_unique<ContentIndex>(indexFolder(), clock, script.reader());
        const QStringList suspects{QStringLiteral("/d/s1.txt"), QStringLiteral("/d/s2.txt"), QStringLiteral("/d/s3.txt")};
        QDir().mkpath(indexFolder());
        pipelineWriteFile(index->markerPath(), suspects.join(separator).toUtf8() + separator.toUtf8());
        LogCapture log;
        startAndSettle();
        EXPECT_EQ(log.count(QStringLiteral("内容索引：上次读一批文件时退出了，这些文件改为单独读")), 1);
        std::vector<std::size_t> sizes;
        int alone = 0;
        onQueue([&] {
            for (int i = 0; i < 13; ++i) index->enqueue(QStringLiteral("/d/t%1.txt").arg(i), DocKind::text);
            for (const QString& s : suspects) index->enqueue(s, DocKind::text);
            for (auto tasks = index->nextTasks(); !tasks.empty(); tasks = index->nextTasks()) {
                sizes.push_back(tasks.size());
                QStringList taken;
                for (const auto& task : tasks) taken.append(task.path);
                if (tasks.size() == 1 && suspects.contains(tasks.front().path)) ++alone;
                index->forgetForTesting(taken);
            }
        });
        EXPECT_EQ(alone, 3);
        EXPECT_EQ(sizes.size(), 4u);
        index->stop(true);
        settle();
    }
}

TEST_F(ContentPipeline, MarkerOfEmptyPiecesChangesNothing)
{
    for (const QByteArray& marker : {QByteArray("\0\0", 2), QByteArray("\n\n")}) {
        index = std::make_unique<ContentIndex>(indexFolder(), clock, script.reader());
        QDir().mkpath(indexFolder());
        pipelineWriteFile(index->markerPath(), marker);
        LogCapture log;
        startAndSettle();
        EXPECT_EQ(log.count(QStringLiteral("上次读")), 0);
    }
    // A FIFO in place of the marker is not waited on: the work queue would hold for good.
    index = std::make_unique<ContentIndex>(indexFolder(), clock, script.reader());
    QFile::remove(index->markerPath());
    ASSERT_EQ(::mkfifo(QFile::encodeName(index->markerPath()).constData(), 0600), 0);
    {
        LogCapture log;
        startAndSettle();
        EXPECT_EQ(log.count(QStringLiteral("上次读")), 0);
    }
    std::size_t first = 0;
    onQueue([&] {
        for (int i = 0; i < 3; ++i) index->enqueue(QStringLiteral("/d/t%1.txt").arg(i), DocKind::text);
        first = index->nextTasks().size();
    });
    EXPECT_EQ(first, 3u);
    EXPECT_FALSE(QFile::exists(index->markerPath()));
}

TEST_F(ContentPipeline, StopWithDeletionDuringABatchWritesNothing)
{
    startAndSettle();
    script.state->blockOn = QStringLiteral("slow.txt");
    const QString slow = addDoc(QStringLiteral("slow.txt"), "slow");
    onQueue([&] {
        index->enqueue(addDoc(QStringLiteral("other.txt"), "other"), DocKind::text);
        index->enqueue(slow, DocKind::text);
        index->scheduleWork();
    });
    script.state->gate.awaitArrival();
    EXPECT_TRUE(QFile::exists(index->markerPath()));
    LogCapture log;
    index->stop(true);
    script.state->gate.open();
    settle();
    EXPECT_FALSE(QFileInfo::exists(indexFolder()));
    EXPECT_EQ(log.count(QStringLiteral("内容索引：已删除")), 1);
    EXPECT_EQ(index->documentCount().value(), 0);
    EXPECT_EQ(index->pendingCount().value(), 0);
    EXPECT_EQ(index->diskSize().value(), 0);
}

TEST_F(ContentPipeline, PrepareForQuitClosesAndLeavesNoMarker)
{
    startAndSettle();
    index->prepareForQuit();
    onQueue([&] { EXPECT_FALSE(index->isOpen()); });
}

TEST_F(ContentPipeline, PrepareForQuitDuringALongReadReturnsWithTheMarkerGone)
{
    startAndSettle();
    script.state->blockOn = QStringLiteral("slow.txt");
    onQueue([&] {
        index->enqueue(addDoc(QStringLiteral("slow.txt"), "slow"), DocKind::text);
        index->scheduleWork();
    });
    script.state->gate.awaitArrival();
    ASSERT_TRUE(QFile::exists(index->markerPath()));
    QElapsedTimer timer;
    timer.start();
    index->prepareForQuit();
    EXPECT_LT(timer.elapsed(), 5000);  // bounded, not waiting for the read
    EXPECT_FALSE(QFile::exists(index->markerPath()));
    script.state->gate.open();
    settle();
    EXPECT_FALSE(QFile::exists(index->markerPath()));
    onQueue([&] { EXPECT_FALSE(index->isOpen()); });
}

TEST_F(ContentPipeline, ForgetTextlessPDFsKeepsOtherRows)
{
    startAndSettle();
    onQueue([&] {
        index->upsert(QStringLiteral("/d/scan.PDF"), 1, 1, std::nullopt, std::nullopt);
        index->upsert(QStringLiteral("/d/paper.pdf"), 1, 1, ContentIndex::compress(QStringLiteral("x")),
                      ContentIndex::ftsText(QStringLiteral("x")));
        index->upsert(QStringLiteral("/d/empty.txt"), 1, 1, std::nullopt, std::nullopt);
    });
    index->forgetTextlessPDFs();
    EXPECT_FALSE(row(QStringLiteral("/d/scan.PDF")));
    EXPECT_TRUE(row(QStringLiteral("/d/paper.pdf")));
    EXPECT_TRUE(row(QStringLiteral("/d/empty.txt")));
}

TEST_F(ContentPipeline, SameSearchRootsNotifyOnce)
{
    int changes = 0;
    auto changed = index->resultsDidChange().add([&] { ++changes; });
    index->setSearchRoots({QStringLiteral("/home/u")});
    index->setSearchRoots({QStringLiteral("/home/u")});
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(index->searchRoots(), QStringList{QStringLiteral("/home/u")});
}

TEST_F(ContentPipeline, PathsAreKeyedByTheirComposedForm)
{
    startAndSettle();
    const QString composed = addDoc(QStringLiteral("caf\u00e9.txt"), "latte");
    const QString decomposed = Text::nfd(composed);
    std::vector<ContentIndex::Task> tasks;
    onQueue([&] {
        index->enqueue(decomposed, DocKind::text);
        index->enqueue(composed, DocKind::text);
        tasks = index->nextTasks();
    });
    EXPECT_EQ(tasks.size(), 1u);
}

TEST_F(ContentPipeline, BatchWhoseTransactionFailsIsQueuedOnceMore)
{
    startAndSettle();
    for (const int failures : {1, 2}) {
        SCOPED_TRACE(failures);
        int left = failures;
        onQueue([&] {
            index->beforeBatchCommitForTesting = [&] {
                if (left-- > 0) throw SQLiteFailure();
            };
        });
        const QString a = addDoc(QStringLiteral("a%1.txt").arg(failures), "alpha");
        const QString b = addDoc(QStringLiteral("b%1.txt").arg(failures), "bravo");
        queueAndWork({{a, DocKind::text}, {b, DocKind::text}});
        // One passing failure: stored on the retry; a second failure of the same paths drops them.
        EXPECT_EQ(bool(row(a)), failures == 1);
        EXPECT_EQ(bool(row(b)), failures == 1);
        onQueue([&] {
            EXPECT_EQ(index->pending(), 0);
            index->beforeBatchCommitForTesting = nullptr;
        });
    }
}

TEST_F(ContentPipeline, ASecondPassedDeadlineStoresTheFileWithoutText)
{
    startAndSettle();
    ContentOutcome deadline = ContentOutcome::later();
    deadline.deadlinePassed = true;
    script.state->outcomes[QStringLiteral("huge.pdf")] = deadline;
    script.state->outcomes[QStringLiteral("stopped.pdf")] = ContentOutcome::later();
    const QString huge = addDoc(QStringLiteral("huge.pdf"), "%PDF");
    const QString stopped = addDoc(QStringLiteral("stopped.pdf"), "%PDF");
    LogCapture log;
    queueAndWork({{huge, DocKind::pdf}, {stopped, DocKind::pdf}});
    EXPECT_FALSE(row(huge));
    queueAndWork({{huge, DocKind::pdf}, {stopped, DocKind::pdf}});
    ASSERT_TRUE(row(huge));
    EXPECT_FALSE(row(huge)->hasText);
    EXPECT_EQ(log.count(QStringLiteral("内容索引：读不了 ") + huge), 1);
    // Cancellations and launch failures are tried again later, never given up.
    EXPECT_FALSE(row(stopped));

    // A changed file starts counting afresh, and is read when the worker answers.
    const double firstMtime = row(huge)->mtime;
    setMtime(huge, time_t(firstMtime) + 100);
    queueAndWork({{huge, DocKind::pdf}});
    EXPECT_EQ(row(huge)->mtime, firstMtime);
    script.state->outcomes[QStringLiteral("huge.pdf")] = ContentOutcome::withText(QStringLiteral("finally"));
    queueAndWork({{huge, DocKind::pdf}});
    EXPECT_TRUE(row(huge)->hasText);
}

// Run in a child process by the crash-guard test: reads the documents of the folder named in the
// environment with a reader that ends the process on "bad.txt".
TEST(ContentPipelineCrashChild, ReadsUntilTheReaderAborts)
{
    const QString root = qEnvironmentVariable("TOVRANE_CONTENT_CRASH_FOLDER");
    if (root.isEmpty()) GTEST_SKIP() << "run by ContentPipeline.CrashGuardAcrossProcesses";
    FakeScheduler clock;
    ScriptedReader script;
    script.state->abortOn = QStringLiteral("bad.txt");
    ContentIndex index(root + QStringLiteral("/index"), clock, script.reader());
    index.start();
    index.workQueue().sync([&] {
        for (const QString& name : QDir(root + QStringLiteral("/docs")).entryList(QDir::Files, QDir::Name))
            index.enqueue(root + QStringLiteral("/docs/") + name, DocKind::text);
        index.scheduleWork();
    });
    for (int i = 0; i < 1000; ++i) index.workQueue().sync([] {});
    FAIL() << "the reader should have ended the process";
}

TEST_F(ContentPipeline, CrashGuardAcrossProcesses)
{
    const QStringList names{QStringLiteral("a.txt"), QStringLiteral("bad.txt"), QStringLiteral("c.txt")};
    for (const QString& name : names) addDoc(name, name.toUtf8() + " words");
    const auto runChild = [&] {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TOVRANE_CONTENT_CRASH_FOLDER"), folder.path());
        // The child runs its one case whatever shard this run is.
        environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
        environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ContentPipelineCrashChild.*")});
        EXPECT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    };
    // The first run crashes in a batch of three, the second reads them alone and crashes on one.
    runChild();
    QFile marker(index->markerPath());
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    EXPECT_EQ(marker.readAll().split('\0').size(), 3);
    marker.close();
    runChild();
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(marker.readAll()), docPath(QStringLiteral("bad.txt")));
    marker.close();

    startAndSettle();
    const auto bad = row(docPath(QStringLiteral("bad.txt")));
    ASSERT_TRUE(bad);
    EXPECT_FALSE(bad->hasText);
    std::vector<std::pair<QString, DocKind>> unread;
    for (const QString& name : names)
        if (!row(docPath(name))) unread.push_back({docPath(name), DocKind::text});
    queueAndWork(unread);
    for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("c.txt")}) {
        ASSERT_TRUE(row(docPath(name))) << name.toStdString();
        EXPECT_TRUE(row(docPath(name))->hasText);
    }
    EXPECT_FALSE(script.state->reads.read().contains(QStringLiteral("bad.txt")));
}

}  // namespace
