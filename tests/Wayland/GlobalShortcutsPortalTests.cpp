#include "FakeShortcutsDesktop.h"
#include "WaylandSession.h"

#include "Platform/Linux/GlobalShortcutsPortal.h"

#include "support/PrivateSessionBus.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

namespace global_shortcuts_portal_tests {

using wayland_tests::FakeShortcutsDesktop;
using wayland_tests::WireShortcut;

// The program's commands bound as the desktop's shortcuts: a session, the shortcuts asked for with
// their descriptions and preferred triggers, what the desktop bound read back, only this session's
// activations taken, a refusal told, and the session closed when the program lets it go.
TEST(GlobalShortcutsPortal, BindsShortcutsAndHearsTheirActivations)
{
    FakeShortcutsDesktop::registerTypes();
    PrivateSessionBus daemon;
    QString why;
    const auto address = daemon.start(&why);
    if (!address) GTEST_SKIP() << why.toStdString();
    QDBusConnection service = QDBusConnection::connectToBus(*address, QStringLiteral("fake-shortcuts-desktop"));
    FakeShortcutsDesktop desktop(service);
    ASSERT_TRUE(
        service.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &desktop, QDBusConnection::SubPath));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    const QDBusConnection client = QDBusConnection::connectToBus(*address, QStringLiteral("shortcuts-client"));

    std::unique_ptr<GlobalShortcutsPortal> portal;
    bool opened = false;
    GlobalShortcutsPortal::open(client, [&](std::unique_ptr<GlobalShortcutsPortal> p, QString reason) {
        portal = std::move(p);
        why = reason;
        opened = true;
    });
    ASSERT_TRUE(waitForSession([&] { return opened; }));
    ASSERT_TRUE(portal) << why.toStdString();
    EXPECT_EQ(portal->sessionHandle(), desktop.session);

    std::optional<std::vector<GlobalShortcutsPortal::Bound>> bound;
    bool answered = false;
    portal->bind({{QStringLiteral("clipboard-history"), QStringLiteral("打开剪贴板历史"), QStringLiteral("LOGO+v")},
                  {QStringLiteral("file-search"), QStringLiteral("打开文件搜索"), QString()}},
                 [&](std::optional<std::vector<GlobalShortcutsPortal::Bound>> b, QString) {
                     bound = std::move(b);
                     answered = true;
                 });
    ASSERT_TRUE(waitForSession([&] { return answered; }));
    ASSERT_EQ(desktop.asked.size(), 2);
    EXPECT_EQ(desktop.asked[0].properties.value(QStringLiteral("preferred_trigger")), QStringLiteral("LOGO+v"));
    EXPECT_FALSE(desktop.asked[1].properties.contains(QStringLiteral("preferred_trigger"))) << "no trigger is made up";
    ASSERT_TRUE(bound);
    EXPECT_EQ(*bound, (std::vector<GlobalShortcutsPortal::Bound>{
                          {QStringLiteral("clipboard-history"), QStringLiteral("打开剪贴板历史"), QStringLiteral("Super+v")},
                          {QStringLiteral("file-search"), QStringLiteral("打开文件搜索"), QString()}}));

    QStringList activated;
    portal->setActivated([&](const QString& id) { activated << id; });
    desktop.activate(QStringLiteral("/org/freedesktop/portal/desktop/session/other/program"),
                     QStringLiteral("clipboard-history"));
    desktop.activate(desktop.session, QStringLiteral("file-search"));
    ASSERT_TRUE(waitForSession([&] { return !activated.isEmpty(); }));
    EXPECT_EQ(activated, QStringList{QStringLiteral("file-search")});

    desktop.bindAnswer = 1;
    answered = false;
    portal->bind({{QStringLiteral("capture"), QStringLiteral("截屏"), QString()}},
                 [&](std::optional<std::vector<GlobalShortcutsPortal::Bound>> b, QString reason) {
                     bound = std::move(b);
                     why = reason;
                     answered = true;
                 });
    ASSERT_TRUE(waitForSession([&] { return answered; }));
    EXPECT_FALSE(bound);
    EXPECT_TRUE(why.contains(QLatin1String("refused"))) << why.toStdString();

    const QString session = portal->sessionHandle();
    portal.reset();
    EXPECT_TRUE(waitForSession([&] { return desktop.closed.contains(session); }));
    QDBusConnection::disconnectFromBus(QStringLiteral("shortcuts-client"));
    service.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-shortcuts-desktop"));
}

}  // namespace global_shortcuts_portal_tests
