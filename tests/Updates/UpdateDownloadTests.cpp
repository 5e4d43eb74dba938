#include "Updates/UpdateFeed.h"
#include "Updates/UpdateSigning.h"
#include "Updates/Updater.h"

#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimWorkspace.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"
#include "support/UpdatePackageBuilder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace Builder = UpdatePackageBuilder;
using Route = LoopbackHttpServer::Route;
using Activity = Updater::Activity;

namespace {

template <typename Predicate>
bool eventuallyOnMainThread(Predicate predicate)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// The progress throttle: about ten reports a second for changes of a point or more, one at least
// every 0.25 s, and the first and last always.
TEST(UpdateDownload, ProgressThrottle)
{
    FakeScheduler clock;
    Updater::DownloadHandle handle(clock);
    const double base = toSeconds(clock.uptime());
    struct Step {
        double fraction;
        double at;
    };
    std::vector<double> passed;
    for (const Step step : {Step{0.0, 0.0}, Step{0.004, 0.05}, Step{0.02, 0.15}, Step{0.021, 0.45}, Step{1.0, 0.5}}) {
        clock.advance(seconds(base + step.at - toSeconds(clock.uptime())));
        if (handle.shouldReport(step.fraction)) passed.push_back(step.fraction);
    }
    EXPECT_EQ(passed, (std::vector<double>{0.0, 0.02, 0.021, 1.0}));
    EXPECT_FALSE(handle.shouldReport(1.0)) << "the same fraction twice";
}

class UpdateDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto made = UpdateSigning::generateKeyPair();
        ASSERT_TRUE(made);
        key = *made;
        tls = LoopbackHttpServer::makeTls();
        ASSERT_TRUE(tls) << "the openssl tool could not make a test certificate";
        mirror = std::make_unique<LoopbackHttpServer>(tls);
        ASSERT_TRUE(server.isListening() && mirror->isListening());
        QDir().mkpath(temp.file(QStringLiteral("Applications")));
        QDir().mkpath(privateFolder());
        ASSERT_TRUE(Builder::makeBundle(installed(), QStringLiteral("1.0.0"), Builder::keyText(key.publicKey)));

        // The signed 2.0.1 package.
        const QString root = temp.file(QStringLiteral("root"));
        ASSERT_TRUE(Builder::makeBundle(root + QStringLiteral("/Tovrane.app"), QStringLiteral("2.0.1")));
        const QString file = temp.file(QStringLiteral("Tovrane-2.0.1.tar.gz"));
        ASSERT_TRUE(Builder::pack(root, file));
        ASSERT_TRUE(Builder::sign(file, key.privateKeyPem));
        packageBytes = fileBytes(file);
        signatureBytes = fileBytes(file + QStringLiteral(".sig"));
        digest = QString::fromLatin1(QCryptographicHash::hash(packageBytes, QCryptographicHash::Sha256).toHex());
    }

    QString installed() const { return temp.file(QStringLiteral("Applications/Tovrane.app")); }
    QString privateFolder() const { return temp.file(QStringLiteral("private")); }
    QStringList leftovers() const
    {
        return QDir(privateFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Serves the package and its signature at `path` on `on`.
    void serve(LoopbackHttpServer& on, const QString& path, bool withSignature = true)
    {
        on.setRoute(path, Route::make(200, {}, packageBytes));
        if (withSignature) on.setRoute(path + QStringLiteral(".sig"), Route::make(200, {}, signatureBytes));
    }

    ReleaseInfo release(const QList<QUrl>& mirrors = {}, std::optional<QString> sha = std::nullopt,
                        std::optional<std::int64_t> size = std::nullopt)
    {
        ReleaseInfo::Package package;
        package.url = server.url(QStringLiteral("/main/Tovrane-2.0.1.tar.gz"));
        package.size = size.value_or(packageBytes.size());
        package.sha256 = sha ? sha : std::optional<QString>(digest);
        package.mirrors = mirrors;
        return ReleaseInfo{QStringLiteral("2.0.1"), QUrl(QStringLiteral("https://rel.example/2.0.1")), QString(), package};
    }

    std::shared_ptr<Updater> makeUpdater()
    {
        Updater::Options options;
        options.bundle = AppBundle::at(installed());
        options.environment = QProcessEnvironment();
        options.selfTestRequested = [] { return false; };
        options.additionalCaCertificates = {tls->ca.toPem()};
        options.temporaryFolder = privateFolder();
        options.relaunch = [this](const QString& path) { relaunched = path; };
        return std::make_shared<Updater>(options);
    }

    bool settled(Updater& updater)
    {
        return eventuallyOnMainThread(
            [&] { return !relaunched.isEmpty() || (updater.activity.value() == Activity::none() && leftovers().isEmpty()); });
    }

    SimHost::Scope sim;
    TempFolder temp;
    UpdateSigning::KeyPair key;
    std::optional<LoopbackHttpServer::Tls> tls;
    LoopbackHttpServer server;
    std::unique_ptr<LoopbackHttpServer> mirror;
    QByteArray packageBytes;
    QByteArray signatureBytes;
    QString digest;
    QString relaunched;
};

TEST_F(UpdateDownloadTest, AMirrorThatAnswers404ThenTheMainAddressInstallsAndRelaunches)
{
    serve(server, QStringLiteral("/main/Tovrane-2.0.1.tar.gz"));
    auto updater = makeUpdater();
    // An upper-case digest matches; the mirror is tried first and fails.
    updater->available = release({mirror->url(QStringLiteral("/missing/Tovrane-2.0.1.tar.gz"))}, digest.toUpper());
    std::vector<Activity> seen;
    auto watch = updater->activity.subscribe([&](const Activity& a) { seen.push_back(a); });
    LogCapture log;
    updater->install();
    EXPECT_EQ(updater->activity.value(), Activity::downloading(0));
    ASSERT_TRUE(settled(*updater));
    EXPECT_EQ(relaunched, installed());
    EXPECT_EQ(AppBundle::at(installed()).shortVersion(), QStringLiteral("2.0.1"));
    EXPECT_EQ(updater->problem.value(), std::nullopt);
    EXPECT_EQ(updater->activity.value(), Activity::installing());
    EXPECT_EQ(log.count(QStringLiteral("第 1/2 个下载地址（127.0.0.1）失败：更新服务返回了错误（404）。")), 1);
    EXPECT_EQ(log.count(QStringLiteral("已更新到 2.0.1，重新打开")), 1);
    ASSERT_TRUE(eventuallyOnMainThread([&] { return leftovers().isEmpty(); }));
    EXPECT_EQ(seen.back(), Activity::installing());
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const Activity& a) { return a == Activity::downloading(1.0); }));
}

TEST_F(UpdateDownloadTest, AMirrorWithoutItsSignatureFailsAndTheMainAddressWithOneSucceeds)
{
    serve(*mirror, QStringLiteral("/m/Tovrane-2.0.1.tar.gz"), false);
    serve(server, QStringLiteral("/main/Tovrane-2.0.1.tar.gz"));
    auto updater = makeUpdater();
    updater->available = release({mirror->url(QStringLiteral("/m/Tovrane-2.0.1.tar.gz"))});
    LogCapture log;
    updater->install();
    ASSERT_TRUE(settled(*updater));
    EXPECT_EQ(relaunched, installed());
    EXPECT_EQ(log.count(QStringLiteral("第 1/2 个下载地址（127.0.0.1）失败：新版本的签名校验失败")), 1);
    const auto mirrorSaw = mirror->requests();
    ASSERT_EQ(mirrorSaw.size(), 2u);
    EXPECT_EQ(mirrorSaw[1].path, QStringLiteral("/m/Tovrane-2.0.1.tar.gz.sig"));
}

TEST_F(UpdateDownloadTest, FailedDownloadsShowTheLastCandidatesError)
{
    struct Row {
        const char* what;
        std::function<void()> script;
        std::optional<QString> sha;
        QString problem;
    };
    const QString path = QStringLiteral("/main/Tovrane-2.0.1.tar.gz");
    const Row rows[] = {
        {"one byte short", [&] { server.setRoute(path, Route::make(200, {}, packageBytes.left(packageBytes.size() - 1))); },
         digest, QStringLiteral("下载的文件不完整，请重试。")},
        {"one byte short without a digest",
         [&] { server.setRoute(path, Route::make(200, {}, packageBytes.left(packageBytes.size() - 1))); }, std::nullopt,
         QStringLiteral("下载的文件不完整，请重试。")},
        {"more than declared", [&] { server.setRoute(path, Route::make(200, {}, packageBytes + QByteArray(1000, 'x'))); }, digest,
         QStringLiteral("下载的文件比更新信息里声明的大，已丢弃，请重试。")},
        {"more than declared without a length",
         [&] {
             server.setRoute(path, Route::make(200, {}, packageBytes + QByteArray(1 << 20, 'x'), Route::Delivery::unannounced));
         },
         digest, QStringLiteral("下载的文件比更新信息里声明的大，已丢弃，请重试。")},
        {"a length far beyond the declared size",
         [&] { server.setRoute(path, Route::make(200, {}, packageBytes, Route::Delivery::whole, qint64(1) << 40)); }, digest,
         QStringLiteral("下载的文件比更新信息里声明的大，已丢弃，请重试。")},
        {"a changed byte",
         [&] {
             QByteArray spoiled = packageBytes;
             spoiled[10] = char(spoiled[10] ^ 1);
             server.setRoute(path, Route::make(200, {}, spoiled));
             server.setRoute(path + QStringLiteral(".sig"), Route::make(200, {}, signatureBytes));
         },
         digest, QStringLiteral("下载的文件与更新信息里的校验值不符，请重试。")},
        {"signed by another key, no digest",
         [&] {
             const auto other = UpdateSigning::generateKeyPair();
             const QString file = temp.file(QStringLiteral("other.tar.gz"));
             Builder::writeFile(file, packageBytes);
             server.setRoute(path, Route::make(200, {}, packageBytes));
             server.setRoute(path + QStringLiteral(".sig"),
                             Route::make(200, {}, *UpdateSigning::signFile(file, other->privateKeyPem)));
         },
         std::nullopt, QStringLiteral("新版本的签名校验失败，已拒绝安装。请稍后重试或联系开发者。")},
        {"a 500", [&] { server.setRoute(path, Route::make(500, {}, "broken")); }, digest,
         QStringLiteral("更新服务返回了错误（500）。")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.script();
        // The https mirror that answers 404 goes first; the last candidate's text is shown.
        auto updater = makeUpdater();
        ReleaseInfo r = release({mirror->url(QStringLiteral("/none.tar.gz"))}, row.sha);
        if (!row.sha) r.package->sha256 = std::nullopt;
        updater->available = r;
        LogCapture log;
        updater->install();
        ASSERT_TRUE(settled(*updater));
        EXPECT_TRUE(relaunched.isEmpty());
        EXPECT_EQ(updater->problem.value(), row.problem);
        EXPECT_FALSE(updater->lastCheckFailed.value());
        EXPECT_EQ(log.count(QStringLiteral("更新失败：") + row.problem), 1);
        EXPECT_EQ(AppBundle::at(installed()).shortVersion(), QStringLiteral("1.0.0"));
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
    }
}

TEST_F(UpdateDownloadTest, CancellingDuringTheDownloadAndBeforeItStarts)
{
    // The body trickles, one byte per release().
    server.setRoute(QStringLiteral("/main/Tovrane-2.0.1.tar.gz"), Route::make(200, {}, packageBytes, Route::Delivery::onRelease));
    auto updater = makeUpdater();
    updater->available = release();
    LogCapture log;
    updater->install();
    ASSERT_TRUE(server.waitForRequests(1));
    // Progress is passed on once 0.25 s have passed on the clock.
    sim->clock().advance(1.0);
    server.release();
    ASSERT_TRUE(eventuallyOnMainThread([&] { return updater->activity.value() != Activity::downloading(0); }));
    EXPECT_EQ(updater->activity.value().kind, Activity::Kind::downloading);
    const QUuid token = updater->installToken();
    updater->cancel();
    EXPECT_EQ(updater->activity.value(), Activity::none());
    EXPECT_NE(updater->installToken(), token);
    // Late progress and the failure of the cancelled task change nothing.
    sim->clock().advance(1.0);
    server.release();
    ASSERT_TRUE(eventuallyOnMainThread([&] { return leftovers().isEmpty(); }));
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(updater->activity.value(), Activity::none());
    EXPECT_EQ(updater->problem.value(), std::nullopt);
    EXPECT_EQ(log.count(QStringLiteral("更新失败")), 0);
    EXPECT_EQ(log.count(QStringLiteral("下载地址")), 0);

    // A download whose handle is cancelled before its task exists never reaches the server.
    const size_t before = server.requests().size();
    Updater::InstallTask task;
    task.cancel();
    const auto result = Updater::downloadFile(updater->session(), server.url(QStringLiteral("/main/Tovrane-2.0.1.tar.gz")),
                                              temp.file(QStringLiteral("early")), packageBytes.size(), nullptr, &task,
                                              sim->clock());
    ASSERT_TRUE(result.failure());
    EXPECT_TRUE(result.failure()->isCancellation());
    EXPECT_EQ(server.requests().size(), before);
    EXPECT_TRUE(QDir(temp.file(QStringLiteral("early"))).isEmpty());
}

// An updater let go of during a download ends its attempt before the release returns: its thread
// has stopped (its download folder is gone), and nothing is installed or relaunched later.
TEST_F(UpdateDownloadTest, ReleasingTheUpdaterDuringADownloadEndsTheAttemptFirst)
{
    server.setRoute(QStringLiteral("/main/Tovrane-2.0.1.tar.gz"), Route::make(200, {}, packageBytes, Route::Delivery::onRelease));
    auto updater = makeUpdater();
    updater->available = release();
    updater->install();
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_FALSE(leftovers().isEmpty());
    updater.reset();
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
    server.release();
    EXPECT_TRUE(relaunched.isEmpty());
    EXPECT_EQ(AppBundle::at(installed()).shortVersion(), QStringLiteral("1.0.0"));
}

TEST_F(UpdateDownloadTest, InstallOnlyFromRestAndWithAPackage)
{
    serve(server, QStringLiteral("/main/Tovrane-2.0.1.tar.gz"));
    auto updater = makeUpdater();
    updater->available = release();
    updater->activity = Activity::checking();
    updater->install();
    EXPECT_EQ(updater->activity.value(), Activity::checking());
    updater->activity = Activity::none();

    // Without a package: the download page opens and nothing else changes.
    ReleaseInfo bare = release();
    bare.package = std::nullopt;
    updater->available = bare;
    updater->problem = QStringLiteral("earlier");
    updater->lastCheckFailed = true;
    const QUuid token = updater->installToken();
    updater->install();
    EXPECT_EQ(sim->simWorkspace().openedURLs(), QList<QUrl>{UpdateFeed::projectURL()});
    EXPECT_EQ(updater->activity.value(), Activity::none());
    EXPECT_EQ(updater->problem.value(), QStringLiteral("earlier"));
    EXPECT_TRUE(updater->lastCheckFailed.value());
    EXPECT_EQ(updater->installToken(), token);
    EXPECT_EQ(server.requests().size(), 0u);
}
