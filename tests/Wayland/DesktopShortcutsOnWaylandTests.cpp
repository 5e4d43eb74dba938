#include "FakeShortcutsDesktop.h"
#include "ProgramOnWayland.h"
#include "WaylandSession.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <chrono>

namespace desktop_shortcuts_on_wayland_tests {

using namespace std::chrono_literals;
using wayland_tests::FakeShortcutsDesktop;

// Where the desktop binds shortcuts for programs (its GlobalShortcuts portal, here a fake one on the
// session's bus), the running program offers it its command-line actions by name, and a press of
// the key the desktop bound opens the clipboard history, which takes the keyboard.
TEST(DesktopShortcutsOnWayland, ProgramBindsItsCommandsAndAPressedShortcutOpensThePanel)
{
    QString why;
    const auto session = WaylandSession::start(&why);
    if (!session) SKIP_OR_FAIL_WITHOUT_WAYLAND(why);
    FakeShortcutsDesktop::registerTypes();
    QDBusConnection bus = QDBusConnection::connectToBus(session->sessionBus(), QStringLiteral("fake-shortcuts-desktop"));
    FakeShortcutsDesktop desktop(bus);
    ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &desktop, QDBusConnection::SubPath));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    {
        ProgramOnWayland program(*session);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(waitForSession([&] { return !desktop.asked.isEmpty(); }, 60s)) << program.log().toStdString();
        // Each under the name the program's settings give it, which the desktop shows the user.
        QMap<QString, QString> described;
        for (const auto& s : desktop.asked) described.insert(s.id, s.properties.value(QStringLiteral("description")).toString());
        const std::pair<const char*, QString> expected[] = {
            {"clipboard-history", QStringLiteral("呼出剪贴板历史")},
            {"paste-plain-text", QStringLiteral("全局纯文本粘贴")},
            {"file-search", QStringLiteral("文件搜索")},
            {"capture", QStringLiteral("开始截图")},
            {"capture-text", QStringLiteral("识别屏幕文字")},
        };
        for (const auto& [id, description] : expected)
            EXPECT_EQ(described.value(QLatin1String(id)).toStdString(), description.toStdString()) << id;

        desktop.activate(desktop.session, QStringLiteral("clipboard-history"));
        ASSERT_TRUE(
            waitForSession([&] { return program.log().contains(QStringLiteral("桌面快捷键要求：clipboardHistory")); }, 20s))
            << program.log().toStdString();
        EXPECT_TRUE(waitForSession([&] { return session->focusedTitle() == QStringLiteral("剪贴板历史"); }, 20s))
            << "focused: " << session->focusedTitle().toStdString();
    }
    bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-shortcuts-desktop"));
}

}  // namespace desktop_shortcuts_on_wayland_tests
