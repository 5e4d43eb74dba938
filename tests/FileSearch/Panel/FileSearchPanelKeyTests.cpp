#include "FileSearch/Panel/FileSearchPanel.h"
#include "Platform/Sim/SimHost.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

class FileSearchPanelKeyTest : public ::testing::Test {
protected:
    SimHost::Scope sim;
};

// A menu keeps the panel key whichever window opened it (it tracks the keys while it is open);
// another window that takes the focus once the panel's own activation has arrived resigns it.
TEST_F(FileSearchPanelKeyTest, AnyMenuLeavesThePanelKeyAndAnotherWindowResignsIt)
{
    auto other = std::make_unique<QWidget>();
    other->resize(200, 100);
    other->show();
    other->activateWindow();
    settle();
    FileSearchPanel panel;
    int resigned = 0;
    panel.onResignKey = [&] { ++resigned; };
    panel.makeKeyAndOrderFront();
    settle();
    ASSERT_TRUE(panel.isKey());

    QWindow menu;
    menu.setFlags(Qt::Popup);
    menu.setTransientParent(panel.windowHandle());
    QWindow otherMenu;
    otherMenu.setFlags(Qt::Popup);
    otherMenu.setTransientParent(other->windowHandle());
    const struct {
        const char* window;
        QWindow* focus;
        bool staysKey;
    } cases[] = {
        {"a menu of the panel", &menu, true},
        {"a menu of another window", &otherMenu, true},
        {"another window", other->windowHandle(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        Q_EMIT qGuiApp->focusWindowChanged(c.focus);
        sim->clock().advance(FileSearchPanel::focusLossGrace * 2);
        EXPECT_EQ(panel.isKey(), c.staysKey);
        EXPECT_EQ(resigned, c.staysKey ? 0 : 1);
    }
}

// A menu opened while the panel waits out a moment without the focus (its own activation not yet
// reported, or an X11 blip) still holds the keyboard when the wait ends: the panel stays key.
TEST_F(FileSearchPanelKeyTest, AMenuOpenWhenAFocusLossGraceEndsLeavesThePanelKey)
{
    FileSearchPanel panel;
    int resigned = 0;
    panel.onResignKey = [&] { ++resigned; };
    panel.makeKeyAndOrderFront();
    settle();
    ASSERT_TRUE(panel.isKey());

    Q_EMIT qGuiApp->focusWindowChanged(nullptr);
    QMenu menu;
    menu.addAction(QStringLiteral("移到回收站"));
    menu.popup(panel.mapToGlobal(QPoint(20, 20)));
    settle();
    ASSERT_EQ(QGuiApplication::focusWindow(), menu.windowHandle());
    sim->clock().advance(FileSearchPanel::focusLossGrace * 2);
    EXPECT_TRUE(panel.isKey());
    EXPECT_EQ(resigned, 0);

    // Closing the menu hands the focus back to the panel, which is still key.
    menu.close();
    settle();
    EXPECT_TRUE(panel.isKey());
    EXPECT_EQ(resigned, 0);
}
