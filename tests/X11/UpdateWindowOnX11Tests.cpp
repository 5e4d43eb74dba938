// The program from a copy of its bundle on an X server of the test's own, with its update feed on a
// loopback server: its first automatic check asks the feed, the update window for the newer
// release comes on screen and leaves on Escape, and SIGTERM ends the program with status 0 — also
// while a check is still waiting for the feed's answer.

#include "ProgramOnX11.h"
#include "XServer.h"

#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include <csignal>

#include <sys/types.h>

namespace update_window_x11 {

using Route = LoopbackHttpServer::Route;

const QString feedPath = QStringLiteral("/updates/tovrane/stable.json");

QString updateGrabHelper()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../TrayHelper/tovrane_tray_helper");
}

QString updateScreenshotFolder()
{
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/updates"));
    QDir().mkpath(folder);
    return folder;
}

// The program's bundle copied into <temp>/Applications, as a user would have it installed.
QString installedCopy(const TempFolder& temp)
{
    const QString applications = temp.path() + QStringLiteral("/Applications");
    QDir().mkpath(applications);
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), TestPaths::bundle(), applications + QStringLiteral("/Tovrane.app")});
    if (!copy.waitForFinished(60'000) || copy.exitCode() != 0) return {};
    return applications + QStringLiteral("/Tovrane.app/Contents/MacOS/Tovrane");
}

// The program started from `program` with its feed on `server`.
class RunningProgram {
public:
    RunningProgram(XServer& x, const TempFolder& temp, const QString& program, const LoopbackHttpServer& server)
    {
        QProcessEnvironment env = x11tests::programEnvironment(x, temp);
        env.insert(QStringLiteral("TOVRANE_UPDATE_FEED"), server.url(feedPath).toString());
        env.remove(QStringLiteral("TOVRANE_UPDATE_AUTOINSTALL"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, {});
    }
    ~RunningProgram()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10'000);
        }
    }
    // Sends SIGTERM and waits for the end; whether the program ended by itself with status 0.
    bool terminatesCleanly()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(60'000)) return false;
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    // Everything the program has written so far, also what is still in the pipe.
    QString output()
    {
        while (process.waitForReadyRead(0)) { }
        return log += QString::fromUtf8(process.readAll());
    }

    QProcess process;
    QString log;
};

std::optional<QString> windowNamed(XServer& server, const QString& name)
{
    const QString ids = server
                            .xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name})
                            .trimmed();
    if (ids.isEmpty()) return std::nullopt;
    return ids.split(QLatin1Char('\n')).constFirst().trimmed();
}

}  // namespace update_window_x11

using namespace update_window_x11;

class UpdateWindowOnX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        x = XServer::start(&why);
        if (!x) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is not installed";
        ASSERT_TRUE(server.isListening());
        program = installedCopy(temp);
        ASSERT_FALSE(program.isEmpty()) << "could not copy the bundle " << TestPaths::bundle().toStdString();
    }

    std::unique_ptr<XServer> x;
    LoopbackHttpServer server;
    TempFolder temp;
    QString program;
};

TEST_F(UpdateWindowOnX11, TheFirstAutomaticCheckFindsTheNewerReleaseAndShowsTheUpdateWindow)
{
    server.setRoute(feedPath, Route::make(200, {{"Content-Type", "application/json"}},
                                          R"({"tag_name":"v99.0.0","html_url":"http://127.0.0.1/release/99.0.0",)"
                                          R"("body":"## 新功能\n- **更快**的搜索\n- 更稳的剪贴板同步","assets":[]})"));
    RunningProgram app(*x, temp, program, server);
    ASSERT_TRUE(app.process.waitForStarted());

    // The first automatic check comes 20 s after the launch.
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(45))) << app.output().toStdString();
    const auto request = server.requests().front();
    EXPECT_EQ(request.path, feedPath);
    EXPECT_EQ(request.header("Accept"), QByteArray("application/json"));
    EXPECT_TRUE(request.header("User-Agent").value_or(QByteArray()).startsWith("Tovrane/"));

    std::optional<QString> window;
    ASSERT_TRUE(
        waitUntil([&] { return (window = windowNamed(*x, QStringLiteral("软件更新"))).has_value(); }, std::chrono::seconds(30)))
        << app.output().toStdString();
    EXPECT_TRUE(
        waitUntil([&] { return app.output().contains(QStringLiteral("检查更新：最新 99.0.0")); }, std::chrono::seconds(10)))
        << app.log.toStdString();

    // Painted and settled: two grabs in a row agree and the window is not black.
    const QString shot = updateScreenshotFolder() + QStringLiteral("/x11-update-window.png");
    QImage last;
    QImage now;
    EXPECT_TRUE(waitUntil(
        [&] {
            x->run({updateGrabHelper(), QStringLiteral("grab"), shot});
            last = std::exchange(now, QImage(shot));
            return !now.isNull() && now == last && now.pixel(now.width() / 2, now.height() / 2) != qRgb(0, 0, 0);
        },
        std::chrono::seconds(20)));
    const QString geometry = x->xdotool({QStringLiteral("getwindowgeometry"), *window});
    EXPECT_TRUE(geometry.contains(QLatin1String("Geometry: 460x"))) << geometry.toStdString();

    // Escape is "以后再说": the window goes, the program stays.
    x->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), *window});
    x->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitUntil([&] { return !windowNamed(*x, QStringLiteral("软件更新")).has_value(); }, std::chrono::seconds(10)));
    EXPECT_EQ(app.process.state(), QProcess::Running);

    EXPECT_TRUE(app.terminatesCleanly()) << app.output().toStdString();
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(UpdateWindowOnX11, SigtermWhileACheckWaitsForTheFeedEndsTheProgramWithStatusZero)
{
    // The feed accepts the request and never answers, so the check is still running.
    server.setRoute(feedPath, Route::make(200, {}, {}, Route::Delivery::silent));
    RunningProgram app(*x, temp, program, server);
    ASSERT_TRUE(app.process.waitForStarted());
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(45))) << app.output().toStdString();
    EXPECT_FALSE(app.output().contains(QStringLiteral("检查更新")));
    EXPECT_TRUE(app.terminatesCleanly()) << app.output().toStdString();
}
