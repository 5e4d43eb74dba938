#include "Clipboard/Panel/ClipboardPanel.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/WindowLevel.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWindow>

#include <QImage>
#include <QSize>
#include <gtest/gtest.h>

#include <vector>

namespace panel_window_tests {

void settle()
{
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Another of the program's windows that holds the focus.
std::unique_ptr<QWidget> focusedWindow()
{
    auto other = std::make_unique<QWidget>();
    other->resize(200, 100);
    other->show();
    other->activateWindow();
    settle();
    return other;
}

}  // namespace panel_window_tests

using namespace panel_window_tests;

class ClipboardPanelTest : public ::testing::Test {
protected:
    SimHost::Scope sim;
};

TEST_F(ClipboardPanelTest, AFramelessFloatingWindowHeldWithinItsSizes)
{
    ClipboardPanel panel;
    EXPECT_TRUE(panel.isWindow());
    EXPECT_TRUE(panel.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(panel.windowType(), Qt::Tool);  // out of the task bar
    ASSERT_TRUE(panel.windowHandle());
    EXPECT_TRUE(panel.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(WindowLevel::of(*panel.windowHandle()), 101);
    EXPECT_EQ(panel.size(), QSize(400, 460));
    EXPECT_FALSE(panel.canBecomeMain());

    const std::pair<QSize, QSize> sizes[] = {
        {{100, 100}, {320, 240}}, {{2000, 2000}, {980, 980}}, {{200, 900}, {320, 900}}, {{640, 480}, {640, 480}}};
    for (const auto& [asked, held] : sizes) {
        panel.resize(asked);
        EXPECT_EQ(panel.size(), held);
    }

    // Closing keeps the panel.
    QPointer<ClipboardPanel> alive(&panel);
    panel.show();
    panel.close();
    settle();
    EXPECT_TRUE(alive);
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(ClipboardPanelTest, WithoutKeyPermissionShowingLeavesTheFocusWhereItWas)
{
    auto other = focusedWindow();
    ASSERT_EQ(QGuiApplication::focusWindow(), other->windowHandle());

    ClipboardPanel panel;
    int becameKey = 0;
    int resigned = 0;
    panel.onBecomeKey = [&] { ++becameKey; };
    panel.onResignKey = [&] { ++resigned; };
    panel.setAllowKey(false);
    EXPECT_FALSE(panel.canBecomeKey());
    panel.makeKeyAndOrderFront();
    settle();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(QGuiApplication::focusWindow(), other->windowHandle());
    EXPECT_EQ(becameKey, 0);

    panel.orderOut();
    panel.setAllowKey(true);
    panel.makeKeyAndOrderFront();
    settle();
    EXPECT_EQ(QGuiApplication::focusWindow(), panel.windowHandle());
    EXPECT_TRUE(panel.isKey());
    EXPECT_EQ(becameKey, 1);

    other->activateWindow();
    settle();
    EXPECT_FALSE(panel.isKey());
    EXPECT_EQ(resigned, 1);
}

TEST_F(ClipboardPanelTest, TheContentNeverResizesThePanel)
{
    ClipboardPanel panel;
    auto* content = new QWidget;
    content->setMinimumSize(900, 900);
    panel.setContentWidget(content);
    panel.show();
    settle();
    EXPECT_EQ(panel.size(), QSize(400, 460));
    EXPECT_EQ(content->size(), panel.size());
    panel.resize(500, 300);
    settle();
    EXPECT_EQ(content->size(), QSize(500, 300));
}

TEST_F(ClipboardPanelTest, Screenshot)
{
    ClipboardPanel panel;
    // The placeholder the panel view replaces later, with a label to show that text renders.
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* label = new QLabel(QStringLiteral("剪贴板历史（面板视图待建）"), content);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    panel.setContentWidget(content);
    panel.show();
    settle();
    const QImage image = panel.grab().toImage();
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(400, 460));
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/clipboard"));
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + QStringLiteral("/panel.png")));
}

// X11 reports the focus gone from every window for a moment while another client holds the
// keyboard: the panel keeps its key status when the focus is back (or never left) after the
// grace, and resigns at once when another of the program's windows takes the focus.
TEST_F(ClipboardPanelTest, AMomentWithoutAFocusWindowDoesNotResignThePanel)
{
    auto other = focusedWindow();
    ClipboardPanel panel;
    int resigned = 0;
    panel.onResignKey = [&] { ++resigned; };
    panel.makeKeyAndOrderFront();
    settle();
    ASSERT_TRUE(panel.isKey());

    Q_EMIT qGuiApp->focusWindowChanged(nullptr);
    sim->clock().advance(ClipboardPanel::focusLossGrace / 2);
    EXPECT_TRUE(panel.isKey());
    Q_EMIT qGuiApp->focusWindowChanged(panel.windowHandle());
    sim->clock().advance(ClipboardPanel::focusLossGrace);
    EXPECT_TRUE(panel.isKey());
    EXPECT_EQ(resigned, 0);

    // A blip whose grace ends while the panel has the focus again as Qt sees it.
    Q_EMIT qGuiApp->focusWindowChanged(nullptr);
    sim->clock().advance(ClipboardPanel::focusLossGrace * 2);
    EXPECT_TRUE(panel.isKey());
    EXPECT_EQ(resigned, 0);

    Q_EMIT qGuiApp->focusWindowChanged(nullptr);
    other->activateWindow();
    settle();
    EXPECT_FALSE(panel.isKey());
    EXPECT_EQ(resigned, 1);
    sim->clock().advance(ClipboardPanel::focusLossGrace * 2);
    EXPECT_EQ(resigned, 1);
}

// Closed and opened again at once (a composition cancelled by closing, the panel summoned again):
// an X11 window manager sees the focus go when the panel is hidden, gives it to a window of its
// choice and only then honours the request of the panel shown again. That window's report, before
// or after the panel's own, is no resign; a window that keeps the focus past the grace is.
TEST_F(ClipboardPanelTest, TheWindowManagersChoiceAfterClosingAndOpeningAtOnceDoesNotResignThePanel)
{
    auto other = focusedWindow();
    ClipboardPanel panel;
    int resigned = 0;
    panel.onResignKey = [&] {
        ++resigned;
        panel.orderOut();  // as the panel's owner does
    };
    panel.makeKeyAndOrderFront();
    settle();
    ASSERT_TRUE(panel.isKey());

    const struct {
        const char* order;
        std::vector<QWindow*> reports;
    } cases[] = {
        {"its choice, then the panel", {other->windowHandle(), panel.windowHandle()}},
        {"the panel, its choice, the panel", {panel.windowHandle(), other->windowHandle(), panel.windowHandle()}},
        {"none, its choice, the panel", {nullptr, other->windowHandle(), panel.windowHandle()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        panel.orderOut();
        panel.makeKeyAndOrderFront();
        for (QWindow* window : c.reports) Q_EMIT qGuiApp->focusWindowChanged(window);
        settle();
        sim->clock().advance(ClipboardPanel::focusLossGrace * 2);
        EXPECT_TRUE(panel.isVisible());
        EXPECT_TRUE(panel.isKey());
        EXPECT_EQ(resigned, 0);
    }

    // The window manager's choice that stays: the panel resigns once the grace is over.
    panel.orderOut();
    panel.makeKeyAndOrderFront();
    settle();
    other->activateWindow();
    settle();
    EXPECT_EQ(resigned, 0);
    sim->clock().advance(ClipboardPanel::focusLossGrace * 2);
    EXPECT_EQ(resigned, 1);
    EXPECT_FALSE(panel.isVisible());
}

// The windows attached to the panel (a card that refuses the keyboard, a menu opened from it and
// that menu's submenus) leave it key when a platform gives them the focus anyway; a menu of another
// window does not.
TEST_F(ClipboardPanelTest, WindowsAttachedToThePanelAndItsMenusLeaveItKey)
{
    auto other = focusedWindow();
    ClipboardPanel panel;
    int resigned = 0;
    panel.onResignKey = [&] { ++resigned; };
    panel.makeKeyAndOrderFront();
    settle();
    ASSERT_TRUE(panel.isKey());

    QWindow card;
    card.setFlag(Qt::WindowDoesNotAcceptFocus);
    card.setTransientParent(panel.windowHandle());
    QWindow menu;
    menu.setFlags(Qt::Popup);
    menu.setTransientParent(panel.windowHandle());
    QWindow submenu;
    submenu.setFlags(Qt::Popup);
    submenu.setTransientParent(&menu);
    QWindow otherMenu;
    otherMenu.setFlags(Qt::Popup);
    otherMenu.setTransientParent(other->windowHandle());
    const struct {
        const char* window;
        QWindow* focus;
        bool staysKey;
    } cases[] = {
        {"a card attached to the panel", &card, true},
        {"a menu of the panel", &menu, true},
        {"a submenu of that menu", &submenu, true},
        {"a menu of another window", &otherMenu, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        Q_EMIT qGuiApp->focusWindowChanged(c.focus);
        sim->clock().advance(ClipboardPanel::focusLossGrace * 2);
        EXPECT_EQ(panel.isKey(), c.staysKey);
        EXPECT_EQ(resigned, c.staysKey ? 0 : 1);
    }
}
