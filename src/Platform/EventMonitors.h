#pragma once

#include "Base/ObserverList.h"
#include "Platform/Event.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// Monitors of the user's mouse and keyboard events as the window system delivers them to
// applications: global monitors see the events aimed at other applications' windows, local ones the
// events aimed at the program's own. Every physical event reaches the union of the monitors once.
// A monitor only watches: it cannot change or keep back what it sees.
//
// Handlers run on the main thread with the event's type, pointer location (top-left coordinates of
// the primary display), time (`timestamp()`, nanoseconds on the host scheduler's up-time clock),
// key code, flags and, on a press, the window under the pointer (EventField::windowUnderPointer;
// absent when none). A subscription's handler never runs once the subscription is gone.
class EventMonitors {
public:
    // The installed host's, as Host::current().eventMonitors() is, for code that uses this facility only.
    static EventMonitors& current();

    // The event types a monitor may ask for (as eventMaskBit of each).
    static constexpr std::uint64_t supportedMask = eventMaskBit(EventType::leftMouseDown) | eventMaskBit(EventType::leftMouseUp)
                                                   | eventMaskBit(EventType::leftMouseDragged) | eventMaskBit(EventType::keyDown)
                                                   | eventMaskBit(EventType::flagsChanged);

    using Handler = std::function<void(const Event&)>;

    virtual ~EventMonitors();

    // Main thread.
    [[nodiscard]] Subscription addGlobalMonitor(std::uint64_t mask, Handler handler);
    [[nodiscard]] Subscription addLocalMonitor(std::uint64_t mask, Handler handler);

    // Whether the left button is held now (bit 0 of the pressed-buttons mask).
    virtual bool leftButtonPressed() const = 0;
    // The modifier flags held now.
    virtual EventFlags modifierFlags() const = 0;
    // Whether another program holds the pointer now (a window manager still ending its own move
    // of a window after the release); false where that cannot be asked.
    virtual bool pointerHeldElsewhere() const { return false; }

protected:
    // Hands one event to the monitors of its side; main thread.
    void dispatch(const Event& event, bool local);
    // Whether any monitor is installed (any thread).
    bool hasMonitors() const;

private:
    ObserverList<const Event&> m_global;
    ObserverList<const Event&> m_local;
    std::shared_ptr<std::atomic<int>> m_count = std::make_shared<std::atomic<int>>(0);
};
