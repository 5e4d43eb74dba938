#include "Window/WindowSnapper.h"

#include "Platform/Host.h"
#include "Platform/Sim/RecordingHapticFeedback.h"
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimPointer.h"
#include "Platform/Sim/SimPreferenceDomains.h"
#include "Platform/Sim/SimWindowServer.h"
#include "SnapDesk.h"

#include "Base/Json.h"
#include "Base/SerialQueue.h"
#include "Platform/EventSystem.h"
#include "Platform/HapticFeedback.h"
#include "Platform/Sim/SimMouse.h"
#include "Platform/SystemTiling.h"
#include "Platform/WindowServer.h"
#include "Shared/Window/ScreenGeometry.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>

using WindowLayout::Position;

// Window snapping by dragging on the simulated desktop: the user holds the left button on another
// application's title bar and moves the simulated mouse; the window server moves the window, and
// what happens is read back as a user would see it — the window server's list (frames, the
// preview's own window), accessibility, and the taps the trackpad was asked to make.
namespace SnapByDragFixtures {

// One display 1440 × 900 with a menu bar: frame (0, 0, 1440, 900), area (0, 25, 1440, 875).
const Rect leftHalfArea(0, 25, 720, 875);
const Rect rightHalfArea(720, 25, 720, 875);
const Rect floating(300, 200, 600, 400);
constexpr std::uint16_t escapeKey = 53, optionKey = 58;

struct DragDesk : SnapDesk {
    SimMouse& mouse = sim->simMouse();
    bool justPressed = false;

    explicit DragDesk(SimHost::Options options = {}) : SnapDesk(std::move(options)) { snapper.applyConfig(); }

    // Everything the stream routed has reached the monitors on the main thread.
    void settle()
    {
        ASSERT_TRUE(sim->events().settle());
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    void pointAt(Point p)
    {
        mouse.moveTo(p);
        settle();
    }
    void press()
    {
        mouse.leftDown();
        settle();
        justPressed = true;
    }
    // One drag event `dt` seconds after the last one.
    void dragTo(Point p, double dt = 0.04)
    {
        justPressed = false;
        sim->clock().advance(dt);
        mouse.moveTo(p);
        settle();
    }
    // Drag events in `steps` equal steps from where the pointer is; right after the press, the
    // hand's first move is a small one, as a person's is.
    void sweep(Point to, int steps = 6, double dt = 0.04)
    {
        if (justPressed) {
            const Point at = sim->simPointer().location();
            dragTo({at.x + 1, at.y + 1}, dt);
        }
        const Point from = sim->simPointer().location();
        for (int i = 1; i <= steps; ++i) dragTo({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps}, dt);
    }
    void release()
    {
        mouse.leftUp();
        settle();
    }
    // Lets the drop's tries (1/60 s apart, at most 0.2 s) run.
    void runDrop(double span = 0.3)
    {
        for (double t = 0; t < span; t += 1.0 / 240) {
            sim->clock().advance(1.0 / 240);
            QCoreApplication::processEvents();
        }
    }
    // A title-bar drag of the window from `grab` to `to`, released there, the drop run.
    void dragWindow(Point grab, Point to)
    {
        pointAt(grab);
        press();
        sweep(to);
        release();
        runDrop();
    }

    // An event handed to the snapper directly, as the monitors would at `time` seconds, while the
    // simulated desktop's windows stay where they are.
    static Event event(EventType type, Point at, double time)
    {
        Event e(type);
        e.setLocation(at);
        e.setTimestamp(std::uint64_t(time * 1e9));
        return e;
    }

    int ticks() { return int(sim->simHaptics().performed().size()); }
    // The preview's window as the window server lists it: the program's own window on the floating level.
    std::optional<WindowServer::WindowInfo> previewWindow()
    {
        for (const auto& w : sim->host().windowServer().onScreenWindows())
            if (w.ownerPID == sim->desktop().ownApplication().pid && w.layer == 3) return w;
        return std::nullopt;
    }
    static Rect inset(const Rect& r) { return r.insetBy(6, 6); }
    // The history's record of a window, if any.
    const WindowSnapper::Record* record(const SimApplication& app, const AXUIElement& w)
    {
        const auto it = snapper.history().find({app.pid(), number(w)});
        return it == snapper.history().end() ? nullptr : &it->second;
    }
};

}  // namespace SnapByDragFixtures

using namespace SnapByDragFixtures;

TEST(SnapByDrag, LeftEdgePreviewsAndSnapsDraggingAwayUnsnapsAndTheRightEdgeSnapsAgain)
{
    DragDesk d;
    auto app = d.launch(QStringLiteral("Editor"));
    const auto w = d.addWindow(*app, floating);
    auto other = d.launch(QStringLiteral("Notes"));
    d.addWindow(*other, Rect(900, 500, 400, 300), QStringLiteral("Notes"));

    d.pointAt({600, 210});
    d.press();
    d.sweep({2, 400});
    // The window follows the pointer; the preview shows the left half of the area, with one tap.
    EXPECT_EQ(d.frame(w), Rect(-298, 390, 600, 400));
    const Rect start = floating.offsetBy(1, 1);  // where the first drag event found it
    ASSERT_TRUE(d.previewWindow());
    EXPECT_EQ(d.previewWindow()->bounds, DragDesk::inset(leftHalfArea));
    EXPECT_EQ(d.snapper.previewFrameShown(), leftHalfArea);
    EXPECT_EQ(d.sim->simHaptics().performed(),
              (std::vector<RecordingHapticFeedback::Tap>{{HapticFeedback::alignmentPattern, HapticFeedback::performNow}}));

    // Along the edge within the band: the same target, no new show and no new tap.
    d.sweep({1, 600}, 4);
    EXPECT_EQ(d.ticks(), 1);
    EXPECT_EQ(d.previewWindow()->bounds, DragDesk::inset(leftHalfArea));

    d.release();
    EXPECT_FALSE(d.previewWindow());
    d.runDrop();
    EXPECT_EQ(d.frame(w), leftHalfArea);
    ASSERT_TRUE(d.record(*app, w));
    EXPECT_EQ(d.record(*app, w)->restoreFrame, start);
    EXPECT_EQ(d.record(*app, w)->position, Position::leftHalf);
    // Snap assist offers the other half, without the window just dropped.
    d.runScans();
    EXPECT_EQ(d.snapper.assist().area, rightHalfArea);
    for (const auto& c : d.snapper.assist().model.candidates.value()) EXPECT_NE(c.id, d.number(w));
    EXPECT_FALSE(d.snapper.assist().model.candidates.value().empty());

    // Dragged away by its title bar: its former size at once, the pointer at the same place
    // along the title bar (a quarter of the way), the record gone.
    d.pointAt({180, 35});
    d.press();
    d.dragTo({182, 36});
    d.dragTo({260, 120});
    const Rect unsnapped = d.frame(w);
    EXPECT_EQ(unsnapped.size, floating.size);
    EXPECT_NEAR((260 - unsnapped.minX()) / unsnapped.width(), 0.25, 1.0 / 600);
    EXPECT_FALSE(d.record(*app, w));

    // Dropped on the right half: a new record whose restore frame is the frame unsnapping gave it.
    const Rect givenAtUnsnap = d.snapper.dragState()->restoreFrame.value();
    EXPECT_EQ(givenAtUnsnap.size, floating.size);
    d.sweep({1438, 400});
    EXPECT_EQ(d.previewWindow()->bounds, DragDesk::inset(rightHalfArea));
    EXPECT_EQ(d.ticks(), 2);
    d.release();
    d.runDrop();
    EXPECT_EQ(d.frame(w), rightHalfArea);
    ASSERT_TRUE(d.record(*app, w));
    EXPECT_EQ(d.record(*app, w)->restoreFrame, givenAtUnsnap);
    d.runScans();
    EXPECT_EQ(d.snapper.assist().area, leftHalfArea);
}

TEST(SnapByDrag, ATopEdgeDropMaximisesAndLeavingEveryBandHidesThePreview)
{
    DragDesk d;
    auto app = d.launch(QStringLiteral("Editor"));
    const auto w = d.addWindow(*app, floating);
    d.pointAt({600, 210});
    d.press();
    d.sweep({700, 2});
    EXPECT_EQ(d.previewWindow()->bounds, DragDesk::inset(Rect(0, 25, 1440, 875)));
    d.sweep({700, 300}, 2);
    EXPECT_FALSE(d.previewWindow());
    EXPECT_FALSE(d.snapper.previewFrameShown());
    d.sweep({700, 1}, 2);
    EXPECT_EQ(d.ticks(), 2);
    d.release();
    d.runDrop();
    EXPECT_EQ(d.frame(w), Rect(0, 25, 1440, 875));
}

namespace {

// A window manager with an action of its own at the screen's edges while a window is dragged.
class EdgeActionTiling final : public SystemTiling {
public:
    explicit EdgeActionTiling(std::optional<EdgeAction> action) : m_action(std::move(action)) { }
    bool enabled(const QString&) override { return false; }
    void disableDragTiling() override { m_action.reset(); }
    void openSystemSettings() override { }
    std::optional<EdgeAction> edgeAction() override { return m_action; }

private:
    std::optional<EdgeAction> m_action;
};

SimHost::Options withEdgeAction(std::optional<SystemTiling::EdgeAction> action)
{
    SimHost::Options options;
    options.systemTiling = [action](SimWorld&) { return std::make_unique<EdgeActionTiling>(action); };
    return options;
}

}  // namespace

// A window manager that switches desktops when a dragged window rests at a side edge (openbox's
// edge warp) takes the window away from a drop there: the preview at the left or right edge says
// so, the one at the top (where it does nothing) does not; nor does any preview without that
// action or with one that only pulls windows to the border. The drop itself is unchanged.
TEST(SnapByDrag, APreviewAtASideEdgeSaysTheWindowManagerSwitchesDesktopsThere)
{
    using Kind = SystemTiling::EdgeAction::Kind;
    const SystemTiling::EdgeAction warp{QStringLiteral("Openbox"), QStringLiteral("screenEdgeWarpTime 400"),
                                        Kind::switchesDesktop};
    const SystemTiling::EdgeAction border{QStringLiteral("Xfwm4"), QStringLiteral("snap_to_border"), Kind::snapsToBorder};
    const struct {
        std::optional<SystemTiling::EdgeAction> action;
        Point to;
        bool noted;
    } cases[] = {
        {warp, {2, 400}, true},  {warp, {1438, 400}, true},       {warp, {2, 27}, true},
        {warp, {700, 1}, false}, {std::nullopt, {2, 400}, false}, {border, {2, 400}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.action ? c.action->windowManager.toStdString() : "none") << " to " << c.to.x << ","
                                        << c.to.y);
        DragDesk d(withEdgeAction(c.action));
        auto app = d.launch(QStringLiteral("Editor"));
        const auto w = d.addWindow(*app, floating);
        d.pointAt({600, 210});
        d.press();
        d.sweep(c.to);
        ASSERT_TRUE(d.previewWindow());
        const QString note = d.snapper.snapPreview().note();
        if (c.noted) {
            EXPECT_TRUE(note.contains(QStringLiteral("Openbox")) && note.contains(QStringLiteral("桌面"))) << note.toStdString();
        } else {
            EXPECT_TRUE(note.isEmpty()) << note.toStdString();
        }
        // Back to the middle and to the top: the note goes with the side edge.
        d.sweep({700, 300}, 2);
        d.sweep({700, 1}, 2);
        EXPECT_TRUE(d.snapper.snapPreview().note().isEmpty());
        d.release();
        d.runDrop();
        EXPECT_EQ(d.frame(w), Rect(0, 25, 1440, 875));
    }
}

// A drag that must not snap: scripted before the press, or done during the drag. In every case the
// drag is not followed (or stops being followed), no preview stays, and the release places nothing.
TEST(SnapByDrag, DragsThatAreNotFollowed)
{
    struct Case {
        const char* name;
        Point grab;
        std::function<void(DragDesk&, const AXUIElement&)> before;
        std::function<void(DragDesk&)> during;
        // Whether a preview may have shown before the drag was given up.
        bool previewedFirst = false;
        // Whether the window's position can be set through accessibility.
        bool movable = true;
    };
    const auto tilingOn15 = [](DragDesk& d, const AXUIElement&) {
        d.sim->simPermissions().setOperatingSystemVersion({15, 0, 0});
    };
    const std::vector<Case> cases = {
        {"system edge tiling on (keys absent)", {600, 210}, tilingOn15, {}},
        {"press 81 points below the top", {600, 281}, {}, {}},
        {"dialog",
         {600, 210},
         [](DragDesk& d, const AXUIElement& w) {
             d.sim->simAccessibility().setAttribute(w, QStringLiteral("AXSubrole"), QStringLiteral("AXDialog"));
         },
         {}},
        {"fixed position", {600, 210}, {}, {}, false, false},
        {"full screen",
         {600, 210},
         [](DragDesk& d, const AXUIElement& w) {
             d.sim->simAccessibility().setAttribute(w, QStringLiteral("AXFullScreen"), true);
         },
         {}},
        {"an edge drag resizes", {301, 240}, {}, {}},
        {"Escape",
         {600, 210},
         {},
         [](DragDesk& d) {
             d.sim->events().press(escapeKey);
             d.sim->events().release(escapeKey);
             d.settle();
         },
         true},
        {"Option with the accelerator on",
         {600, 210},
         [](DragDesk& d, const AXUIElement&) {
             d.sim->simPermissions().setOperatingSystemVersion({15, 0, 0});
             for (const QString& key : {SystemTiling::edgeDragKey(), SystemTiling::topEdgeDragKey()})
                 d.sim->simPreferences().setStored(SystemTiling::domain(), key, Json(false));
         },
         [](DragDesk& d) {
             d.sim->events().press(optionKey);
             d.settle();
         },
         true},
        {"a display added",
         {600, 210},
         {},
         [](DragDesk& d) {
             d.setScreens({{1440, 900}, {1280, 800}});
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DragDesk d;
        auto app = d.launch(QStringLiteral("Editor"));
        SimAccessibility::WindowOptions options;
        options.movable = c.movable;
        const auto w = d.addWindow(*app, floating, QStringLiteral("Window"), options);
        if (c.before) c.before(d, w);
        d.pointAt(c.grab);
        d.press();
        d.sweep({3, 420}, 4);
        if (c.during) {
            EXPECT_TRUE(d.previewWindow());
            c.during(d);
            d.sweep({2, 430}, 2);
        }
        EXPECT_FALSE(d.snapper.dragState());
        EXPECT_FALSE(d.previewWindow());
        EXPECT_EQ(d.ticks(), c.previewedFirst ? 1 : 0);
        const Rect dropped = d.frame(w);
        d.release();
        d.runDrop();
        EXPECT_EQ(d.frame(w), dropped);
        EXPECT_NE(d.frame(w), leftHalfArea);
        EXPECT_TRUE(d.snapper.history().empty());
    }
}

TEST(SnapByDrag, IgnoringTheSystemTilingFollowsTheDragAnyway)
{
    DragDesk d;
    d.sim->simPermissions().setOperatingSystemVersion({15, 0, 0});
    d.snapper.ignoresNativeTiling = true;
    auto app = d.launch(QStringLiteral("Editor"));
    const auto w = d.addWindow(*app, floating);
    d.dragWindow({600, 210}, {2, 400});
    EXPECT_EQ(d.frame(w), leftHalfArea);
}

// A quick hand: the first drag event already carries the window down by more than the press was
// below its top edge, so the press's point lies above the window's frame by the time the first
// event reaches the snapper. The drag is still the window's: a snapped window unsnaps and the
// drop snaps it.
TEST(SnapByDrag, AFirstMoveThatCarriesTheWindowPastThePressStillTracksTheDrag)
{
    DragDesk d;
    auto app = d.launch(QStringLiteral("Editor"));
    const auto w = d.addWindow(*app, floating);
    // Snapped to the right half by a first drag.
    d.dragWindow({600, 210}, {1437, 400});
    ASSERT_EQ(d.frame(w), rightHalfArea);

    // Held 6 points below the top; the first event moves 10 down and 8 to the left.
    d.pointAt({1080, 31});
    d.press();
    d.dragTo({1072, 41});
    ASSERT_TRUE(d.snapper.dragState());
    d.dragTo({1000, 300});
    EXPECT_EQ(d.frame(w).size, floating.size) << "unsnapped to its former size";
    d.sweep({2, 400});
    d.release();
    d.runDrop();
    EXPECT_EQ(d.frame(w), leftHalfArea);
}

// A busy machine: the window manager has carried the window along with later moves by the time
// the first drag event (or even the press) reaches the snapper, further than that event's point.
// The window the press named is still the one dragged, its title bar as the press found it.
TEST(SnapByDrag, AWindowCarriedFurtherThanTheFirstDragEventIsStillTheOneDragged)
{
    struct Case {
        const char* name;
        bool snapped;
        Point grab;
        // Where the pointer has gone, the window with it, before the snapper sees the first move.
        std::vector<Point> carried;
        // Whether the snapper saw the press before those moves.
        bool pressSeen = true;
    };
    const std::vector<Case> cases = {
        // Held 6 points below the top of the right half; the window is 79 points further down
        // than the first event's point, which is above its frame.
        {"past the first event's point", true, {1080, 31}, {{1072, 41}, {1000, 120}}},
        // Held 10 points below its top; risen 75 points, the press's point is 85 points below it.
        {"up by more than a title bar's depth", false, {600, 210}, {{600, 190}, {600, 135}}},
        // Risen 90 points before the press is handled: the window's top is then 100 points above
        // the press's point, and 10 above the pointer.
        {"up past the press's reach before the press is handled", false, {600, 210}, {{600, 190}, {600, 120}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DragDesk d;
        auto app = d.launch(QStringLiteral("Editor"));
        const auto w = d.addWindow(*app, floating);
        if (c.snapped) {
            d.dragWindow({600, 210}, {1437, 400});
            ASSERT_EQ(d.frame(w), rightHalfArea);
        }
        d.pointAt(c.grab);
        if (c.pressSeen)
            d.press();
        else
            d.mouse.leftDown();
        d.justPressed = false;
        // The window server moves the window with each event as it enters the stream; the
        // snapper's monitors see them only afterwards.
        for (const Point& p : c.carried) {
            d.sim->clock().advance(0.04);
            d.mouse.moveTo(p);
        }
        d.settle();
        ASSERT_TRUE(d.snapper.dragState());
        d.dragTo({700, 300});
        if (c.snapped) {
            EXPECT_EQ(d.frame(w).size, floating.size) << "unsnapped to its former size";
        }
        d.sweep({2, 400});
        d.release();
        d.runDrop();
        EXPECT_EQ(d.frame(w), leftHalfArea);
    }
}

// A quick drag on a busy machine: the window manager has carried a snapped window to the end of
// the drag, and the button is up again, before the snapper sees the first drag event. The events
// bear nearly the same time, so no probe after the first one looks at the window, which no longer
// moves anyway. It has moved all the same, and takes its former size.
TEST(SnapByDrag, AQuickDragOverBeforeTheSnapperSeesItStillUnsnapsTheWindow)
{
    DragDesk d;
    auto app = d.launch(QStringLiteral("Editor"));
    const auto w = d.addWindow(*app, floating);
    d.dragWindow({600, 210}, {2, 400});
    ASSERT_EQ(d.frame(w), leftHalfArea);

    d.pointAt({180, 35});
    d.press();
    for (const Point p : {Point{182, 36}, Point{400, 200}, Point{640, 300}}) d.mouse.moveTo(p);
    d.mouse.leftUp();
    d.settle();
    d.runDrop();
    EXPECT_EQ(d.frame(w).size, floating.size);
    EXPECT_FALSE(d.record(*app, w));
}

// A busy window manager that had not begun to move a snapped window when the release was handled
// works through the drag's steps afterwards: the window takes its former size once it has moved.
TEST(SnapByDrag, ASnappedWindowTheWindowManagerMovesOnlyAfterTheReleaseUnsnaps)
{
    DragDesk d;
    auto app = d.launch(QStringLiteral("Editor"));
    const auto w = d.addWindow(*app, floating);
    d.dragWindow({600, 210}, {2, 400});
    ASSERT_EQ(d.frame(w), leftHalfArea);

    // The monitors see the hand's drag while the window stays where it was.
    d.snapper.handleMouse(DragDesk::event(EventType::leftMouseDown, {180, 35}, 10));
    d.snapper.handleMouse(DragDesk::event(EventType::leftMouseDragged, {182, 36}, 10.04));
    d.snapper.handleMouse(DragDesk::event(EventType::leftMouseDragged, {640, 300}, 10.08));
    d.snapper.handleMouse(DragDesk::event(EventType::leftMouseUp, {640, 300}, 10.09));
    d.runDrop(0.1);
    EXPECT_EQ(d.frame(w), leftHalfArea);
    d.sim->simPointer().moveTo({640, 300});
    d.sim->simWindows().setBounds(d.number(w), leftHalfArea.offsetBy(460, 265));
    d.runDrop(0.6);
    EXPECT_EQ(d.frame(w).size, floating.size);
    EXPECT_NEAR((640 - d.frame(w).minX()) / d.frame(w).width(), 180.0 / 720, 1.0 / 600);
    EXPECT_FALSE(d.record(*app, w));
}

// A press whose event names no window is checked against the accessibility frame at the drag
// events instead: the first one under which a window lies.
TEST(SnapByDrag, APressThatNamesNoWindowIsCheckedAtTheDragEvents)
{
    {
        SCOPED_TRACE("81 points below the top");
        DragDesk d;
        auto app = d.launch(QStringLiteral("Editor"));
        d.addWindow(*app, floating);
        d.pointAt({590, 281});
        d.snapper.handleMouse(DragDesk::event(EventType::leftMouseDown, {600, 281}, 0.96));
        ASSERT_TRUE(d.snapper.dragState());
        d.snapper.handleMouse(DragDesk::event(EventType::leftMouseDragged, {590, 281}, 1));
        EXPECT_FALSE(d.snapper.dragState());
    }
    {
        // A window manager that has not yet caught up with the pointer: the press, read a little
        // after it happened, and the first drag event find no window; the window comes under the
        // pointer with the next ones.
        SCOPED_TRACE("no window under the first points");
        DragDesk d;
        auto app = d.launch(QStringLiteral("Editor"));
        const auto w = d.addWindow(*app, floating);
        d.sim->simPointer().moveTo({100, 100});
        d.snapper.handleMouse(DragDesk::event(EventType::leftMouseDown, {100, 100}, 0.96));
        d.snapper.handleMouse(DragDesk::event(EventType::leftMouseDragged, {100, 100}, 1));
        ASSERT_TRUE(d.snapper.dragState());
        d.sim->simWindows().setBounds(d.number(w), Rect(-190, 90, 600, 400));
        d.sim->simPointer().moveTo({100, 101});
        d.snapper.handleMouse(DragDesk::event(EventType::leftMouseDragged, {100, 101}, 1.04));
        d.sim->simWindows().setBounds(d.number(w), Rect(-288, 390, 600, 400));
        d.sim->simPointer().moveTo({2, 400});
        d.snapper.handleMouse(DragDesk::event(EventType::leftMouseDragged, {2, 400}, 1.08));
        EXPECT_EQ(d.snapper.previewFrameShown(), leftHalfArea);
    }
}

// No release reaches any monitor (a tap of another program keeps it): the watchdog ends the drag
// once two of its ticks in a row find the button up, on the fake clock.
TEST(SnapByDrag, AReleaseNoMonitorSeesEndsTheDragAtTheSecondWatchdogTick)
{
    DragDesk d;
    auto app = d.launch(QStringLiteral("Editor"));
    d.addWindow(*app, floating);
    SerialQueue tapQueue{QStringLiteral("Tovrane.Test.Swallow")};
    auto tap = d.sim->events().createTap(EventTapLocation::session, EventTapPlacement::headInsert, EventTapOptions::defaultTap,
                                         eventMaskBit(EventType::leftMouseUp),
                                         [](EventTapProxy, EventType, Event&) -> std::optional<Event> { return std::nullopt; });
    ASSERT_TRUE(tap);
    tap->addToLoop(tapQueue);
    d.pointAt({600, 210});
    d.press();
    d.sweep({3, 420}, 8);  // longer than one watchdog period: the held button keeps the count at 0
    ASSERT_TRUE(d.previewWindow());
    d.release();
    ASSERT_TRUE(d.snapper.dragState());  // the release never arrived

    // One tick falls in every watchdog period: after one period only one has seen the button up.
    d.sim->clock().advance(WindowSnapper::watchdogInterval);
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.snapper.dragState());
    d.sim->clock().advance(WindowSnapper::watchdogInterval);
    QCoreApplication::processEvents();
    EXPECT_FALSE(d.snapper.dragState());
    EXPECT_FALSE(d.previewWindow());
    tap->removeFromLoop();
}

TEST(SnapByDrag, SharedEdgesArmOnlyAfterTheDwellAndNeverForAPassingPointer)
{
    DragDesk d;
    d.setScreens({{1440, 900}, {1440, 900}});
    auto app = d.launch(QStringLiteral("Editor"));
    const auto w = d.addWindow(*app, floating);

    // Through the shared edge at speed (one event lands in its band): nothing armed, the window
    // ends on the other screen unsnapped.
    d.pointAt({600, 210});
    d.press();
    d.sweep({1436, 400}, 4);
    d.dragTo({2100, 400});
    EXPECT_FALSE(d.previewWindow());
    d.release();
    d.runDrop();
    EXPECT_EQ(d.ticks(), 0);
    EXPECT_EQ(d.frame(w), Rect(1800, 390, 600, 400));
    EXPECT_TRUE(d.snapper.history().empty());

    // Back across onto the first screen's shared edge, then resting: no event arrives, the
    // deadline job arms it — 0.25 s after the crossing, though the dwell needs only 0.18 s.
    d.pointAt({2100, 400});
    d.press();
    d.sweep({1500, 400}, 4);
    d.dragTo({1436, 400});
    EXPECT_FALSE(d.previewWindow());
    d.sim->clock().advance(0.19);
    QCoreApplication::processEvents();
    EXPECT_FALSE(d.previewWindow());
    d.sim->clock().advance(0.07);
    QCoreApplication::processEvents();
    ASSERT_TRUE(d.previewWindow());
    EXPECT_EQ(d.previewWindow()->bounds, DragDesk::inset(rightHalfArea));
    EXPECT_EQ(d.ticks(), 1);
    d.release();
    d.runDrop();
    EXPECT_EQ(d.frame(w), rightHalfArea);

    // Resting on the shared edge without crossing: armed after the 0.18 s dwell.
    const auto second = d.addWindow(*app, Rect(1700, 300, 500, 300));
    d.pointAt({1900, 310});
    d.press();
    d.sweep({1443, 500}, 4);
    EXPECT_FALSE(d.previewWindow());
    d.sim->clock().advance(0.17);
    QCoreApplication::processEvents();
    EXPECT_FALSE(d.previewWindow());
    d.sim->clock().advance(0.02);
    QCoreApplication::processEvents();
    ASSERT_TRUE(d.previewWindow());
    EXPECT_EQ(d.previewWindow()->bounds, DragDesk::inset(Rect(1440, 0, 720, 900)));
    d.release();
    d.runDrop();
    EXPECT_EQ(d.frame(second), Rect(1440, 0, 720, 900));
}

TEST(SnapByDrag, TheDropWaitsForTheWindowToSettleAndGivesUpOnOneThatDoesNot)
{
    struct Case {
        const char* name;
        double settle;
        bool placed;
    };
    for (const Case& c :
         {Case{"still at once", 0, true}, Case{"settles within 0.1 s", 0.1, true}, Case{"moves on for 0.3 s", 0.3, false}}) {
        SCOPED_TRACE(c.name);
        DragDesk d;
        d.sim->events().setDropSettle(seconds(c.settle));
        auto app = d.launch(QStringLiteral("Editor"));
        const auto w = d.addWindow(*app, floating);
        d.pointAt({600, 210});
        d.press();
        d.sweep({2, 400});
        const Rect dropped = d.frame(w);
        d.release();
        d.runDrop(0.6);
        if (c.placed) {
            EXPECT_EQ(d.frame(w), leftHalfArea);
            EXPECT_EQ(d.snapper.history().size(), 1u);
        } else {
            // Left where the window manager let it come to rest; nothing recorded.
            EXPECT_EQ(d.frame(w).size, floating.size);
            EXPECT_GT(d.frame(w).minX(), dropped.minX() + 30);
            EXPECT_TRUE(d.snapper.history().empty());
        }
    }
}

// A window manager that ends its own move of the window only when it handles the release holds the
// pointer until then; a frame put before that would be undone where its move ends.
TEST(SnapByDrag, TheDropWaitsForAWindowManagerThatStillHoldsThePointer)
{
    struct Case {
        const char* name;
        double held;
        bool placed;
    };
    for (const Case& c : {Case{"lets go after 0.6 s", 0.6, true}, Case{"holds it for 3 s", 3, false}}) {
        SCOPED_TRACE(c.name);
        DragDesk d;
        auto app = d.launch(QStringLiteral("Editor"));
        const auto w = d.addWindow(*app, floating);
        d.pointAt({600, 210});
        d.press();
        d.sweep({2, 400});
        d.sim->events().setPointerHeldElsewhere(true);
        d.release();
        d.runDrop(c.held);
        EXPECT_NE(d.frame(w), leftHalfArea);
        EXPECT_TRUE(d.snapper.history().empty());
        d.sim->events().setPointerHeldElsewhere(false);
        d.runDrop(0.6);
        EXPECT_EQ(d.frame(w) == leftHalfArea, c.placed);
        EXPECT_EQ(d.snapper.history().size(), c.placed ? 1u : 0u);
    }
}

// After a drag of a snapped window into the middle, a window manager that still holds the pointer
// has not ended its own move: it may put the snapped size back, or move the window at all, only when
// it lets go, however long after the release that is (on a busy machine, more than the half second
// the unsnapped size is looked after).
TEST(SnapByDrag, AnUnsnappedSizeWaitsForAWindowManagerThatStillHoldsThePointer)
{
    {
        SCOPED_TRACE("unsnapped during the drag, the snapped size put back when it lets go");
        DragDesk d;
        auto app = d.launch(QStringLiteral("Editor"));
        const auto w = d.addWindow(*app, floating);
        d.dragWindow({600, 210}, {2, 400});
        ASSERT_EQ(d.frame(w), leftHalfArea);
        d.pointAt({180, 35});
        d.press();
        d.dragTo({182, 36});
        d.dragTo({260, 120});
        ASSERT_EQ(d.frame(w).size, floating.size);
        d.sim->events().setPointerHeldElsewhere(true);
        d.dragTo({400, 300});
        d.release();
        d.runDrop(1);
        d.sim->simWindows().setBounds(d.number(w), Rect(d.frame(w).origin, leftHalfArea.size));
        d.sim->events().setPointerHeldElsewhere(false);
        d.runDrop(0.6);
        EXPECT_EQ(d.frame(w).size, floating.size);
        EXPECT_FALSE(d.record(*app, w));
    }
    {
        SCOPED_TRACE("moved only when it lets go");
        DragDesk d;
        auto app = d.launch(QStringLiteral("Editor"));
        const auto w = d.addWindow(*app, floating);
        d.dragWindow({600, 210}, {2, 400});
        ASSERT_EQ(d.frame(w), leftHalfArea);
        d.snapper.handleMouse(DragDesk::event(EventType::leftMouseDown, {180, 35}, 10));
        d.snapper.handleMouse(DragDesk::event(EventType::leftMouseDragged, {182, 36}, 10.04));
        d.snapper.handleMouse(DragDesk::event(EventType::leftMouseDragged, {640, 300}, 10.08));
        d.sim->events().setPointerHeldElsewhere(true);
        d.snapper.handleMouse(DragDesk::event(EventType::leftMouseUp, {640, 300}, 10.09));
        d.runDrop(1);
        EXPECT_EQ(d.frame(w), leftHalfArea);
        d.sim->simPointer().moveTo({640, 300});
        d.sim->simWindows().setBounds(d.number(w), leftHalfArea.offsetBy(460, 265));
        d.sim->events().setPointerHeldElsewhere(false);
        d.runDrop(0.6);
        EXPECT_EQ(d.frame(w).size, floating.size);
        EXPECT_FALSE(d.record(*app, w));
    }
}

TEST(SnapByDrag, NoDropOutsideTheArmedBandOrForAVanishedWindow)
{
    {
        SCOPED_TRACE("released just outside the band");
        DragDesk d;
        auto app = d.launch(QStringLiteral("Editor"));
        const auto w = d.addWindow(*app, floating);
        d.pointAt({600, 210});
        d.press();
        d.sweep({2, 400});
        ASSERT_TRUE(d.previewWindow());
        d.sim->simPointer().moveTo({7, 400});  // the release comes before the last move's event
        d.release();
        d.runDrop();
        EXPECT_EQ(d.frame(w), Rect(-298, 390, 600, 400));
        EXPECT_TRUE(d.snapper.history().empty());
    }
    {
        SCOPED_TRACE("window gone before the drop");
        DragDesk d;
        auto app = d.launch(QStringLiteral("Editor"));
        const auto w = d.addWindow(*app, floating);
        d.pointAt({600, 210});
        d.press();
        d.sweep({2, 400});
        d.release();
        d.sim->simAccessibility().removeElement(w);
        d.runDrop();
        EXPECT_TRUE(d.snapper.history().empty());
        EXPECT_TRUE(d.sim->simWindows().windows(app->pid()).empty());
    }
}

TEST(SnapByDrag, AccessibilityIsAskedAtMostEveryProbeIntervalAndNeverOnceTheWindowMoves)
{
    DragDesk d;
    auto app = d.launch(QStringLiteral("Editor"));
    const auto w = d.addWindow(*app, floating);
    const auto positionReads = [&] {
        int n = 0;
        for (const auto& r : d.sim->simAccessibility().requests(app->pid()))
            n += r.kind == SimAccessibility::Request::Kind::read && r.attribute == QStringLiteral("AXPosition");
        return n;
    };

    // A press below the title bar (but within reach of it): the window does not move, so it is
    // probed, at most once per 0.03 s of event time.
    d.pointAt({600, 250});
    d.press();
    d.dragTo({601, 250});  // resolves the window
    d.sim->simAccessibility().clearRequests(app->pid());
    for (int i = 0; i < 30; ++i) d.dragTo({602.0 + i % 2, 250}, 0.01);
    EXPECT_GE(positionReads(), 7);
    EXPECT_LE(positionReads(), 11);
    ASSERT_TRUE(d.snapper.dragState());
    EXPECT_FALSE(d.snapper.dragState()->moving);
    d.release();

    // On the title bar: once the probe has seen the window move, 200 drag events ask nothing.
    d.pointAt({600, 210});
    d.press();
    d.dragTo({610, 215});
    d.dragTo({620, 220});
    ASSERT_TRUE(d.snapper.dragState() && d.snapper.dragState()->moving);
    d.sim->simAccessibility().clearRequests(app->pid());
    for (int i = 0; i < 200; ++i) d.dragTo({620.0 - i * 618.0 / 199, 220.0 + (i % 7)}, 0.008);
    EXPECT_TRUE(d.sim->simAccessibility().requests(app->pid()).empty());
    EXPECT_TRUE(d.previewWindow());
    d.release();
    d.runDrop();
    EXPECT_EQ(d.frame(w), leftHalfArea);
}

// A window manager that moves the window itself may give it back the size it had when its move
// began (openbox does at every step): the window unsnapped during the drag takes its former size
// once the release has come, when it was not dropped on a target.
TEST(SnapByDrag, AnUnsnappedWindowKeepsItsFormerSizeWhenTheWindowManagerPutsTheOldOneBack)
{
    DragDesk d;
    auto app = d.launch(QStringLiteral("Editor"));
    const auto w = d.addWindow(*app, floating);
    d.dragWindow({600, 210}, {2, 400});
    ASSERT_EQ(d.frame(w), leftHalfArea);

    d.pointAt({180, 35});
    d.press();
    d.dragTo({182, 36});
    d.dragTo({260, 120});
    ASSERT_EQ(d.frame(w).size, floating.size);
    // The window manager's next step of its own move restores the size it started with.
    const Rect now = d.frame(w);
    d.sim->simWindows().setBounds(d.number(w), Rect(now.origin, leftHalfArea.size));
    d.dragTo({400, 300});
    d.release();
    d.runDrop(0.05);
    ASSERT_EQ(d.frame(w).size, floating.size);
    // The pointer keeps its place along the title bar of the frame it held: 150 of 720 points.
    EXPECT_NEAR((400 - d.frame(w).minX()) / d.frame(w).width(), 150.0 / 720, 1.0 / 600);
    // A window manager still working through its last steps puts the old size back once more.
    d.sim->simWindows().setBounds(d.number(w), Rect(d.frame(w).origin, leftHalfArea.size));
    d.runDrop(0.6);
    EXPECT_EQ(d.frame(w).size, floating.size);
    EXPECT_TRUE(d.snapper.history().empty());
    // Once the size has held, a later change is the user's or the application's own.
    d.sim->simWindows().setBounds(d.number(w), Rect(d.frame(w).origin, leftHalfArea.size));
    d.runDrop(0.6);
    EXPECT_EQ(d.frame(w).size, leftHalfArea.size);
}
