#pragma once

#include "Base/Scheduler.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <optional>

// The clipboard history's window: a frameless panel that floats above normal windows at the level
// of pop-up menus, stays out of the task bar, stays on screen while the program is not active and
// is never deleted when closed or hidden. It takes the keyboard only while `allowKey` is true (then
// neither a click nor showing it gives it the focus) and never counts as the program's main
// window. Dragging its background moves it; dragging near an edge resizes it, within 320 × 240 and
// 980 × 980. The self-test finds it by its class as the focus window. Main thread only.
class ClipboardPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int initialWidth = 400;
    static constexpr int initialHeight = 460;
    static constexpr QSize minimumPanelSize{320, 240};
    static constexpr QSize maximumPanelSize{980, 980};
    // How far from an edge a press resizes instead of moving.
    static constexpr int resizeMargin = 6;
    // How long the focus may be gone from every window of the program, while the panel shows,
    // before the panel resigns the keyboard (seconds).
    static constexpr double focusLossGrace = 0.5;

    ClipboardPanel();
    ~ClipboardPanel() override;

    // Run after the panel has become the focus window, and after it has stopped being it.
    std::function<void()> onBecomeKey;
    std::function<void()> onResignKey;
    // Run after each change of the panel's size, whoever made it (Qt reports no end of a resize
    // by the user; the owner waits for the changes to stop).
    std::function<void()> onResize;

    bool allowKey() const { return m_allowKey; }
    void setAllowKey(bool allow);
    // The key-window and main-window permissions.
    bool canBecomeKey() const { return m_allowKey; }
    bool canBecomeMain() const { return false; }
    // Whether the panel is the focus window now.
    bool isKey() const { return m_isKey; }

    // Shows the panel in front and gives it the keyboard focus (only while `allowKey`).
    void makeKeyAndOrderFront();
    // Hides the panel, keeping it.
    void orderOut();

    // The widget that fills the panel; it never changes the panel's size.
    void setContentWidget(QWidget* content);
    QWidget* contentWidget() const { return m_content; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void applyFocusPolicy();
    void focusWindowChanged(QWindow* window);
    void setKey(bool key);
    // Whether a report of another focus window may be the window manager's own choice (see
    // m_windowManagerChoice).
    bool settlingFocus() const;
    // Whether `window` is a menu (or a submenu of one) opened from the panel.
    bool isPopupOfPanel(QWindow* window) const;

    bool m_allowKey = true;
    bool m_isKey = false;
    QPointer<QWidget> m_content;
    // The last other window that had the focus.
    QPointer<QWindow> m_previousFocus;
    // A click while the panel refuses the keyboard: the window that had it gets it back.
    bool m_refocusAfterClick = false;
    // Counts focus changes: a pending check of a focus loss acts only while it is the latest.
    int m_focusLossCheck = 0;
    // The panel asked for the keyboard while it was on a window of the program that had just been
    // hidden (the panel itself, closed and opened again at once): the window manager gives the focus
    // to a window of its own choice first, and the reports of that window and of the panel may
    // reach the program in either order. Set from that request (the scheduler's uptime) and again
    // from the panel's own report, for focusLossGrace.
    std::optional<Duration> m_windowManagerChoice;
    QMetaObject::Connection m_focusConnection;
};
