// Show desktop and the keyboard's layouts on a real X server, under openbox and xfwm4, as a pager
// and the desktop's layout switcher do them, read back with xprop and xwininfo as a user would.

#include "XServer.h"

#include "Platform/Linux/LinuxDesktopActions.h"
#include "Platform/Linux/X11Connection.h"

#include <QDBusConnection>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

std::unique_ptr<LinuxDesktopActions> actionsOn(XServer& server, X11Connection& connection, std::atomic<int>& finished)
{
    LinuxDesktopActions::Options options;
    options.x11 = [&connection] { return &connection; };
    options.displayName = server.display();
    // The desktop's own session bus, on which no input method runs.
    const QString bus = server.sessionBus();
    options.sessionBus = [bus] { return QDBusConnection::connectToBus(bus, QStringLiteral("desktop-actions-x11")); };
    options.finished = [&finished] { ++finished; };
    return std::make_unique<LinuxDesktopActions>(std::move(options));
}

bool showingDesktop(XServer& server)
{
    return server.run({QStringLiteral("xprop"), QStringLiteral("-root"), QStringLiteral("_NET_SHOWING_DESKTOP")})
        .contains(QLatin1String("= 1"));
}

bool viewable(XServer& server, const QString& window)
{
    return server.run({QStringLiteral("xwininfo"), QStringLiteral("-id"), window}).contains(QLatin1String("IsViewable"));
}

bool toolsMissing(std::string* which, std::initializer_list<const char*> tools)
{
    for (const char* tool : tools)
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            *which = tool;
            return true;
        }
    return false;
}

}  // namespace

TEST(DesktopActionsOnX11, ShowDesktopHidesTheWindowsAndBringsThemBackUnderOpenboxAndXfwm)
{
    std::string missing;
    if (toolsMissing(&missing, {"xprop", "xwininfo", "xterm", "xdotool"})) GTEST_SKIP() << missing << " is not installed";
    for (const bool xfwm : {false, true}) {
        SCOPED_TRACE(xfwm ? "xfwm4" : "openbox");
        QString why;
        const auto server = xfwm ? XServer::startXfwm(&why) : XServer::start(&why);
        if (!server) {
            if (xfwm && !XServer::required()) continue;
            SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
        }
        server->spawn({QStringLiteral("xterm"), QStringLiteral("-class"), QStringLiteral("ShownTerm")});
        QString window;
        ASSERT_TRUE(waitUntil([&] {
            window = server
                         ->xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                                    QStringLiteral("ShownTerm")})
                         .trimmed()
                         .section(QLatin1Char('\n'), 0, 0);
            return !window.isEmpty();
        }));
        const auto connection = X11Connection::open(server->display());
        ASSERT_TRUE(connection);
        std::atomic<int> finished{0};
        const auto actions = actionsOn(*server, *connection, finished);
        EXPECT_EQ(actions->unavailableReason(DesktopActions::Action::showDesktop), QString());

        actions->perform(DesktopActions::Action::showDesktop);
        EXPECT_TRUE(waitUntil([&] { return showingDesktop(*server) && !viewable(*server, window); }));
        // Again: the windows come back.
        actions->perform(DesktopActions::Action::showDesktop);
        EXPECT_TRUE(waitUntil([&] { return !showingDesktop(*server) && viewable(*server, window); }));
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop-actions-x11"));
    }
}

TEST(DesktopActionsOnX11, TheInputSourceSwitchLocksTheNextLayoutAndIsOnlyOfferedWithTwo)
{
    std::string missing;
    if (toolsMissing(&missing, {"setxkbmap"})) GTEST_SKIP() << missing << " is not installed";
    QString why;
    const auto server = XServer::start(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    const auto connection = X11Connection::open(server->display());
    ASSERT_TRUE(connection);
    std::atomic<int> finished{0};
    const auto actions = actionsOn(*server, *connection, finished);

    server->run({QStringLiteral("setxkbmap"), QStringLiteral("-layout"), QStringLiteral("us")});
    EXPECT_FALSE(actions->unavailableReason(DesktopActions::Action::switchInputSource).isEmpty());

    server->run({QStringLiteral("setxkbmap"), QStringLiteral("-layout"), QStringLiteral("us,de")});
    EXPECT_EQ(actions->unavailableReason(DesktopActions::Action::switchInputSource), QString());
    const auto before = LinuxDesktopActions::keyboardGroups(server->display());
    ASSERT_TRUE(before);
    ASSERT_EQ(before->count, 2);
    ASSERT_EQ(before->current, 0);
    // Round the layouts: the second, then the first again.
    for (const int expected : {1, 0}) {
        const int done = finished;
        actions->perform(DesktopActions::Action::switchInputSource);
        ASSERT_TRUE(waitUntil([&] { return finished > done; }));
        const auto now = LinuxDesktopActions::keyboardGroups(server->display());
        ASSERT_TRUE(now);
        EXPECT_EQ(now->current, expected);
    }
    QThreadPool::globalInstance()->waitForDone();
    QDBusConnection::disconnectFromBus(QStringLiteral("desktop-actions-x11"));
}
