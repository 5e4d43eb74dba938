#include "Window/WindowSnapper.h"

#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimSystemEvents.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/SystemEvents.h"
#include "SnapDesk.h"

#include "Shared/Window/SnappableWindow.h"
#include "Shared/Window/WindowElement.h"

#include <gtest/gtest.h>

using WindowLayout::Key;
using WindowLayout::Position;

namespace WindowSnapperFixtures {

const Rect leftHalf(0, 25, 720, 875);
const Rect rightHalfFrame(720, 25, 720, 875);

// A window that takes whatever frame it is given; for the records' keys, which the simulated
// window server never reuses.
class PlainWindow final : public SnappableWindow {
public:
    PlainWindow(std::uint32_t number, Rect frame) : m_number(number), m_frame(frame) { }
    std::optional<std::uint32_t> windowID() const override { return m_number; }
    std::optional<Rect> frame() const override { return m_frame; }
    bool isResizable() const override { return true; }
    bool isFullScreen() const override { return false; }
    std::optional<Rect> setFrame(const Rect& rect, bool resize) override
    {
        m_frame = resize ? rect : Rect(rect.origin, m_frame.size);
        return m_frame;
    }
    void minimize() override { }

private:
    std::uint32_t m_number;
    Rect m_frame;
};

}  // namespace WindowSnapperFixtures

using namespace WindowSnapperFixtures;

TEST(WindowSnapper, DisabledShortcutOnlyCancels)
{
    SnapDesk d;
    d.setWindowConfig(false, true);
    auto app = d.launch(QStringLiteral("Editor"));
    const auto w = d.addWindow(*app, Rect(100, 100, 500, 400));
    d.focus(w);
    d.press(WindowShortcut::snap(Key::left));
    EXPECT_EQ(d.frame(w), Rect(100, 100, 500, 400));
    EXPECT_TRUE(d.snapper.history().empty());
}

TEST(WindowSnapper, LeftRecordsTheFormerFrameAndRightGivesItBack)
{
    SnapDesk d;
    auto app = d.launch(QStringLiteral("Editor"));
    const auto w = d.addWindow(*app, Rect(100, 100, 500, 400));
    d.focus(w);

    d.press(WindowShortcut::snap(Key::left));
    EXPECT_EQ(d.frame(w), leftHalf);
    const WindowSnapper::WindowKey key{app->pid(), d.number(w)};
    ASSERT_EQ(d.snapper.history().count(key), 1u);
    EXPECT_EQ(d.snapper.history().at(key).restoreFrame, Rect(100, 100, 500, 400));
    EXPECT_EQ(d.snapper.history().at(key).position, Position::leftHalf);

    d.press(WindowShortcut::snap(Key::right));
    EXPECT_EQ(d.frame(w), Rect(100, 100, 500, 400));
    EXPECT_TRUE(d.snapper.history().empty());
}

TEST(WindowSnapper, LeftAtTheLeftHalfStaysOnTheFirstScreenAndCrossesFromTheSecond)
{
    SnapDesk d;
    d.setScreens({{1440, 900}, {1440, 900}});
    auto app = d.launch(QStringLiteral("Editor"));
    const auto first = d.addWindow(*app, leftHalf);
    d.focus(first);
    d.press(WindowShortcut::snap(Key::left));
    EXPECT_EQ(d.frame(first), leftHalf);
    EXPECT_TRUE(d.snapper.history().empty());

    // On the second screen (no menu bar): a first snap, then across to the first screen.
    const auto second = d.addWindow(*app, Rect(1600, 200, 600, 500));
    d.focus(second);
    d.press(WindowShortcut::snap(Key::left));
    EXPECT_EQ(d.frame(second), Rect(1440, 0, 720, 900));
    d.press(WindowShortcut::snap(Key::left));
    EXPECT_EQ(d.frame(second), rightHalfFrame);
    const WindowSnapper::WindowKey key{app->pid(), d.number(second)};
    EXPECT_EQ(d.snapper.history().at(key).restoreFrame, Rect(1600, 200, 600, 500));
}

TEST(WindowSnapper, FixedSizeWindowIsCentredWhenMaximisedAndKnownByItsRecordOnly)
{
    SnapDesk d;
    auto app = d.launch(QStringLiteral("Calculator"));
    SimAccessibility::WindowOptions fixed;
    fixed.resizable = false;
    const auto w = d.addWindow(*app, Rect(100, 100, 400, 300), QStringLiteral("Calc"), fixed);
    d.focus(w);

    d.press(WindowShortcut::snap(Key::up));
    // Centred on (720, 462.5) and made integral: the origin falls on a whole point.
    EXPECT_EQ(d.frame(w), Rect(520, 312, 400, 300));
    // Its geometry is no position, but the record says maximised: Down restores.
    d.press(WindowShortcut::snap(Key::down));
    EXPECT_EQ(d.frame(w), Rect(100, 100, 400, 300));

    // Moved by the user more than 2 points after the snap: only geometry counts, and a window at
    // no position is minimised by Down.
    d.press(WindowShortcut::snap(Key::up));
    ASSERT_TRUE(d.sim->simWindows().moveBy(d.number(w), 5, 0));
    d.press(WindowShortcut::snap(Key::down));
    EXPECT_TRUE(d.sim->simWindows().window(d.number(w))->minimized);
}

TEST(WindowSnapper, ResizedSnappedWindowIsRecognisedByGeometry)
{
    SnapDesk d;
    auto app = d.launch(QStringLiteral("Editor"));
    const auto w = d.addWindow(*app, Rect(100, 100, 500, 400));
    d.focus(w);
    d.press(WindowShortcut::snap(Key::left));
    // The user narrows it by 10 points: still the left half within 16 points, so Up gives the top quarter.
    ASSERT_TRUE(d.sim->simWindows().setBounds(d.number(w), Rect(0, 25, 710, 875)));
    d.press(WindowShortcut::snap(Key::up));
    EXPECT_EQ(d.frame(w), Rect(0, 25, 720, 437));
}

TEST(WindowSnapper, MoveToDisplayWrapsAroundAndNeedsTwoScreens)
{
    SnapDesk d;
    auto app = d.launch(QStringLiteral("Editor"));
    const auto w = d.addWindow(*app, Rect(100, 125, 500, 400));
    d.focus(w);
    d.press(WindowShortcut::moveToDisplay(true));
    EXPECT_EQ(d.frame(w), Rect(100, 125, 500, 400));

    d.setScreens({{1440, 900}, {1440, 900}, {1440, 900}});
    d.press(WindowShortcut::moveToDisplay(true));
    // On the last screen, at the same relative place (its area has no menu bar).
    EXPECT_EQ(d.frame(w), Rect(2880 + 100, 105, 500, 401));
    EXPECT_TRUE(d.snapper.history().empty());
}

TEST(WindowSnapper, MoveToDisplayKeepsASnapPositionWithoutSnapAssist)
{
    SnapDesk d;
    d.setScreens({{1440, 900}, {1440, 900}});
    auto app = d.launch(QStringLiteral("Editor"));
    auto other = d.launch(QStringLiteral("Other"));
    d.addWindow(*other, Rect(1600, 100, 400, 300));
    const auto w = d.addWindow(*app, Rect(720, 25, 720, 437));  // topRight of the first screen
    d.focus(w);
    d.press(WindowShortcut::moveToDisplay(false));
    EXPECT_EQ(d.frame(w), Rect(2160, 0, 720, 450));
    EXPECT_EQ(d.snapper.history().at({app->pid(), d.number(w)}).position, Position::topRight);
    EXPECT_TRUE(d.scans.empty());
}

TEST(WindowSnapper, StretchVerticallyOnlyResizableWindowsAndLeavesTheHistory)
{
    SnapDesk d;
    auto app = d.launch(QStringLiteral("Editor"));
    const auto w = d.addWindow(*app, Rect(100, 200, 500, 400));
    d.focus(w);
    d.press(WindowShortcut::stretchVertically());
    EXPECT_EQ(d.frame(w), Rect(100, 25, 500, 875));

    SimAccessibility::WindowOptions fixed;
    fixed.resizable = false;
    const auto f = d.addWindow(*app, Rect(100, 200, 500, 400), QStringLiteral("Fixed"), fixed);
    d.focus(f);
    d.press(WindowShortcut::stretchVertically());
    EXPECT_EQ(d.frame(f), Rect(100, 200, 500, 400));
    EXPECT_TRUE(d.snapper.history().empty());
}

TEST(WindowSnapper, WindowThatRefusesItsSizeIsPulledBackIntoTheArea)
{
    SnapDesk d;
    auto app = d.launch(QStringLiteral("Editor"));
    SimAccessibility::WindowOptions wide;
    wide.minSize = Size{800, 300};
    const auto w = d.addWindow(*app, Rect(100, 100, 900, 400), QStringLiteral("Wide"), wide);
    d.focus(w);
    d.press(WindowShortcut::snap(Key::right));
    EXPECT_EQ(d.frame(w), Rect(640, 25, 800, 875));
    EXPECT_EQ(d.snapper.history().at({app->pid(), d.number(w)}).snappedFrame, Rect(640, 25, 800, 875));
}

TEST(WindowSnapper, AnimatedApplicationIsStillForTheMove)
{
    SnapDesk d;
    auto app = d.launch(QStringLiteral("Animated"));
    const auto w = d.addWindow(*app, Rect(100, 100, 500, 400));
    d.sim->simAccessibility().setAttribute(app->element(), QStringLiteral("AXEnhancedUserInterface"), true);
    d.sim->simAccessibility().setSettable(app->element(), QStringLiteral("AXEnhancedUserInterface"), true);
    d.focus(w);
    d.press(WindowShortcut::snap(Key::left));
    // Without animation the window is there at once, and the application animates again after.
    EXPECT_EQ(d.frame(w), leftHalf);
    EXPECT_EQ(d.sim->simAccessibility().attribute(app->element(), QStringLiteral("AXEnhancedUserInterface")), AXAnyValue(true));
}

TEST(WindowSnapper, TheOldestRecordGoesAtThe301st)
{
    SnapDesk d;
    d.setWindowConfig(true, false);
    auto app = d.launch(QStringLiteral("Many"));
    std::vector<AXUIElement> windows;
    for (int i = 0; i < 301; ++i) {
        windows.push_back(d.addWindow(*app, Rect(100 + i, 100, 500, 400)));
        d.focus(windows.back());
        d.press(WindowShortcut::snap(Key::left));
        d.sim->clock().advance(1.0);
        if (i == 299) {
            EXPECT_EQ(d.snapper.history().size(), 300u);
        }
    }
    EXPECT_EQ(d.snapper.history().size(), 300u);
    EXPECT_EQ(d.snapper.history().count({app->pid(), d.number(windows.front())}), 0u);
    EXPECT_EQ(d.snapper.history().count({app->pid(), d.number(windows[1])}), 1u);
    EXPECT_EQ(d.snapper.history().count({app->pid(), d.number(windows.back())}), 1u);
}

TEST(WindowSnapper, FullScreenWindowIsLeftAloneAndSnapAssistStays)
{
    SnapDesk d;
    auto app = d.launch(QStringLiteral("Player"));
    const auto w = d.addWindow(*app, Rect(0, 0, 1440, 900));
    d.sim->simAccessibility().setAttribute(w, QStringLiteral("AXFullScreen"), true);
    d.focus(w);
    const int token = d.snapper.assist().activeToken.read();
    d.press(WindowShortcut::snap(Key::left));
    EXPECT_EQ(d.frame(w), Rect(0, 0, 1440, 900));
    EXPECT_EQ(d.snapper.assist().activeToken.read(), token);
}

TEST(WindowSnapper, NoFocusedWindowDoesNothing)
{
    SnapDesk d;
    auto app = d.launch(QStringLiteral("Empty"));
    d.sim->desktop().activate(app->pid());
    d.press(WindowShortcut::snap(Key::left));
    EXPECT_TRUE(d.snapper.history().empty());
}

// Window numbers come back once their window has gone: a new window of another process under the
// old number starts without the old window's record.
TEST(WindowSnapper, RecordsBelongToTheProcessThatOwnedTheNumber)
{
    SnapDesk d;
    const Rect area = leftHalf.united(rightHalfFrame);
    PlainWindow closed(7, Rect(100, 100, 500, 400));
    d.snapper.place(closed, WindowSnapper::WindowKey{600, 7}, Position::leftHalf, area, Rect(100, 100, 500, 400), area);
    ASSERT_EQ(d.snapper.history().size(), 1u);

    PlainWindow stranger(7, leftHalf);
    const WindowSnapper::WindowKey strangerKey{601, 7};
    EXPECT_EQ(d.snapper.position(strangerKey, leftHalf, area), Position::leftHalf);  // by geometry only
    d.snapper.restore(stranger, strangerKey, area);
    // Two thirds of the area, centred: not the first window's frame.
    EXPECT_EQ(stranger.frame(), Rect(240, 171, 960, 583));
    EXPECT_EQ(d.snapper.history().count({600, 7}), 1u);
}

TEST(WindowSnapper, SystemChangesCloseSnapAssist)
{
    SnapDesk d;
    auto& assist = d.snapper.assist();
    const auto hides = [&] { return assist.activeToken.read(); };
    int before = hides();
    d.sim->simWorkspace().switchSpace();
    EXPECT_EQ(hides(), before + 1);
    before = hides();
    d.sim->simSystemEvents().post(SystemEvent::willSleep);
    QCoreApplication::processEvents();
    EXPECT_EQ(hides(), before + 1);
    before = hides();
    d.setScreens({{1440, 900}, {1920, 1080}});
    EXPECT_EQ(hides(), before + 1);
    auto other = d.launch(QStringLiteral("Other"));
    d.sim->desktop().activate(other->pid());
    QCoreApplication::processEvents();
    before = hides();
    d.sim->desktop().activate(d.sim->desktop().ownApplication().pid);
    QCoreApplication::processEvents();
    EXPECT_EQ(hides(), before + 1);
}
