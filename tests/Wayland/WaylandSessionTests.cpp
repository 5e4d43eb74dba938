#include "WaylandSession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <gtest/gtest.h>

// The session that the wayland tests run in is whole: a Wayland client gets the focus and the
// clipboard works between clients, an X client reaches Xwayland, and the portal answers on the
// session's own bus.
TEST(WaylandSession, RunsCompositorXwaylandAndPortalForClientsOfTheTest)
{
    QString why;
    WaylandSession::Options options;
    options.portal = true;
    const auto session = WaylandSession::start(&why, options);
    if (!session) SKIP_OR_FAIL_WITHOUT_WAYLAND(why);

    EXPECT_FALSE(qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) << "the test's own process is left off the session";

    int status = -1;
    session->run({QStringLiteral("wl-copy"), QStringLiteral("--"), QStringLiteral("从 wl-copy 复制")}, {}, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(session->run({QStringLiteral("wl-paste"), QStringLiteral("--no-newline")}), QStringLiteral("从 wl-copy 复制"));

    session->spawn(
        {QStringLiteral("foot"), QStringLiteral("--app-id=wayland-rig-foot"), QStringLiteral("sleep"), QStringLiteral("60")});
    EXPECT_TRUE(waitForSession([&] { return session->focusedApplication() == QLatin1String("wayland-rig-foot"); }))
        << session->focusedApplication().toStdString();

    session->spawn({QStringLiteral("xterm"), QStringLiteral("-class"), QStringLiteral("WaylandRigXterm")});
    EXPECT_TRUE(waitForSession([&] { return session->focusedApplication() == QLatin1String("WaylandRigXterm"); }))
        << "an X client on Xwayland " << session->xDisplay().toStdString();

    QDBusConnection bus = QDBusConnection::connectToBus(session->sessionBus(), QStringLiteral("rig-check"));
    EXPECT_TRUE(bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop")).value());
    QDBusConnection::disconnectFromBus(QStringLiteral("rig-check"));
}
