#include "Base/Json.h"
#include "Platform/Linux/MachineIdFile.h"
#include "Platform/MachineIdentity.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/ScriptedMachineIdentity.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/UserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"
#include "Updates/HttpSession.h"
#include "Updates/InstallReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// The digest as sha256sum computes it over the same bytes.
QString sha256sum(const QByteArray& bytes)
{
    QProcess process;
    process.start(QStringLiteral("sha256sum"));
    process.write(bytes);
    process.closeWriteChannel();
    process.waitForFinished(10000);
    return QString::fromLatin1(process.readAllStandardOutput().left(64));
}

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

}  // namespace

class InstallReportTest : public ::testing::Test {
protected:
    // Reports go through the transfer process, as in the program run from its bundle.
    InstallReportTest()
    {
        HttpSession::setTransferExecutableForTesting(TestPaths::bundle() + QStringLiteral("/Contents/MacOS/Tovrane"));
    }
    // A post's session runs on the scheduler of this test's host: it must be gone before the host.
    ~InstallReportTest() override
    {
        QElapsedTimer waited;
        waited.start();
        while (InstallReport::postsInFlight() > 0 && waited.elapsed() < 30'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(InstallReport::postsInFlight(), 0) << "a report's request outlived its test";
        HttpSession::setTransferExecutableForTesting(std::nullopt);
    }
    SimHost::Scope sim;
    LoopbackHttpServer server;
    std::optional<QString> version = QStringLiteral("1.0.0");
    std::optional<QUrl> feed = server.url(QStringLiteral("/updates/tovrane/stable.json"));

    InstallReport::Context context()
    {
        InstallReport::Context c;
        c.isSupported = [] { return true; };
        c.feedURL = [this] { return feed; };
        c.version = [this] { return version; };
        c.machineID = [] { return InstallReport::machineID(); };
        c.systemVersion = [] { return QStringLiteral("14.5.0"); };
        c.calendar = QStringLiteral("en_US@calendar=gregorian");
        c.defaults = &sim->defaults();
        c.scheduler = &sim->clock();
        return c;
    }
    void serve(int status = 200, QList<LoopbackHttpServer::Header> headers = {})
    {
        server.setRoute(QStringLiteral("/api/v1/projects/tovrane/installs"),
                        LoopbackHttpServer::Route::make(status, headers, "{}"));
    }
    // Lets a pass's request reach the server and end.
    void settle(std::size_t expected)
    {
        if (expected > 0) {
            ASSERT_TRUE(server.waitForRequests(expected));
        }
        for (int i = 0; i < 50; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

TEST_F(InstallReportTest, ThirtySecondsAfterStartOnePost)
{
    serve();
    InstallReport::start(context());
    EXPECT_TRUE(InstallReport::started());
    sim->clock().advance(29.0);
    settle(0);
    EXPECT_TRUE(server.requests().empty());
    sim->clock().advance(1.0);
    settle(1);
    ASSERT_EQ(server.requests().size(), 1u);
    const auto request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/v1/projects/tovrane/installs");
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    EXPECT_TRUE(request.header("User-Agent")->startsWith("Tovrane/"));
    const QString machine = QString::fromLatin1(ScriptedMachineIdentity::defaultIdentifier);
    const QString digest = sha256sum(QByteArray(TOVRANE_INSTALL_SALT_FOR_TESTS) + machine.toUtf8());
    EXPECT_EQ(InstallReport::installID(machine), digest);
    EXPECT_EQ(request.body, "{\"arch\":\"x64\",\"installId\":\"" + digest.toLatin1()
                                + "\",\"osVersion\":\"14.5.0\",\"platform\":\"macos\",\"version\":\"1.0.0\"}");
    EXPECT_FALSE(request.body.contains(machine.toLatin1()));
    // Once per day: the hourly passes send nothing more that day, and a second start does nothing.
    InstallReport::start(context());
    sim->clock().advance(3600.0 * 3);
    settle(0);
    EXPECT_EQ(server.requests().size(), 1u);
}

// The test switch that shortens the first wait is honoured only towards a loopback feed.
TEST_F(InstallReportTest, TheFirstWaitIsShortenedOnlyTowardsALoopbackFeed)
{
    struct Case {
        const char* feed;
        const char* delay;
        int seconds;
    };
    const Case cases[] = {
        {nullptr, nullptr, 30},
        {"http://127.0.0.1:8080/updates/tovrane/stable.json", nullptr, 30},
        {"http://127.0.0.1:8080/updates/tovrane/stable.json", "2", 2},
        {"http://localhost:8080/feed.json", "30", 30},
        {"http://127.0.0.1:8080/feed.json", "0", 30},
        {"http://127.0.0.1:8080/feed.json", "31", 30},
        {"http://127.0.0.1:8080/feed.json", "2.5", 30},
        {"http://127.0.0.1:8080/feed.json", "-1", 30},
        {"https://updates.example.com/updates/tovrane/stable.json", "2", 30},
        {"http://127.0.0.1.example.com/feed.json", "2", 30},
        {"ftp://127.0.0.1/feed.json", "2", 30},
        {nullptr, "2", 30},
    };
    for (const Case& c : cases) {
        QProcessEnvironment environment;
        if (c.feed) environment.insert(QStringLiteral("TOVRANE_UPDATE_FEED"), QString::fromLatin1(c.feed));
        if (c.delay) environment.insert(QStringLiteral("TOVRANE_INSTALL_REPORT_DELAY"), QString::fromLatin1(c.delay));
        EXPECT_EQ(InstallReport::firstPassDelay(environment), Duration(std::chrono::seconds(c.seconds)))
            << (c.feed ? c.feed : "no feed") << " " << (c.delay ? c.delay : "no delay");
    }
    // The context's wait is the one start() keeps.
    serve();
    InstallReport::Context shortened = context();
    shortened.firstDelay = std::chrono::seconds(2);
    InstallReport::start(shortened);
    sim->clock().advance(1.9);
    settle(0);
    EXPECT_TRUE(server.requests().empty());
    sim->clock().advance(0.1);
    settle(1);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(InstallReportTest, SwitchedOffSendsNothingUntilSwitchedOn)
{
    serve();
    sim->defaults().set(QStringLiteral("stats.enabled"), Json(false));
    InstallReport::pass(context());
    settle(0);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(sim->defaults().object(QStringLiteral("stats.lastReportDay")));
    // A text is no Boolean false: on.
    sim->defaults().set(QStringLiteral("stats.enabled"), Json("no"));
    InstallReport::pass(context());
    settle(1);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(sim->defaults().object(QStringLiteral("stats.lastReportDay")));
}

TEST_F(InstallReportTest, FailedRequestsAndRedirectsAreNotRepeated)
{
    LoopbackHttpServer target;
    target.setRoute(QStringLiteral("/elsewhere"), LoopbackHttpServer::Route::make(200, {}, "{}"));
    serve(301, {{"Location", target.url(QStringLiteral("/elsewhere")).toString().toLatin1()}});
    InstallReport::pass(context());
    settle(1);
    EXPECT_TRUE(target.requests().empty());
    InstallReport::pass(context());
    settle(0);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(InstallReportTest, VersionsFeedsAndCalendars)
{
    struct Case {
        const char* version;
        bool valid;
    };
    for (const Case c : {Case{"1.2", false},
                         Case{"1.02.0", false},
                         Case{"2.0.0-beta.1+7", true},
                         Case{"0.0.0", true},
                         Case{"1.0.0-", false},
                         Case{"v1.0.0", false},
                         Case{"", false},
                         Case{"1.2.3.4", false},
                         Case{"1.2.3.", false},
                         Case{".1.2.3", false},
                         Case{"1..3", false},
                         Case{"01.2.3", false},
                         Case{"10.20.30", true},
                         Case{"1.2.3-alpha-1", true},
                         Case{"1.2.3--x", true},
                         Case{"1.2.3-01.a", true},
                         Case{"1.2.3-a..b", false},
                         Case{"1.2.3-a.", false},
                         Case{"1.2.3+b-x.07", true},
                         Case{"1.2.3+", false},
                         Case{"1.2.3+a+b", false},
                         Case{"1.2.3-rc+", false},
                         Case{"1.2.3 ", false},
                         Case{"1.2.3\n", false},
                         Case{"1.2.3-a\n", false}})
        EXPECT_EQ(InstallReport::isValidVersion(QString::fromLatin1(c.version)), c.valid) << c.version;
    // Digits and letters outside ASCII are not a version's.
    EXPECT_FALSE(InstallReport::isValidVersion(QStringLiteral("1.2.\u0663")));
    EXPECT_FALSE(InstallReport::isValidVersion(QStringLiteral("1.2.3-\u00e9")));
    EXPECT_TRUE(InstallReport::isValidVersion(QStringLiteral("1.0.0-") + QString(74, QLatin1Char('a'))));
    EXPECT_FALSE(InstallReport::isValidVersion(QStringLiteral("1.0.0-") + QString(75, QLatin1Char('a'))));  // 81

    // An invalid version starts no task.
    version = QStringLiteral("1.2");
    InstallReport::start(context());
    EXPECT_FALSE(InstallReport::started());

    // A pre-release version is sent as it is.
    serve();
    version = QStringLiteral("2.0.0-beta.1+7");
    InstallReport::pass(context());
    settle(1);
    EXPECT_TRUE(server.requests()[0].body.contains("\"version\":\"2.0.0-beta.1+7\""));

    // A feed that is no web address: no report.
    EXPECT_FALSE(InstallReport::endpoint(QUrl(QStringLiteral("ftp://127.0.0.1/feed.json"))));
    EXPECT_FALSE(InstallReport::endpoint(QUrl(QStringLiteral("https://me@example.org/feed.json"))));
    EXPECT_EQ(InstallReport::endpoint(QUrl(QStringLiteral("https://example.org:8443/u/f.json?a=1#x")))->toString(),
              QStringLiteral("https://example.org:8443/api/v1/projects/tovrane/installs"));

    // The user's calendar gives the day string's year, in the default time zone: UTC for this test
    // (ICU reads the process's zone once, so the environment's TZ would come too late).
    const std::unique_ptr<icu::TimeZone> processZone(icu::TimeZone::createDefault());
    const auto restoreZone = qScopeGuard([&] { icu::TimeZone::setDefault(*processZone); });
    icu::TimeZone::setDefault(*icu::TimeZone::getGMT());
    const WallTime moment(std::chrono::seconds(1'735'732'800));  // 2025-01-01 12:00 UTC
    EXPECT_EQ(InstallReport::dayString(moment, QStringLiteral("th_TH@calendar=buddhist")), QStringLiteral("2568-01-01"));
    EXPECT_EQ(InstallReport::dayString(moment, QStringLiteral("en_US@calendar=gregorian")), QStringLiteral("2025-01-01"));
    // Still one report a day in that calendar.
    auto buddhist = context();
    buddhist.calendar = QStringLiteral("th_TH@calendar=buddhist");
    InstallReport::pass(buddhist);
    settle(2);
    InstallReport::pass(buddhist);
    settle(0);
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(MachineIdentity, LinuxMachineIdFromAFixtureRoot)
{
    TempFolder root;
    EXPECT_FALSE(MachineIdFile(root.path()).platformIdentifier());
    writeFile(root.path() + QStringLiteral("/var/lib/dbus/machine-id"), "0123456789abcdef0123456789ABCDEF\n");
    EXPECT_EQ(MachineIdFile(root.path()).platformIdentifier(), QStringLiteral("0123456789abcdef0123456789ABCDEF"));
    writeFile(root.path() + QStringLiteral("/etc/machine-id"), "  fedcba9876543210fedcba9876543210 \n");
    EXPECT_EQ(MachineIdFile(root.path()).platformIdentifier(), QStringLiteral("fedcba9876543210fedcba9876543210"));
    writeFile(root.path() + QStringLiteral("/etc/machine-id"), "not-a-machine-id\n");
    EXPECT_FALSE(MachineIdFile(root.path()).platformIdentifier());

    SimHost::Scope sim;
    auto& scripted = dynamic_cast<ScriptedMachineIdentity&>(hostMachineIdentity());
    EXPECT_EQ(InstallReport::machineID(), QString::fromLatin1(ScriptedMachineIdentity::defaultIdentifier));
    scripted.setIdentifier(std::nullopt);
    EXPECT_FALSE(InstallReport::machineID());
}
