#pragma once

#include "Base/ObserverList.h"
#include "Platform/WindowServer.h"

#include <QPointer>
#include <QWindow>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <mutex>

class Displays;
class SimDesktop;

// The simulated window server: every application's windows in one front-to-back order, levels
// first. Other applications' windows are scripted (usually through SimAccessibility, which gives
// them their accessibility elements); the program's own Qt windows are listed as they are shown,
// under numbers of their own. Activating an application brings its windows to the front; ending it
// removes them.
class SimWindowServer final : public WindowServer {
public:
    SimWindowServer(SimDesktop& desktop, const Displays& displays);
    ~SimWindowServer() override;

    struct Window {
        std::uint32_t number = 0;
        int pid = 0;
        int layer = 0;
        Rect bounds;
        double alpha = 1;
        std::optional<QString> title;
        bool minimized = false;
        // What a drag on its edges may make of it.
        std::optional<Size> minSize, maxSize;
        bool resizable = true;
    };

    // A new window of that application, in front of the others of its level.
    std::uint32_t addWindow(int pid, Rect bounds, std::optional<QString> title = std::nullopt, int layer = 0, double alpha = 1);
    void removeWindow(std::uint32_t number);
    std::optional<Window> window(std::uint32_t number) const;
    // Moves or resizes a scripted window; false for an unknown one. The move observers hear of it.
    bool setBounds(std::uint32_t number, Rect bounds);
    bool moveBy(std::uint32_t number, double dx, double dy);
    // Called on the thread that moved a scripted window, after the move, with its old and new bounds.
    using MoveObserver = std::function<void(std::uint32_t number, Rect from, Rect to)>;
    [[nodiscard]] Subscription addMoveObserver(MoveObserver observer) { return m_moveObservers.add(std::move(observer)); }
    void setTitle(std::uint32_t number, std::optional<QString> title);
    // The least and greatest size a drag on the window's edges gives it; not resizable: its edges
    // do not drag.
    void setSizeLimits(std::uint32_t number, std::optional<Size> minSize, std::optional<Size> maxSize, bool resizable);
    // A minimised window stays the application's but leaves the screen.
    void setMinimized(std::uint32_t number, bool minimized);
    void orderFront(std::uint32_t number);
    // The application's scripted windows, front to back, minimised ones included.
    std::vector<std::uint32_t> windows(int pid) const;
    // The program's own window under that number (main thread).
    QWindow* ownWindow(std::uint32_t number) const;
    // Whether a click into the window brings its application to the front: not for the program's
    // own windows that take no keyboard focus (non-activating panels).
    bool activatesOnClick(std::uint32_t number) const;
    // The program, while one of its windows holds the keyboard without having brought it to the
    // front (a panel made key while another application stays in front): keys go to that window
    // until it leaves the screen or an application is activated.
    std::optional<int> keyPanelOwner() const;

    // Show desktop: every other application's ordinary windows leave the screen, until it is asked
    // again or an application is activated. The program's own windows stay.
    void toggleShowDesktop();
    bool desktopShown() const;

    // The live cursor scale and the calls that read and set it for a connection. A wrong connection
    // number answers illegalArgument; the script can make either call fail with a code of its own.
    static constexpr std::int32_t mainConnection = 0x1D03;
    static constexpr std::int32_t illegalArgument = 1001;
    double cursorScale() const;
    // Where the live scale starts, asked on its first use (the stored preference).
    void setInitialCursorScale(std::function<double()> initial);
    std::int32_t getCursorScale(std::int32_t connection, float* scale) const;
    std::int32_t setCursorScale(std::int32_t connection, float scale);
    void setCursorScaleFailures(std::int32_t getCode, std::int32_t setCode);
    int cursorScaleSets() const;

    std::vector<WindowInfo> onScreenWindows() const override;
    std::optional<WindowInfo> windowAt(Point point) const override;
    std::optional<std::int64_t> windowNumber(const QWindow& window) const override;
    std::vector<std::uint32_t> ownWindowNumbers() const override;

private:
    struct Own {
        QPointer<QWindow> window;
        std::uint32_t number = 0;
        WindowInfo info;
        // Clicks pass through it to the windows below.
        bool ignoresMouse = false;
        // Takes no keyboard focus: a click into it leaves the front application in front.
        bool nonActivating = false;
    };
    // Brings the list of own windows up to date with Qt's (on the main thread only).
    void syncOwnWindows() const;
    // A window of the program was shown or made active (main thread): the list follows at once,
    // so that input routed off the main thread finds it; an active window comes to the front.
    void ownWindowChanged(const QWindow& window, bool activated);
    // The program's key window left the screen (main thread).
    void keyWindowHidden();
    WindowInfo info(const Window& w) const;
    void bringToFront(int pid);
    void removeApplication(int pid);

    SimDesktop& m_desktop;
    const Displays& m_displays;
    ObserverList<std::uint32_t, Rect, Rect> m_moveObservers;
    mutable std::recursive_mutex m_mutex;
    std::map<std::uint32_t, Window> m_windows;
    mutable std::map<const QWindow*, Own> m_own;
    // Window numbers, front first (scripted and own windows alike).
    mutable std::vector<std::uint32_t> m_order;
    mutable std::uint32_t m_nextNumber = 100;
    // The own window made key while another application was in front, if any.
    std::optional<std::uint32_t> m_keyPanel;
    std::set<std::uint32_t> m_shownDesktopHides;  // windows that show desktop took off the screen
    bool m_desktopShown = false;
    mutable std::optional<double> m_cursorScale;
    std::function<double()> m_initialCursorScale;
    std::int32_t m_getCursorFailure = 0;
    std::int32_t m_setCursorFailure = 0;
    int m_cursorScaleSets = 0;
    // Watches the program's windows being shown and activated; installed on first use on the main thread.
    mutable std::unique_ptr<QObject> m_ownWindowWatcher;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    Subscription m_desktopObserver;  // last: ends first
};
