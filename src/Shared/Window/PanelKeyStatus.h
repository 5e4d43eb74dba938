#pragma once

#include "Base/Scheduler.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>

// Whether a floating panel is the key window, followed from Qt's reports of the focus window.
// X11 says the focus is gone from every window for a moment while another client holds the
// keyboard or while the window manager settles it, and a window manager may hand the focus of a
// window that went to one of its choice before it honours the panel's request: in those moments
// the panel keeps its key status for `grace`, and resigns only when the focus stays away.
//
// A panel states what it treats otherwise in one place, its `Exceptions`. Main thread only.
class PanelKeyStatus {
public:
    struct Exceptions {
        // A focus report the panel answers itself (true): the rules above never see it.
        std::function<bool(QWindow* window, bool ours)> answers;
        // A focus window other than the panel that still counts as the panel's when a grace ends.
        std::function<bool(const QWindow* window)> keepsKey;
    };

    PanelKeyStatus(QWidget& panel, double grace, Exceptions exceptions);
    ~PanelKeyStatus();
    PanelKeyStatus(const PanelKeyStatus&) = delete;
    PanelKeyStatus& operator=(const PanelKeyStatus&) = delete;

    // Run after the panel became key, and after it stopped being key.
    std::function<void()> onBecomeKey;
    std::function<void()> onResignKey;

    bool isKey() const { return m_isKey; }
    // The panel is about to ask for the keyboard. With the keyboard on a window of the program that
    // is hidden now, the window manager has yet to move it, to a window of its choice: a report of
    // another window for the grace that follows may be that choice.
    void askingForKey(bool focusOnHiddenWindow);
    // Key from here on, as the window system reports the focus only later: a check made in the same
    // turn sees the panel as key, and another window named before the panel's own report is the
    // window manager settling the focus.
    void claimKey();
    // Whether a report of another focus window may be the window manager's own choice.
    bool settlingFocus() const;
    // Forgets the window manager's expected choice (another window takes the keyboard on purpose).
    void forgetWindowManagerChoice() { m_windowManagerChoice.reset(); }
    void setKey(bool key);

private:
    void focusWindowChanged(QWindow* window);

    QWidget& m_panel;
    double m_grace;
    Exceptions m_exceptions;
    bool m_isKey = false;
    // Made key by the program, and the window system has not yet reported the focus on the panel.
    bool m_activationPending = false;
    // Counts focus changes: a pending check of a focus loss acts only while it is the latest.
    int m_focusLossCheck = 0;
    // The panel asked for the keyboard while it was on a window of the program that had just been
    // hidden (the panel itself closed and opened again at once, or another panel over it): the
    // reports of the window manager's choice and of the panel may reach the program in either
    // order. Set from that request (the scheduler's uptime) and again from the panel's own report.
    std::optional<Duration> m_windowManagerChoice;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QMetaObject::Connection m_focusConnection;
};
