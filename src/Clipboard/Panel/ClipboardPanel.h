#pragma once

#include "Base/Scheduler.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>

// The clipboard history's window: a frameless panel that floats above normal windows at the level
// of pop-up menus, stays out of the task bar, stays on screen while the program is not active and
// is never deleted when closed or hidden. It takes the keyboard only while `allowKey` is true (then
// neither a click nor showing it gives it the focus) and never counts as the program's main
// window. Dragging its background moves it; dragging near an edge resizes it, within 320 × 240 and
// 980 × 980. The self-test finds it by its class as the focus window. Main thread only.
class PanelKeyStatus;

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
    bool isKey() const;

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
    // What the panel's key status treats otherwise than PanelKeyStatus does: windows attached to
    // the panel, its menus, the keyboard refused while `allowKey` is false, and the focus handed
    // back after a click into the panel then.
    bool answersFocus(QWindow* window, bool ours);
    bool keepsKeyWith(const QWindow* window) const;
    // Whether `window` is a menu (or a submenu of one) opened from the panel.
    bool isPopupOfPanel(const QWindow* window) const;

    bool m_allowKey = true;
    QPointer<QWidget> m_content;
    // The last other window that had the focus.
    QPointer<QWindow> m_previousFocus;
    // A click while the panel refuses the keyboard: the window that had it gets it back.
    bool m_refocusAfterClick = false;
    std::unique_ptr<PanelKeyStatus> m_key;
};
