#include "Platform/Host.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/WindowServer.h"
#include "Shared/Window/OwnWindow.h"

#include <QWidget>

#include <gtest/gtest.h>

// Named, not anonymous: the test classes that derive from the fixture live outside it.
namespace OwnWindowTestsFixtures {

// What Qt reports as the window's frame (title bar and borders included).
Rect qtFrame(const QWidget& widget) { return Rect::from(QRectF(widget.frameGeometry())); }

class OwnWindowTest : public ::testing::Test {
protected:
    OwnWindowTest()
    {
        widget.setWindowTitle(QStringLiteral("Settings"));
        // Qt's coordinates, like accessibility's, run downwards from the primary display's corner.
        widget.setGeometry(100, 120, 400, 300);
        widget.show();
    }
    SimHost::Scope sim;
    QWidget widget;
};

}  // namespace OwnWindowTestsFixtures

using namespace OwnWindowTestsFixtures;

TEST_F(OwnWindowTest, ReadsTheWindowInAccessibilityCoordinates)
{
    OwnWindow window(&widget);
    EXPECT_EQ(window.frame(), qtFrame(widget));
    EXPECT_EQ(window.frame()->center(), Point({300, 270}));
    EXPECT_TRUE(window.isResizable());
    EXPECT_FALSE(window.isFullScreen());

    const auto id = window.windowID();
    ASSERT_TRUE(id);
    const auto listed = sim->host().windowServer().onScreenWindows();
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front().number, *id);
    EXPECT_EQ(listed.front().ownerPID, sim->desktop().ownApplication().pid);
    EXPECT_EQ(listed.front().bounds, qtFrame(widget));
    EXPECT_EQ(listed.front().title, QStringLiteral("Settings"));

    widget.setFixedSize(400, 300);
    EXPECT_FALSE(window.isResizable());
}

TEST_F(OwnWindowTest, MovesAndResizes)
{
    OwnWindow window(&widget);
    EXPECT_EQ(window.setFrame(Rect(0, 25, 720, 875)), Rect(0, 25, 720, 875));
    EXPECT_EQ(widget.frameGeometry(), QRect(0, 25, 720, 875));

    // Without resizing the top-left corner moves and the size stays.
    EXPECT_EQ(window.setFrame(Rect(720, 25, 100, 100), false), Rect(720, 25, 720, 875));
    EXPECT_EQ(widget.frameGeometry(), QRect(720, 25, 720, 875));
}

TEST_F(OwnWindowTest, FollowsTheDisplaysWhenThePrimaryIsTaller)
{
    sim->simDisplays().setDisplays({SimDisplays::make(1, {0, 0, 2560, 1440}, true)});
    OwnWindow window(&widget);
    EXPECT_EQ(window.frame(), qtFrame(widget));
    EXPECT_EQ(window.setFrame(Rect(1280, 25, 1280, 1415)), Rect(1280, 25, 1280, 1415));
    EXPECT_EQ(widget.frameGeometry(), QRect(1280, 25, 1280, 1415));
}

TEST_F(OwnWindowTest, MinimisesAndGoesFullScreen)
{
    OwnWindow window(&widget);
    window.minimize();
    EXPECT_TRUE(widget.isMinimized());
    // A minimised window leaves the screen.
    EXPECT_TRUE(sim->host().windowServer().ownWindowNumbers().empty());

    widget.showFullScreen();
    EXPECT_TRUE(window.isFullScreen());
}

TEST_F(OwnWindowTest, AWindowThatHasGoneHasNoFrame)
{
    auto* transient = new QWidget;
    transient->show();
    OwnWindow window(transient);
    delete transient;
    EXPECT_EQ(window.frame(), std::nullopt);
    EXPECT_EQ(window.windowID(), std::nullopt);
    EXPECT_EQ(window.setFrame(Rect(0, 0, 10, 10)), std::nullopt);
    window.minimize();
}
