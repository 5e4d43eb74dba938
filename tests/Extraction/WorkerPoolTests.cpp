#include "Extraction/ContentExtractor.h"
#include "Extraction/WorkerClient.h"
#include "Base/WorkerProcesses.h"

#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"
#include "support/TextImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <set>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using Request = ContentExtractor::WorkerRequest;
using Response = ContentExtractor::WorkerResponse;
using PoolOutcome = ContentExtractor::WorkerOutcome;
using Reason = ContentExtractor::WorkerOutcome::Reason;

namespace {

QString bundleExecutable() { return TestPaths::bundle() + QStringLiteral("/Contents/MacOS/Tovrane"); }
QString stubExecutable() { return TestPaths::required("TOVRANE_TEST_WORKER_STUB"); }

// A worker process of the program's own executable, spoken to over its pipes.
class WorkerProcess {
public:
    WorkerProcess()
    {
        m_process.setProgram(bundleExecutable());
        m_process.setArguments({QStringLiteral("--extract-worker")});
        m_process.start();
        EXPECT_TRUE(m_process.waitForStarted(10'000));
    }
    ~WorkerProcess()
    {
        m_process.kill();
        m_process.waitForFinished(5'000);
    }
    void write(const QByteArray& bytes) { m_process.write(bytes), m_process.waitForBytesWritten(5'000); }
    // The next `count` answer lines (fewer when none comes within the time).
    QList<QByteArray> answers(int count, int timeoutMs = 60'000)
    {
        QList<QByteArray> lines;
        while (lines.size() < count) {
            if (m_process.canReadLine()) {
                lines.append(m_process.readLine().chopped(1));
                continue;
            }
            if (!m_process.waitForReadyRead(timeoutMs)) break;
        }
        return lines;
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

QString writeTextPdf(const QString& path, const QStringList& pages)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0) writer.newPage();
        const QStringList lines = pages[i].split(QLatin1Char('\n'));
        for (qsizetype l = 0; l < lines.size(); ++l) painter.drawText(QPointF(20, 20 + 11 * l), lines[l]);
    }
    painter.end();
    return path;
}

}  // namespace

// Points the pool at an executable for one test and leaves nothing behind.
class PoolTest : public ::testing::Test {
protected:
    void useExecutable(const QString& executable) { ContentExtractor::setHelperExecutableForTesting(executable); }
    void SetUp() override
    {
        ContentExtractor::terminateAllHelpers();
        useExecutable(stubExecutable());
    }
    void TearDown() override
    {
        ContentExtractor::terminateAllHelpers();
        ContentExtractor::setHelperExecutableForTesting(std::nullopt);
        ContentExtractor::setProcessorLimitForTesting(0);
    }

    static PoolOutcome run(const QString& command, double timeout = 10, bool background = true, bool indexing = false,
                           const std::function<bool()>& isCancelled = {})
    {
        return ContentExtractor::runViaWorker(Request{Request::Op::image, command, true}, seconds(timeout), background, indexing,
                                              isCancelled);
    }
    // The stub's answer "<pid> <answers>".
    static std::pair<qint64, int> pidAndCount(const PoolOutcome& outcome)
    {
        if (outcome.kind != PoolOutcome::Kind::response || !outcome.response->text) return {-1, -1};
        const QStringList parts = outcome.response->text->split(QLatin1Char(' '));
        return {parts.value(0).toLongLong(), parts.value(1).toInt()};
    }
    static bool processEnds(qint64 pid)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))) return true;
            std::this_thread::yield();
        }
        return false;
    }
    static void waitForLaunches(int count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (WorkerProcesses::launchCount() < count && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    }
};

TEST(WorkerProtocol, TheWorkerAnswersLineByLine)
{
    TempFolder temp;
    const QString pdf = writeTextPdf(temp.file(QStringLiteral("a.pdf")), {QStringLiteral("Worker text")});
    const QString tiff = temp.file(QStringLiteral("lines.tiff"));
    ASSERT_TRUE(text_image::render().save(tiff, "TIFF"));
    const QByteArray pdfRequest = Request{Request::Op::pdf, pdf, false}.toJson();

    WorkerProcess worker;
    worker.write("\n{}\n");
    worker.write(R"({"op":"ocr","path":"/a","ocr":true})"
                 "\n");
    worker.write(Request{Request::Op::pdf, temp.file(QStringLiteral("missing.pdf")), false}.toJson() + "\n");
    ASSERT_EQ(worker.answers(3), (QList<QByteArray>{"{\"ok\":false}", "{\"ok\":false}", "{\"ok\":false}"}));

    // Two requests in one write, then one written in three pieces.
    worker.write(pdfRequest + "\n" + Request{Request::Op::image, tiff, true}.toJson() + "\n");
    const QList<QByteArray> two = worker.answers(2);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(Response::fromJson(two[0]),
              (Response{true, ContentExtractor::pdfTextInProcess(QUrl::fromLocalFile(pdf), false), std::nullopt}));
    EXPECT_TRUE(two[0].contains("Worker text"));
    EXPECT_EQ(Response::fromJson(two[1]), (Response{true, text_image::sampleLines().join(QLatin1Char('\n')), std::nullopt}))
        << two[1].constData();
    worker.write(pdfRequest.left(5));
    worker.write(pdfRequest.mid(5, 10));
    worker.write(pdfRequest.mid(15) + "\n");
    EXPECT_EQ(worker.answers(1), QList<QByteArray>{two[0]});
    EXPECT_TRUE(worker.answers(1, 200).isEmpty()) << "one answer per request";

    // 64 counted answers in all (four so far: requests that are not requests do not count), then
    // the worker ends by itself.
    const QByteArray missing = Request{Request::Op::image, temp.file(QStringLiteral("none.png")), true}.toJson() + "\n";
    for (int i = 4; i < 64; ++i) worker.write(missing);
    EXPECT_EQ(worker.answers(60).size(), 60);
    worker.write(missing);
    ASSERT_TRUE(worker.process().waitForFinished(10'000));
    EXPECT_EQ(worker.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(worker.process().exitCode(), 0);
    EXPECT_TRUE(worker.process().readAll().isEmpty()) << "the 65th request is not answered";
}

TEST(WorkerProtocol, ReadingALineWaitsForItsEndWithinTheTimeOut)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    QByteArray buffer;
    EXPECT_EQ(ContentExtractor::readLinePoll(fds[0], buffer, 100), std::nullopt);
    // A line written in pieces, while the reader waits.
    std::thread writer([&] {
        for (const QByteArray& piece : {QByteArray("{\"op\":"), QByteArray("\"pdf\"}"), QByteArray("\nsecond\nthi")}) {
            EXPECT_EQ(::write(fds[1], piece.constData(), size_t(piece.size())), piece.size());
            std::this_thread::yield();
        }
    });
    EXPECT_EQ(ContentExtractor::readLinePoll(fds[0], buffer, 5000), QByteArray("{\"op\":\"pdf\"}"));
    writer.join();
    EXPECT_EQ(ContentExtractor::readLinePoll(fds[0], buffer, 1000), QByteArray("second"));
    EXPECT_TRUE(ContentExtractor::writeLine(fds[1], "s"));
    EXPECT_EQ(ContentExtractor::readLinePoll(fds[0], buffer, 1000), QByteArray("this"));
    // The last line without a line feed at the end of input.
    EXPECT_EQ(::write(fds[1], "tail", 4), 4);
    ::close(fds[1]);
    EXPECT_EQ(ContentExtractor::readLinePoll(fds[0], buffer, 1000), QByteArray("tail"));
    EXPECT_EQ(ContentExtractor::readLinePoll(fds[0], buffer, 1000), std::nullopt);
    ::close(fds[0]);
}

TEST(WorkerProtocol, TheOneShotModeWritesTheTextAndItsStatus)
{
    TempFolder temp;
    const QString small = writeTextPdf(temp.file(QStringLiteral("small.pdf")), {QStringLiteral("One shot")});
    QStringList pages;
    for (int p = 0; p < 100; ++p) {
        QStringList lines;
        for (int l = 0; l < 75; ++l) lines.append(QStringLiteral("page %1 line %2 ").arg(p).arg(l).repeated(5));
        pages.append(lines.join(QLatin1Char('\n')));
    }
    const QString large = writeTextPdf(temp.file(QStringLiteral("large.pdf")), pages);
    const auto helper = [](const QStringList& arguments) {
        QProcess process;
        process.start(bundleExecutable(), arguments);
        process.waitForFinished(60'000);
        return std::pair{process.exitCode(), process.readAllStandardOutput()};
    };
    const QByteArray smallText = ContentExtractor::pdfTextInProcess(QUrl::fromLocalFile(small), false)->toUtf8();
    EXPECT_TRUE(smallText.startsWith("One shot\n"));
    EXPECT_EQ(helper({QStringLiteral("--extract-pdf-text"), small}), std::pair(0, smallText));
    const auto [status, bytes] = helper({QStringLiteral("--ocr"), QStringLiteral("--extract-pdf-text"), large});
    EXPECT_EQ(status, 0);
    const std::optional<QString> whole = ContentExtractor::pdfTextInProcess(QUrl::fromLocalFile(large), false);
    ASSERT_TRUE(whole);
    ASSERT_GT(whole->toUtf8().size(), ContentExtractor::maxTextBytes);
    EXPECT_EQ(bytes, ContentExtractor::truncated(*whole, ContentExtractor::maxTextBytes).toUtf8());
    EXPECT_EQ(helper({QStringLiteral("--extract-image-text"), temp.file(QStringLiteral("missing.png"))}),
              std::pair(1, QByteArray()));
}

TEST_F(PoolTest, WorkersAreReusedOneCallerAtATime)
{
    const auto [first, firstCount] = pidAndCount(run(QStringLiteral("answer")));
    const auto [second, secondCount] = pidAndCount(run(QStringLiteral("answer")));
    EXPECT_GT(first, 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(secondCount, firstCount + 1);

    // While one caller holds the worker, another gets a process of its own.
    TempFolder temp;
    const QString gate = temp.file(QStringLiteral("gate"));
    auto held = std::async(std::launch::async, [&] { return run(QStringLiteral("hold:") + gate); });
    // The held request has taken the pooled worker once the pool has none left to lend.
    const auto heldTaken = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ContentExtractor::WorkerClient::idleCountForTesting(true) > 0 && std::chrono::steady_clock::now() < heldTaken)
        std::this_thread::yield();
    const auto [third, thirdCount] = pidAndCount(run(QStringLiteral("answer")));
    QFile(gate).open(QIODevice::WriteOnly);
    const auto [heldPid, heldCount] = pidAndCount(held.get());
    EXPECT_EQ(heldPid, first);
    EXPECT_NE(third, heldPid);
    EXPECT_EQ(thirdCount, 1);

    // An interactive request has its own worker, at the program's priority; a background one runs at nice 10.
    EXPECT_EQ(run(QStringLiteral("nice")).response->text, QStringLiteral("10"));
    EXPECT_EQ(run(QStringLiteral("nice"), 10, false).response->text, QString::number(::getpriority(PRIO_PROCESS, 0)));
    // Only its three standard descriptors.
    EXPECT_EQ(run(QStringLiteral("fds")).response->text, QStringLiteral("0,1,2"));
}

TEST_F(PoolTest, AfterSixtyAnswersAWorkerIsReplaced)
{
    qint64 pid = -1;
    for (int i = 0; i < 60; ++i) {
        const auto [p, count] = pidAndCount(run(QStringLiteral("answer")));
        if (i == 0) pid = p;
        ASSERT_EQ(p, pid) << i;
        ASSERT_EQ(count, i + 1);
    }
    EXPECT_NE(pidAndCount(run(QStringLiteral("answer"))).first, pid);
    EXPECT_TRUE(processEnds(pid));
}

TEST_F(PoolTest, WorkersThatFailAreKilledAndNeverReused)
{
    const struct {
        const char* command;
        PoolOutcome::Kind kind;
        Reason reason;
        double deadline;
    } cases[] = {
        // The failures come long before their deadline, even on a loaded machine; only "never"
        // waits for its own.
        {"garbage", PoolOutcome::Kind::failed, Reason::none, 10},
        {"exit1", PoolOutcome::Kind::failed, Reason::none, 10},
        {"signal", PoolOutcome::Kind::failed, Reason::none, 10},
        {"flood", PoolOutcome::Kind::failed, Reason::none, 10},
        {"midline", PoolOutcome::Kind::failed, Reason::none, 10},
        // A new worker that ends with status 0 is tried once more, on another new one.
        {"exit0", PoolOutcome::Kind::unavailable, Reason::retryGone, 10},
        {"never", PoolOutcome::Kind::unavailable, Reason::deadlinePassed, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const int launchesBefore = WorkerProcesses::launchCount();
        const PoolOutcome outcome = run(QString::fromUtf8(c.command), c.deadline);
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.reason, c.reason);
        // The next request never meets the failed worker.
        const int launchesBetween = WorkerProcesses::launchCount();
        EXPECT_EQ(launchesBetween - launchesBefore, c.reason == Reason::retryGone ? 2 : 1);
        EXPECT_EQ(run(QStringLiteral("answer")).kind, PoolOutcome::Kind::response);
        EXPECT_EQ(WorkerProcesses::launchCount(), launchesBetween + 1);
        ContentExtractor::terminateAllHelpers();
    }
    // A request cancelled before it starts launches nothing.
    const int launches = WorkerProcesses::launchCount();
    EXPECT_EQ(run(QStringLiteral("answer"), 1, true, false, [] { return true; }).reason, Reason::cancelled);
    EXPECT_EQ(WorkerProcesses::launchCount(), launches);
}

TEST_F(PoolTest, AWorkerThatEndedWhileIdleIsReplacedWithoutARetry)
{
    const qint64 pid = pidAndCount(run(QStringLiteral("answer"))).first;
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(processEnds(pid)) << "reaped: no zombie left";
    const int launches = WorkerProcesses::launchCount();
    const auto [next, count] = pidAndCount(run(QStringLiteral("answer")));
    EXPECT_NE(next, pid);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(WorkerProcesses::launchCount(), launches + 1);
}

TEST_F(PoolTest, WritingToAKilledWorkerReportsItGone)
{
    const std::shared_ptr<ContentExtractor::WorkerClient> client = ContentExtractor::WorkerClient::launch(stubExecutable(),
                                                                                                          false);
    ASSERT_TRUE(client);
    ::kill(client->pid(), SIGKILL);
    ASSERT_TRUE(processEnds(client->pid()));
    EXPECT_FALSE(client->isReusable());
    const auto exchange = client->send(Request{Request::Op::image, QStringLiteral("answer"), true}, true, seconds(1), {});
    EXPECT_EQ(exchange.result, ContentExtractor::WorkerClient::CallResult::workerGone);
    client->shutdown(true);
}

TEST_F(PoolTest, TerminatingIndexingSparesTheOtherWorkers)
{
    // Room for the three workers at once, whatever this machine's processors: with less, the idle
    // interactive worker would rightly make room for the others.
    ContentExtractor::setProcessorLimitForTesting(4);
    const qint64 interactive = pidAndCount(run(QStringLiteral("answer"), 10, false)).first;
    std::atomic<bool> started = false;
    auto indexing = std::async(std::launch::async, [&] {
        started = true;
        return run(QStringLiteral("never"), 30, true, true);
    });
    auto clipboard = std::async(std::launch::async, [&] { return run(QStringLiteral("sleep:600"), 10, true, false); });
    waitForLaunches(WorkerProcesses::launchCount() + 2);
    while (!started) std::this_thread::yield();

    const auto before = std::chrono::steady_clock::now();
    ContentExtractor::terminateIndexingHelpers();
    const PoolOutcome ended = indexing.get();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1500));
    EXPECT_EQ(ended.kind, PoolOutcome::Kind::unavailable);
    EXPECT_EQ(ended.reason, Reason::terminated);

    const qint64 clipboardPid = pidAndCount(clipboard.get()).first;
    EXPECT_GT(clipboardPid, 0);
    EXPECT_EQ(pidAndCount(run(QStringLiteral("answer"), 10, true, false)).first, clipboardPid) << "pooled";
    EXPECT_EQ(pidAndCount(run(QStringLiteral("answer"), 10, false)).first, interactive) << "idle interactive workers survive";

    ContentExtractor::terminateAllHelpers();
    EXPECT_NE(pidAndCount(run(QStringLiteral("answer"), 10, true, false)).first, clipboardPid);
    EXPECT_NE(pidAndCount(run(QStringLiteral("answer"), 10, false)).first, interactive);
}

TEST_F(PoolTest, LiveWorkersStayUnderTheCeiling)
{
    TempFolder temp;
    const QString gate = temp.file(QStringLiteral("gate"));
    ContentExtractor::setProcessorLimitForTesting(2);
    const int launches = WorkerProcesses::launchCount();
    std::vector<std::future<PoolOutcome>> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(std::async(std::launch::async, [&] { return run(QStringLiteral("hold:") + gate); }));
    waitForLaunches(launches + 2);
    // A request whose deadline passes while it waits launches nothing.
    EXPECT_EQ(run(QStringLiteral("answer"), 0.3).reason, Reason::deadlinePassed);
    EXPECT_EQ(WorkerProcesses::launchCount(), launches + 2);
    QFile(gate).open(QIODevice::WriteOnly);
    std::set<qint64> pids;
    for (auto& request : held) pids.insert(pidAndCount(request.get()).first);
    EXPECT_EQ(pids.size(), 2u) << "the third ran on a worker that came back";
    EXPECT_EQ(WorkerProcesses::launchCount(), launches + 2);
}

TEST_F(PoolTest, AtMostFourWorkersReadForIndexing)
{
    TempFolder temp;
    const QString gate = temp.file(QStringLiteral("gate"));
    ContentExtractor::setProcessorLimitForTesting(8);
    const int launches = WorkerProcesses::launchCount();
    std::vector<std::future<PoolOutcome>> indexing;
    for (int i = 0; i < 6; ++i)
        indexing.push_back(std::async(std::launch::async, [&] { return run(QStringLiteral("hold:") + gate, 20, true, true); }));
    waitForLaunches(launches + 4);
    // An interactive request is not kept waiting by them.
    EXPECT_EQ(run(QStringLiteral("answer"), 5, false).kind, PoolOutcome::Kind::response);
    EXPECT_EQ(WorkerProcesses::launchCount(), launches + 5);
    QFile(gate).open(QIODevice::WriteOnly);
    std::set<qint64> pids;
    for (auto& request : indexing) pids.insert(pidAndCount(request.get()).first);
    EXPECT_LE(pids.size(), 4u);
    EXPECT_FALSE(pids.contains(-1));
}

TEST_F(PoolTest, TemporaryImagesAreOwnerOnlyAndRemoved)
{
    QString seen;
    QString file;
    EXPECT_TRUE(ContentExtractor::withTemporaryPNG(text_image::render(), [&](const QString& path) {
        file = path;
        seen = *run(QStringLiteral("mode:") + path).response->text;
    }));
    EXPECT_EQ(seen, QStringLiteral("600"));
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QStringLiteral("Tovrane-ocr-")));
    EXPECT_FALSE(QFileInfo::exists(file));

    // A link planted at the name is not followed.
    TempFolder temp;
    const QString target = temp.file(QStringLiteral("target"));
    QFile(target).open(QIODevice::WriteOnly);
    const QString planted = QDir(QDir::tempPath()).filePath(QStringLiteral("Tovrane-ocr-PLANTED-%1.png").arg(::getpid()));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(planted).constData()), 0);
    ContentExtractor::setTemporaryImageNameForTesting(QFileInfo(planted).fileName());
    bool ran = false;
    EXPECT_FALSE(ContentExtractor::withTemporaryPNG(text_image::render(), [&](const QString&) { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(QFileInfo(target).size(), 0);
    ::unlink(QFile::encodeName(planted).constData());
}

TEST_F(PoolTest, ImagesOfAWorkerThatNeverAnswersGiveNothingAndAreRemoved)
{
    // The images are written to a temporary folder of this test's own: other tests (and other test
    // processes) write theirs to the system's at the same time.
    TempFolder temporary;
    ScopedEnvironment environment("TMPDIR", QFile::encodeName(temporary.path()));
    const auto ocrImages = [&] {
        return QDir(temporary.path()).entryList({QStringLiteral("Tovrane-ocr-*.png")}, QDir::Files | QDir::System).size();
    };
    environment.set("TOVRANE_STUB_DEFAULT", "never");
    EXPECT_EQ(ContentExtractor::recognizeTextInSubprocess(text_image::render(), seconds(0.3)), QString());
    EXPECT_EQ(ContentExtractor::recognizeRedactionInSubprocess(text_image::render(), seconds(0.3)), std::nullopt);
    environment.unset("TOVRANE_STUB_DEFAULT");
    EXPECT_EQ(ocrImages(), 0);
    // A cancelled caller gets nothing either.
    EXPECT_EQ(ContentExtractor::recognizeTextInSubprocess(text_image::render(), seconds(10), [] { return true; }), QString());
}

TEST_F(PoolTest, RecognitionThroughTheProgramsOwnWorker)
{
    useExecutable(bundleExecutable());
    EXPECT_EQ(ContentExtractor::recognizeTextInSubprocess(text_image::render(), seconds(60)),
              text_image::sampleLines().join(QLatin1Char('\n')));
    // A worker launched for a thread that then ended still answers.
    std::thread([] { EXPECT_EQ(run(QStringLiteral("/nonexistent.png")).kind, PoolOutcome::Kind::response); }).join();
    const auto answer = run(QStringLiteral("/nonexistent.png"));
    ASSERT_EQ(answer.kind, PoolOutcome::Kind::response);
    EXPECT_FALSE(answer.response->ok);

    // Outside the bundle nothing is launched.
    useExecutable(QString());
    const int launches = WorkerProcesses::launchCount();
    // (On a thread of its own: in process, a background request lowers its thread's priority.)
    std::thread([] {
        EXPECT_EQ(run(QStringLiteral("answer")), PoolOutcome::answered(Response{false, std::nullopt, std::nullopt}));
    }).join();
    EXPECT_EQ(WorkerProcesses::launchCount(), launches);
}

TEST(WorkerLifetime, WorkersEndWithTheProgramThatLaunchedThem)
{
    QProcess host;
    host.start(TestPaths::required("TOVRANE_TEST_POOL_HOST"), {bundleExecutable()});
    ASSERT_TRUE(host.waitForStarted(10'000));
    while (!host.canReadLine() && host.waitForReadyRead(30'000)) { }
    ASSERT_EQ(host.readLine(), QByteArray("ready\n"));

    // Its children, from the process table.
    QList<qint64> workers;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == host.processId()) workers.append(entry.toLongLong());
    }
    ASSERT_EQ(workers.size(), 1);

    ::kill(pid_t(host.processId()), SIGKILL);
    host.waitForFinished(5'000);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (QFileInfo::exists(QStringLiteral("/proc/%1").arg(workers[0])) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(workers[0]))) << "the worker outlived its program";
}
