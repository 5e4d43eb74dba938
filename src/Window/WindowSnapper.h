#pragma once

#include "Base/Geometry.h"
#include "Base/ObserverList.h"
#include "Base/Scheduler.h"
#include "Keyboard/WindowShortcut.h"
#include "Platform/EventFlags.h"
#include "Platform/SystemTiling.h"
#include "Shared/Window/ScreenGeometry.h"
#include "Shared/Window/WindowElement.h"
#include "Window/DragSnapIntent.h"
#include "Window/SnapAssist.h"
#include "Window/SnapPreview.h"
#include "Window/WindowLayout.h"

#include <QUuid>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class Event;

class ConfigStore;
class SnappableWindow;

// The one object that moves windows into the snap positions: other applications' windows through
// accessibility and the program's own. It carries out the window shortcuts, fills the free half
// with the window chosen in snap assist, and remembers for every window it snapped the frame to give
// back on restore. Main thread only.
class WindowSnapper {
public:
    // A window as the restore records know it: its owner and its window-server number. Numbers are
    // reused once a window has gone, so a number alone could name a stranger's window.
    struct WindowKey {
        int pid = 0;
        std::uint32_t number = 0;
        auto operator<=>(const WindowKey&) const = default;
    };

    struct Record {
        std::optional<Rect> restoreFrame;
        std::optional<Rect> snappedFrame;
        std::optional<WindowLayout::Position> position;
        WallTime updated;
        bool operator==(const Record&) const = default;
    };

    // One drag of a window by its title bar, from the press to the release; a copy goes with a
    // pending drop.
    struct DragState {
        Point start;
        // The window the press named as under the pointer; none when it named none.
        std::optional<std::uint32_t> windowNumber;
        // The press was found on the named window's title bar (the window server knew the window).
        bool titleBarChecked = false;
        // The screens at the press; the drag is abandoned when they change.
        std::vector<ScreenGeometry::Screen> screens;
        DragSnapIntent intent;
        // The dragged window and its frame, found at the first drag event.
        std::optional<WindowElement> window;
        std::optional<Rect> startFrame;
        bool resolved = false;
        // No window was under the press's point or a drag event's when last looked for.
        bool lookedUpInVain = false;
        bool moving = false;
        // Event time of the last frame probe.
        double lastProbeTime = 0;
        // The system's Option-drag tiling was on at the press.
        bool optionAcceleratorEnabled = false;
        // The frame to remember as the window's pre-snap frame if this drag snaps it.
        std::optional<Rect> restoreFrame;
        // When the drop first found the pointer held by another program (the window manager).
        std::optional<double> pointerHeldSince;
        // Whether the looking after the release waits for the window manager to let go of the
        // pointer (it found it held when it would have ended).
        bool awaitingWindowManager = false;
        // The window manager's own action at the screen's edges, read when a preview first needs
        // it (the inner value absent when there is none).
        std::optional<std::optional<SystemTiling::EdgeAction>> edgeAction;
        // The window manager was asked to go on moving the window with its unsnapped frame.
        bool handedOnMove = false;
    };

    static constexpr std::size_t historyLimit = 300;
    // Drag tracking: how far below a window's top a press may be, how often the window's frame is
    // probed until it moves, the watchdog's period, and how long and how often a drop is tried.
    static constexpr double titleBarReach = 80;
    static constexpr double probeInterval = 0.03;
    static constexpr double watchdogInterval = 0.25;
    static constexpr double watchdogTolerance = 0.05;
    static constexpr double dropExpiry = 0.2;
    static constexpr double dropStep = 1.0 / 60;
    static constexpr int dropAttempts = 10;
    // How long a drop waits for a window manager that still holds the pointer after the release.
    static constexpr double pointerHeldLimit = 2.0;
    // How long after a release a move the window manager was asked to begin may still hold the
    // pointer before it is cancelled.
    static constexpr double handedOnMoveGrace = 0.3;
    // Keeping an unsnapped size against a window manager that puts the old one back: checks 1/60 s
    // apart, at most this many, ending once the size has held for this many checks in a row.
    static constexpr int unsnapKeepAttempts = 30;
    static constexpr int unsnapHoldChecks = 6;
    static constexpr double unsnapSizeTolerance = 2;
    static constexpr double recogniseTolerance = 16;
    static constexpr double recordTolerance = 2;

    // `scan` runs snap assist's second pass (its own queue when none is given).
    explicit WindowSnapper(ConfigStore& configStore, SnapAssist::Executor scan = {});
    ~WindowSnapper();
    WindowSnapper(const WindowSnapper&) = delete;
    WindowSnapper& operator=(const WindowSnapper&) = delete;

    // Brings snap assist (and the drag monitor, with drag snapping) in line with the configuration.
    void applyConfig();
    // Carries out one window shortcut on the focused window.
    void handle(const WindowShortcut& shortcut);
    // Snap assist, created on first access.
    SnapAssist& assist();
    bool assistLoaded() const { return m_assist != nullptr; }

    bool ignoresNativeTiling = false;
    // The frame of the snap preview of the drag under way (accessibility coordinates); absent
    // while none is shown.
    const std::optional<Rect>& currentPreviewFrame() const { return previewFrame; }

    // The restore records (for checks).
    const std::map<WindowKey, Record>& history() const { return m_history; }

    void cancelDrag();
    void stopDragTracking();

    // Drag snapping: the handler of every monitor (left mouse down, dragged and up, key down,
    // modifier flags changed).
    void handleMouse(const Event& event);
    void startDragTracking();
    // Whether a press at `point` may be on the title bar of the window with that number: absent
    // when the window server does not know the window, so that it can be checked later.
    static std::optional<bool> mightBeTitleBarDrag(std::uint32_t windowNumber, Point point);
    // Whether a press at `point` is within reach of the title bar of a window whose top edge is
    // at `top` now; the pointer's place now counts too (the window may have gone with it).
    static bool withinTitleBarReach(Point point, double top);
    void unsnapIfNeeded(WindowElement& window, const Rect& frame, Point cursor, DragState& state);
    void updateTarget(Point cursor, double time, DragState& state);
    // What the preview of `target` says of the window manager's own action at that edge; empty
    // when there is nothing to say.
    static QString edgeNote(const WindowLayout::DragTarget& target, DragState& state);
    void finishDrop(DragState state, WindowLayout::DragTarget target, QUuid generation, double expiresAt,
                    std::optional<Rect> previousFrame, int attempt);
    // The drag in progress and the frame the preview shows (for checks).
    const std::optional<DragState>& dragState() const { return drag; }
    const std::optional<Rect>& previewFrameShown() const { return previewFrame; }
    const SnapPreview& snapPreview() const { return preview; }

    // The window a shortcut acts on, with its owner's process id.
    struct Focused {
        std::unique_ptr<SnappableWindow> window;
        int pid = 0;
    };
    // The focused window of the front application; while the program is in front only for snap
    // assist's panel, that of the application `behind` it.
    static std::optional<Focused> focusedWindow(std::optional<int> behind = std::nullopt);
    static bool same(const Rect& a, const Rect& b, double tolerance);
    std::optional<WindowLayout::Position> position(const std::optional<WindowKey>& id, const Rect& frame, const Rect& area) const;
    void restore(SnappableWindow& window, const std::optional<WindowKey>& id, const Rect& area);
    void remember(const WindowKey& id, Record record);
    // Puts the window at `position` in `area`; `from` is its frame now (the restore frame, and the
    // size a window that cannot be resized keeps) and `fromArea` the area of the screen it is on.
    void place(SnappableWindow& window, const std::optional<WindowKey>& id, WindowLayout::Position position, const Rect& area,
               const Rect& from, const Rect& fromArea);
    // Snap assist's choice: the window takes the area it was offered for and comes forward.
    void fill(const WindowElement& window, const Rect& rect);

private:
    static std::optional<WindowKey> key(const SnappableWindow& window, int pid);
    void resetOnSystemChange();
    // The system's own tiling in the way: by edge drag, or by Option held with these flags.
    bool edgeTilingInTheWay() const;
    bool optionTilingInTheWay(EventFlags flags) const;
    bool dragSnappingOn() const;
    void mouseDown(const Event& event);
    void mouseDragged(const Event& event);
    void mouseUp(const Event& event);
    void hidePreview();
    void scheduleWatchdog();
    void watchdogTick();
    void deadlineRecheck(QUuid generation);
    // The checks a drop passes before each try; the window's frame now when it passes them all.
    std::optional<Rect> dropGuards(const DragState& state, QUuid generation, double expiresAt) const;
    void dropCheck(DragState state, WindowLayout::DragTarget target, QUuid generation, double expiresAt);
    // Whether the window manager still holds the pointer after the release (its own move of the
    // window is not over, and it puts the size it began with back until it is); notes when that was
    // first seen. Asking takes the pointer for a moment when nobody holds it, which would take a
    // press made in that moment: it is asked only where the looking after a release would end, and
    // again at each check while the window manager holds it (the asking then takes nothing).
    bool windowManagerStillMoving(DragState& state) const;
    // Whether the window manager has held the pointer for longer than pointerHeldLimit.
    bool windowManagerHeldTooLong(const DragState& state) const;
    void keepUnsnappedSize(DragState state, int attempt, int held = 0);
    void dropOnLateMove(DragState state, Point release, double time, int attempt);
    void scheduleDrop(DragState state, WindowLayout::DragTarget target);
    // The window has a record of a snap, and had the snapped size when the drag found it.
    bool snappedAtStart(const WindowElement& window, const DragState& state) const;
    static double uptime();

    ConfigStore& configStore;
    SnapPreview preview;
    std::unique_ptr<SnapAssist> m_assist;
    SnapAssist::Executor m_scan;
    std::map<WindowKey, Record> m_history;
    // Filled by drag snapping; empty until then.
    std::optional<Subscription> mouseDownMonitor;
    std::optional<Subscription> activeDragGlobalMonitor;
    std::optional<Subscription> activeDragLocalMonitor;
    std::optional<Scheduler::TimerId> dragWatchdog;
    int dragWatchdogReleaseTicks = 0;
    std::optional<DragState> drag;
    std::optional<Scheduler::TimerId> previewTask;
    QUuid dragGeneration;
    std::vector<Subscription> appObservers;
    std::vector<Subscription> workspaceObservers;
    std::optional<Rect> previewFrame;
    // Ends watchdog ticks already on their way to the main thread.
    std::uint64_t m_watchdogToken = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
