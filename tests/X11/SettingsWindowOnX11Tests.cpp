// The settings window of the program from its bundle on an X server of the test's own: it opens
// with its Chinese title at launch with --show-settings, and the window manager's close closes it
// while the program keeps running.

#include "ProgramOnX11.h"
#include "XServer.h"

#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/types.h>

namespace {

std::optional<x11tests::XWindow> settingsWindow(XServer& server)
{
    for (const auto& window : x11tests::windowTree(server))
        if (window.name == QStringLiteral("Tovrane 设置") && window.frame.width() >= 700) return window;
    return std::nullopt;
}

} // namespace

TEST(SettingsWindowOnX11, OpensWithItsTitleAndTheWindowManagersCloseClosesIt)
{
    QString why;
    auto server = XServer::start(&why);
    if (!server) GTEST_SKIP() << why.toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is not installed";
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../../Tovrane.app/Contents/MacOS/Tovrane"));
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();

    TempFolder temp;
    QProcess app;
    app.setProcessEnvironment(x11tests::programEnvironment(*server, temp));
    app.start(program, {QStringLiteral("--show-settings")});
    ASSERT_TRUE(app.waitForStarted());
    const auto hangGuard = std::chrono::seconds(60);
    std::optional<x11tests::XWindow> window;
    ASSERT_TRUE(waitUntil([&] { return (window = settingsWindow(*server)).has_value() || app.state() == QProcess::NotRunning; },
                          hangGuard));
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->frame.size(), QSize(720, 580));

    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/settings/x11"));
    QDir().mkpath(folder);
    server->run({QStringLiteral("import"), QStringLiteral("-window"), window->id, folder + QStringLiteral("/general-page.png")});

    // openbox closes the active window on Alt+F4, asking it as the close button does.
    server->run({QStringLiteral("xdotool"), QStringLiteral("windowactivate"), QStringLiteral("--sync"), window->id});
    server->run({QStringLiteral("xdotool"), QStringLiteral("key"), QStringLiteral("alt+F4")});
    EXPECT_TRUE(waitUntil([&] { return !settingsWindow(*server).has_value(); }, hangGuard));
    EXPECT_EQ(app.state(), QProcess::Running) << "closing the window does not end the program";

    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(60'000));
    EXPECT_EQ(app.exitCode(), 0);
}
