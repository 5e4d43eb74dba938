// The notice of what a limiting session (Wayland) lets the program do: once per session kind, a
// log line at every start, nothing on a desktop that limits nothing.
#include "App/SessionNotice.h"

#include "Platform/Host.h"
#include "Platform/SessionAbilities.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/UserDefaults.h"
#include "support/LogCapture.h"

#include <QApplication>
#include <QDialog>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

SessionAbilities sway()
{
    using A = SessionAbilities::Ability;
    using R = SessionAbilities::Reason;
    SessionAbilities s;
    s.limited = true;
    s.sessionName = QStringLiteral("Wayland (sway)");
    s.noticeKey = QStringLiteral("wayland-wlroots");
    s.rows = {{A::clipboardHistory, true, R::supported, QStringLiteral("data-control")},
              {A::paste, false, R::notConnected, QStringLiteral("virtual-keyboard")},
              {A::windowSnapping, false, R::forbidden, {}}};
    return s;
}

QList<QDialog*> notices()
{
    QList<QDialog*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("SessionNotice") && w->isVisible()) out << static_cast<QDialog*>(w);
    return out;
}

void closeNotices()
{
    for (QDialog* d : notices()) d->close();
    QApplication::processEvents();
}

}  // namespace

TEST(SessionNotice, ShownOncePerSessionKindAndLoggedAtEveryStart)
{
    SimHost::Scope sim;
    LogCapture log;
    UserDefaults& defaults = sim->host().userDefaults();

    EXPECT_TRUE(SessionNotice::atLaunch(sway(), defaults, false));
    ASSERT_EQ(notices().size(), 1);
    closeNotices();
    // The next start says it in the log only.
    EXPECT_FALSE(SessionNotice::atLaunch(sway(), defaults, false));
    EXPECT_TRUE(notices().isEmpty());
    const QString line = QStringLiteral("Wayland（sway）：剪贴板历史 可以（通过 data-control 记录每个程序的复制）；"
                                        "粘贴到前台程序 不可以（程序没有连上 virtual-keyboard：条目只放到剪贴板，请自己粘贴）；"
                                        "窗口吸附 不可以（Wayland 不让程序移动别的程序的窗口）");
    EXPECT_EQ(log.count(line), 2);

    // Another kind of session asks again; a test run never shows it; X11 says nothing.
    SessionAbilities gnome = sway();
    gnome.noticeKey = QStringLiteral("wayland-mutter");
    EXPECT_FALSE(SessionNotice::atLaunch(gnome, defaults, true));
    EXPECT_TRUE(SessionNotice::atLaunch(gnome, defaults, false));
    closeNotices();
    EXPECT_FALSE(SessionNotice::atLaunch(SessionAbilities{}, defaults, false));
    EXPECT_EQ(log.count(line), 4);
    EXPECT_EQ(log.count(QStringLiteral("已显示本会话能做什么的说明")), 2);
}

TEST(SessionNotice, TheWindowHasARowPerAbilityWithItsVerdictAndReason)
{
    SimHost::Scope sim;
    const auto window = SessionNotice::makeWindow(sway());
    const auto* table = window->findChild<QTableWidget*>(QStringLiteral("SessionNoticeTable"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("剪贴板历史"));
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("可以"));
    EXPECT_EQ(table->item(2, 1)->text(), QStringLiteral("不可以"));
    EXPECT_EQ(table->item(2, 2)->text(), QStringLiteral("Wayland 不让程序移动别的程序的窗口"));
}
