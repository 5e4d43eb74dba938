// openbox's own action at the screen's edges (switching desktops while a moved window is held at
// an edge) on an X server of the test's own, with openbox started on a file of its own holding its
// default configuration: found from what openbox says on the root window, true to what openbox
// does, and switched off in that file with openbox told to read it again.

#include "XServer.h"

#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Linux/LinuxNativeTiling.h"
#include "Platform/Linux/X11Connection.h"
#include "Platform/Processes.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(OpenboxEdgeActionOnX11, TheEdgeWarpIsFoundIsWhatOpenboxDoesAndIsSwitchedOffInItsFile)
{
    const QString defaults = QStringLiteral("/etc/xdg/openbox/rc.xml");
    if (!QFile::exists(defaults)) GTEST_SKIP() << "openbox's default configuration is not installed";
    for (const char* tool : {"xdotool", "xterm", "xprop"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    TempFolder folder;
    const QString file = folder.path() + QStringLiteral("/rc.xml");
    ASSERT_TRUE(QFile::copy(defaults, file));
    const QByteArray original = contents(file);
    ASSERT_TRUE(original.contains("<screenEdgeWarpTime>400</screenEdgeWarpTime>"));

    QString why;
    const auto server = XServer::start(&why, QStringLiteral("1280x800x24"), {QStringLiteral("--config-file"), file});
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    const auto connection = X11Connection::open(server->display());
    ASSERT_TRUE(connection);
    // `openbox --reconfigure` finds openbox on the display it is told.
    const QByteArray previousDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", server->display().toLocal8Bit());
    const auto processes = makeLinuxProcesses();
    LinuxNativeTiling::Options options;
    options.windowManagerName = [&] { return connection->windowManagerName(); };
    options.openboxConfigFile = [&] { return connection->rootText(QByteArrayLiteral("_OB_CONFIG_FILE")); };
    options.desktopCount = [&] { return connection->numberOfDesktops(); };
    options.processes = processes.get();
    LinuxNativeTiling tiling(std::move(options));

    const auto action = tiling.edgeAction();
    ASSERT_TRUE(action) << connection->windowManagerName().value_or(QStringLiteral("no window manager")).toStdString();
    EXPECT_EQ(action->windowManager, QStringLiteral("Openbox"));
    EXPECT_EQ(action->setting, QStringLiteral("screenEdgeWarpTime 400 · ") + file);

    // What openbox does: a window moved by its title bar and held at the left edge takes openbox to
    // another desktop.
    const auto desktop = [&] {
        return QRegularExpression(QStringLiteral("=\\s*(\\d+)"))
            .match(server->run({QStringLiteral("xprop"), QStringLiteral("-root"), QStringLiteral("_NET_CURRENT_DESKTOP")}))
            .captured(1);
    };
    const QString before = desktop();
    const int term = server->spawn({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("60x15+300+150")});
    QString window;
    ASSERT_TRUE(waitUntil([&] {
        window = server
                     ->xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                QString::number(term)})
                     .trimmed();
        return !window.isEmpty();
    }));
    const QRegularExpression number(QStringLiteral("Absolute upper-left (X|Y):\\s*(-?\\d+)"));
    const QString info = server->run({QStringLiteral("xwininfo"), QStringLiteral("-id"), window});
    auto it = number.globalMatch(info);
    const int x = it.next().captured(2).toInt(), y = it.next().captured(2).toInt();
    server->xdotool({QStringLiteral("mousemove"), QString::number(x + 100), QString::number(y - 8)});
    server->xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int step = 0; step < 4; ++step)
        server->xdotool(
            {QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("-120"), QStringLiteral("10")});
    server->xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QString::number(y + 40)});
    const bool switched = waitUntil([&] { return desktop() != before; });
    server->xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    EXPECT_TRUE(switched) << "still on desktop " << before.toStdString();

    // Switched off in openbox's own file, nothing else in it changed, and openbox told.
    LogCapture log;
    tiling.disableDragTiling();
    QByteArray expected = original;
    expected.replace("<screenEdgeWarpTime>400</screenEdgeWarpTime>", "<screenEdgeWarpTime>0</screenEdgeWarpTime>");
    EXPECT_EQ(contents(file), expected);
    EXPECT_EQ(log.count(QStringLiteral("分屏：关掉了系统自带的拖动分屏")), 1);
    EXPECT_FALSE(tiling.edgeAction());
    EXPECT_FALSE(server->ended(server->windowManagerPID()));  // it read the file again and runs on
    EXPECT_EQ(connection->windowManagerName(), std::optional<QString>(QStringLiteral("Openbox")));
    if (previousDisplay.isEmpty())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", previousDisplay);
}
