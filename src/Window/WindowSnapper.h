#pragma once

#include "Base/Geometry.h"
#include "Base/ObserverList.h"
#include "Base/Scheduler.h"
#include "Keyboard/WindowShortcut.h"
#include "Window/SnapAssist.h"
#include "Window/SnapPreview.h"
#include "Window/WindowLayout.h"

#include <QUuid>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class ConfigStore;
class SnappableWindow;
class WindowElement;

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

    // The drag in progress; dragging comes with the drag tracking.
    struct DragState {
        bool operator==(const DragState&) const = default;
    };

    static constexpr std::size_t historyLimit = 300;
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

    // The window a shortcut acts on, with its owner's process id.
    struct Focused {
        std::unique_ptr<SnappableWindow> window;
        int pid = 0;
    };
    static std::optional<Focused> focusedWindow();
    static bool same(const Rect& a, const Rect& b, double tolerance);
    std::optional<WindowLayout::Position> position(const std::optional<WindowKey>& id, const Rect& frame,
                                                   const Rect& area) const;
    void restore(SnappableWindow& window, const std::optional<WindowKey>& id, const Rect& area);
    void remember(const WindowKey& id, Record record);
    // Puts the window at `position` in `area`; `from` is its frame now (the restore frame, and the
    // size a window that cannot be resized keeps) and `fromArea` the area of the screen it is on.
    void place(SnappableWindow& window, const std::optional<WindowKey>& id, WindowLayout::Position position,
               const Rect& area, const Rect& from, const Rect& fromArea);
    // Snap assist's choice: the window takes the area it was offered for and comes forward.
    void fill(const WindowElement& window, const Rect& rect);

private:
    static std::optional<WindowKey> key(const SnappableWindow& window, int pid);
    void resetOnSystemChange();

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
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
