#pragma once

#include "Base/ObserverList.h"
#include "Platform/EventFlags.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWindow>

#include <cstdint>
#include <optional>

class Event;

class Displays;
class SimEventSystem;

// The program's own Qt windows as the simulated stream's receiver: every event that the stream
// delivers to the program's own process reaches its windows on the main thread, in the order
// routed, through Qt's window-system entry points (so focus, shortcuts, popups, grabs, double
// clicks, enter and leave apply as for real input). Keys and modifier changes go to the focus
// window (⌘ as Control, ⌥ as Alt, ⌃ as Meta, text from a US layout); mouse events to the program's
// window under the location; wheel events as angle deltas (lines × 120), with a pixel delta for
// continuous ones. Events for a window that is gone are dropped.
class SimOwnWindowInput {
public:
    SimOwnWindowInput(SimEventSystem& events, const Displays& displays, int ownPid);
    ~SimOwnWindowInput();
    SimOwnWindowInput(const SimOwnWindowInput&) = delete;
    SimOwnWindowInput& operator=(const SimOwnWindowInput&) = delete;

    // The Qt key and the text of a US layout for a Mac key code with the Mac flags; absent for a
    // key without a Qt key.
    struct QtKey {
        int key = 0;
        QString text;
    };
    static std::optional<QtKey> qtKey(std::uint16_t macKeyCode, EventFlags flags);

    // Delivers one event to the program's windows (main thread).
    void deliver(const Event& event);

private:
    const Displays& m_displays;
    Subscription m_deliveries;
    std::uint64_t m_lastPress = 0;
    int m_heldButtons = 0;
    // The window the pointer is in, as the window system tells it with enter and leave events; none
    // once that window has left the screen.
    QPointer<QWindow> m_pointerWindow;
    QMetaObject::Connection m_pointerWindowHidden;
    Lifetime m_lifetime;
};
