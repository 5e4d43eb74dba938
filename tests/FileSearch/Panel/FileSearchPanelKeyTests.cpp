#include "FileSearch/Panel/FileSearchPanel.h"
#include "Platform/Sim/SimHost.h"

#include <QApplication>
#include <QGuiApplication>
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
