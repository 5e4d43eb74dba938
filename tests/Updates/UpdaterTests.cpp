#include "Updates/Updater.h"

#include "Base/Json.h"
#include "Base/WorkerProcesses.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/UserDefaults.h"
#include "Updates/UpdateFeed.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <QTcpServer>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using Route = LoopbackHttpServer::Route;

namespace {

const QString feedPath = QStringLiteral("/updates/tovrane/stable.json");

QByteArray feedFor(const QString& version)
{
    return QStringLiteral(R"({"tag_name":"v%1","html_url":"https://rel.example/%1","body":"新。New.","assets":[]})")
        .arg(version)
        .toUtf8();
}

// A Tovrane.app with version 1.0.0 and, when given, the feed key.
AppBundle makeBundle(const TempFolder& folder, const QString& name, const std::optional<QString>& feedKey = std::nullopt)
{
    const QString app = folder.path() + u'/' + name;
    QDir().mkpath(app + QStringLiteral("/Contents/MacOS"));
    QFile plist(app + QStringLiteral("/Contents/Info.plist"));
    if (!plist.open(QIODevice::WriteOnly)) return AppBundle();
    QByteArray text = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
                      "<key>CFBundleShortVersionString</key><string>1.0.0</string>";
    if (feedKey) text += "<key>TovraneUpdateFeed</key><string>" + feedKey->toUtf8() + "</string>";
    text += "</dict></plist>";
    plist.write(text);
    plist.close();
    return AppBundle::at(app);
}

template <typename Predicate>
bool eventuallyOnMain(Predicate predicate)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

class UpdaterTest : public ::testing::Test {
protected:
    // Feed checks go through the transfer process, as in the program run from its bundle.
    UpdaterTest()
    {
        HttpSession::setTransferExecutableForTesting(TestPaths::bundle() + QStringLiteral("/Contents/MacOS/Tovrane"));
    }
    ~UpdaterTest() override { HttpSession::setTransferExecutableForTesting(std::nullopt); }

    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        server.setRoute(feedPath, Route::make(200, {}, feedFor(QStringLiteral("1.1.0"))));
    }

    std::shared_ptr<Updater> makeUpdater(std::optional<QString> feed = std::nullopt,
                                         const QString& bundleName = QStringLiteral("Tovrane.app"),
                                         const QStringList& arguments = {}, bool selfTest = false,
                                         std::optional<QString> feedKey = std::nullopt)
    {
        Updater::Options options;
        options.bundle = makeBundle(folder, bundleName, feedKey);
        options.arguments = arguments;
        options.environment = QProcessEnvironment();
        options.environment.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent"));
        const QString address = feed.value_or(server.url(feedPath).toString());
        if (!address.isNull()) options.environment.insert(QStringLiteral("TOVRANE_UPDATE_FEED"), address);
        options.selfTestRequested = [selfTest] { return selfTest; };
        auto updater = std::make_shared<Updater>(options);
        updater->onFound = [this](const ReleaseInfo& release, bool manual) { found.push_back({release.version, manual}); };
        return updater;
    }

    // Runs a check to its end.
    void checkNow(Updater& updater, bool manual)
    {
        updater.check(manual);
        ASSERT_TRUE(eventuallyOnMain([&] { return updater.activity.value() == Updater::Activity::none(); }));
    }

    // Moves the fake clock and lets a check it started finish.
    void advance(Updater& updater, double by)
    {
        clock().advance(by);
        ASSERT_TRUE(eventuallyOnMain([&] { return updater.activity.value() == Updater::Activity::none(); }));
    }

    FakeScheduler& clock() { return sim->clock(); }
    UserDefaults& defaults() { return sim->defaults(); }
    size_t requests() const { return server.requests().size(); }

    SimHost::Scope sim;
    LoopbackHttpServer server;
    TempFolder folder;
    std::vector<std::pair<QString, bool>> found;
};

TEST_F(UpdaterTest, HourlyScheduleWithItsFirstTick)
{
    auto updater = makeUpdater();
    updater->setAutomatic(false);
    advance(*updater, 7200);
    EXPECT_EQ(requests(), 0u);

    updater->setAutomatic(true);
    updater->setAutomatic(true);  // one timer, one first tick
    advance(*updater, 19);
    EXPECT_EQ(requests(), 0u);
    advance(*updater, 1);
    EXPECT_EQ(requests(), 1u);
    ASSERT_TRUE(eventuallyOnMain([&] { return updater->lastChecked().value().has_value(); }));
    EXPECT_EQ(found, (std::vector<std::pair<QString, bool>>{{QStringLiteral("1.1.0"), false}}));

    // After a success the hourly tick checks again only once 43200 s have passed.
    // Ticks come on the hour of the switch: the twelfth (43180 s after the check) passes over, the
    // thirteenth checks. Each step ends on a tick, so that the clock does not run on past a check
    // it has just started.
    advance(*updater, 3600 - 20);
    for (int hour = 2; hour <= 12; ++hour) advance(*updater, 3600);
    EXPECT_EQ(requests(), 1u);
    advance(*updater, 3600);
    EXPECT_EQ(requests(), 2u);
    updater->setAutomatic(false);

    // A failing automatic check is retried every hour until one succeeds.
    auto fresh = makeUpdater(server.url(QStringLiteral("/missing")).toString());
    fresh->setAutomatic(true);
    advance(*fresh, 20);
    const size_t failing = requests();
    advance(*fresh, 3600 - 20);
    EXPECT_EQ(requests(), failing + 1);
    EXPECT_EQ(fresh->problem.value(), std::nullopt);

    fresh->setAutomatic(false);
    advance(*updater, 86400);
    EXPECT_EQ(requests(), failing + 1);
}

TEST_F(UpdaterTest, RequestCarriesTheFeedQueryAndHeaders)
{
    sim->simPermissions().setOperatingSystemVersion({14, 5, 0});
    auto updater = makeUpdater(server.url(feedPath).toString() + QStringLiteral("?arch=arm64&channel=beta"));
    const int launches = WorkerProcesses::launchCount();
    checkNow(*updater, true);
    // Made in a transfer process.
    EXPECT_EQ(WorkerProcesses::launchCount(), launches + 1);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, QByteArray("GET"));
    EXPECT_EQ(seen[0].query, (QList<std::pair<QString, QString>>{{QStringLiteral("channel"), QStringLiteral("beta")},
                                                                 {QStringLiteral("platform"), QStringLiteral("macos")},
                                                                 {QStringLiteral("arch"), QStringLiteral("x64")},
                                                                 {QStringLiteral("osVersion"), QStringLiteral("14.5.0")}}));
    EXPECT_EQ(seen[0].header("Accept"), QByteArray("application/json"));
    EXPECT_EQ(seen[0].header("User-Agent"), QByteArray("Tovrane/1.0.0"));
    ASSERT_TRUE(updater->available.value());
    EXPECT_EQ(updater->available.value()->version, QStringLiteral("1.1.0"));
}

TEST_F(UpdaterTest, SkippedAndRecentlyPromptedReleases)
{
    auto updater = makeUpdater();
    defaults().setString(Updater::skippedVersionKey, QStringLiteral("1.1.0"));
    checkNow(*updater, false);
    EXPECT_TRUE(updater->available.value());
    EXPECT_TRUE(updater->isSkipped(*updater->available.value()));
    EXPECT_TRUE(found.empty());
    EXPECT_FALSE(defaults().string(Updater::promptedVersionKey));
    EXPECT_FALSE(defaults().date(Updater::promptedAtKey));

    checkNow(*updater, true);
    EXPECT_EQ(found, (std::vector<std::pair<QString, bool>>{{QStringLiteral("1.1.0"), true}}));
    EXPECT_EQ(defaults().string(Updater::promptedVersionKey), QStringLiteral("1.1.0"));
    EXPECT_TRUE(defaults().date(Updater::promptedAtKey));

    // Prompted just now: an automatic check stays silent until 259200 s have passed.
    defaults().remove(Updater::skippedVersionKey);
    found.clear();
    clock().advance(259199);
    checkNow(*updater, false);
    EXPECT_TRUE(found.empty());
    clock().advance(1);
    defaults().setDate(Updater::promptedAtKey, defaults().date(Updater::promptedAtKey)->addMSecs(-1000));
    checkNow(*updater, false);
    EXPECT_EQ(found.size(), 1u);

    // Another version prompts at once.
    server.setRoute(feedPath, Route::make(200, {}, feedFor(QStringLiteral("1.2.0"))));
    checkNow(*updater, false);
    EXPECT_EQ(found.size(), 2u);
    EXPECT_EQ(found.back().first, QStringLiteral("1.2.0"));
}

TEST_F(UpdaterTest, OutcomesOfChecks)
{
    auto updater = makeUpdater();
    checkNow(*updater, false);
    ASSERT_TRUE(updater->available.value());
    const QDateTime first = *updater->lastChecked().value();

    // 204: nothing newer, and the check counts as done.
    server.setRoute(feedPath, Route::make(204, {}, {}));
    clock().advance(60);
    checkNow(*updater, false);
    EXPECT_EQ(updater->available.value(), std::nullopt);
    EXPECT_GT(*updater->lastChecked().value(), first);
    EXPECT_EQ(defaults().date(Updater::lastCheckedKey), updater->lastChecked().value());

    // A manual failure is shown; an automatic one leaves it; a success clears it.
    server.setRoute(feedPath, Route::make(500, {}, "oops"));
    checkNow(*updater, true);
    EXPECT_EQ(updater->problem.value(), QStringLiteral("更新服务返回了错误（500）。"));
    EXPECT_TRUE(updater->lastCheckFailed.value());
    server.setRoute(feedPath, Route::make(429, {}, {}));
    checkNow(*updater, false);
    EXPECT_EQ(updater->problem.value(), QStringLiteral("更新服务返回了错误（500）。"));
    EXPECT_TRUE(updater->lastCheckFailed.value());
    server.setRoute(feedPath, Route::make(200, {}, feedFor(QStringLiteral("1.0.0"))));
    checkNow(*updater, false);
    EXPECT_EQ(updater->problem.value(), std::nullopt);
    EXPECT_FALSE(updater->lastCheckFailed.value());

    // A feed body beyond 4 MiB is not read: the feed is invalid.
    server.setRoute(feedPath, Route::make(200, {}, QByteArray(Updater::feedBodyLimit + 1, ' ')));
    checkNow(*updater, true);
    EXPECT_EQ(updater->problem.value(), QStringLiteral("更新信息无效，请稍后重试。"));

    // Cancelling applies to downloads only.
    server.setRoute(feedPath, Route::make(200, {}, {}, Route::Delivery::silent));
    updater->check(true);
    EXPECT_EQ(updater->activity.value(), Updater::Activity::checking());
    const QUuid token = updater->installToken();
    updater->cancel();
    EXPECT_EQ(updater->activity.value(), Updater::Activity::checking());
    EXPECT_EQ(updater->installToken(), token);
    updater->check(true);  // dropped while one runs
    ASSERT_TRUE(server.waitForRequests(7));
    clock().advance(20);
    ASSERT_TRUE(eventuallyOnMain([&] { return updater->activity.value() == Updater::Activity::none(); }));
    EXPECT_EQ(updater->problem.value(), QStringLiteral("请求超时。"));
    EXPECT_EQ(requests(), 7u);

    updater->setLastChecked(std::nullopt);
    EXPECT_FALSE(defaults().object(Updater::lastCheckedKey));
    EXPECT_EQ(Updater::Activity::downloading(0.5), Updater::Activity::downloading(0.5));
    EXPECT_NE(Updater::Activity::downloading(0.5), Updater::Activity::downloading(0.25));
}

TEST_F(UpdaterTest, AFeedThatCannotBeReachedIsReportedInTheInterfaceLanguageWithTheDetailAfterIt)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString feed = QStringLiteral("http://127.0.0.1:%1%2").arg(closed.serverPort()).arg(feedPath);
    closed.close();
    auto updater = makeUpdater(feed);
    checkNow(*updater, true);
    ASSERT_TRUE(updater->problem.value());
    const QString problem = *updater->problem.value();
    EXPECT_TRUE(problem.startsWith(QStringLiteral("服务器拒绝了连接。（")) && problem.endsWith(u'）')) << problem.toStdString();
    EXPECT_TRUE(updater->lastCheckFailed.value());
}

TEST_F(UpdaterTest, NothingHappensOutsideAnApplicationBundleOrInTestRuns)
{
    struct Row {
        const char* bundle;
        QStringList arguments;
        bool selfTest;
    };
    const Row rows[] = {
        {"Tovrane.bundle", {}, false},
        {"Tovrane.App", {}, false},
        {"Tovrane.app", {QStringLiteral("--guide-test")}, false},
        {"Tovrane.app", {}, true},
    };
    for (const Row& row : rows) {
        auto updater = makeUpdater(std::nullopt, QString::fromUtf8(row.bundle), row.arguments, row.selfTest);
        EXPECT_FALSE(updater->isSupported()) << row.bundle;
        updater->setAutomatic(true);
        EXPECT_FALSE(updater->hasTimer());
        updater->check(true);
        EXPECT_EQ(updater->activity.value(), Updater::Activity::none());
        clock().advance(7200);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(requests(), 0u);
    EXPECT_TRUE(makeUpdater()->isSupported());
}

TEST_F(UpdaterTest, FeedAddresses)
{
    const QString invalid = QStringLiteral("更新信息无效，请稍后重试。");
    struct Row {
        std::optional<QString> environment;  // null: not set
        std::optional<QString> bundleKey;
        bool valid;
    };
    const QString good = server.url(feedPath).toString();
    const Row rows[] = {
        {QStringLiteral("http://example.com/updates/tovrane/stable.json"), good, false},
        {QStringLiteral("http://user:pw@127.0.0.1:1/updates/x.json"), good, false},
        {QString(""), good, false},
        {QString(), good, true},
        {QString(), QStringLiteral("http://example.com/x.json"), false},
    };
    for (const Row& row : rows) {
        const size_t before = requests();
        auto updater = makeUpdater(row.environment.value_or(QString()), QStringLiteral("Tovrane.app"), {}, false, row.bundleKey);
        checkNow(*updater, true);
        if (row.valid) {
            EXPECT_EQ(updater->problem.value(), std::nullopt);
            EXPECT_EQ(requests(), before + 1);
        } else {
            EXPECT_EQ(updater->problem.value(), invalid) << row.environment.value_or(QStringLiteral("-")).toStdString();
            EXPECT_EQ(requests(), before);
        }
    }

    // Neither the environment nor the bundle: the built-in feed; so for the build's own bundle.
    for (const AppBundle& bundle : {makeBundle(folder, QStringLiteral("Plain.app")), AppBundle::at(TestPaths::bundle())}) {
        ASSERT_TRUE(bundle.isValid());
        Updater::Options options;
        options.bundle = bundle;
        Updater plain(options);
        const auto url = plain.feedURL();
        ASSERT_TRUE(url);
        EXPECT_EQ(url->adjusted(QUrl::RemoveQuery), UpdateFeed::defaultURL());
        EXPECT_TRUE(url->query().startsWith(QStringLiteral("platform=macos&arch=x64&osVersion=")));
    }
}

TEST_F(UpdaterTest, RedirectFromHttpsToHttpFailsTheCheck)
{
    const auto tls = LoopbackHttpServer::makeTls();
    ASSERT_TRUE(tls);
    LoopbackHttpServer secure(tls);
    secure.setRoute(feedPath, Route::make(302, {{"Location", server.url(feedPath).toEncoded()}}, {}));
    Updater::Options options;
    options.bundle = makeBundle(folder, QStringLiteral("Tovrane.app"));
    options.environment.insert(QStringLiteral("TOVRANE_UPDATE_FEED"), secure.url(feedPath).toString());
    options.additionalCaCertificates = {tls->ca.toPem()};
    auto updater = std::make_shared<Updater>(options);
    checkNow(*updater, true);
    EXPECT_EQ(updater->problem.value(), QStringLiteral("更新服务返回了错误（302）。"));
    EXPECT_EQ(requests(), 0u);
    EXPECT_EQ(secure.requests().size(), 1u);
}
