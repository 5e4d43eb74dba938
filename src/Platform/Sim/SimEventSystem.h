#pragma once

#include "Base/ObserverList.h"
#include "Base/Scheduler.h"
#include "Platform/EventSystem.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Scheduler;
class SimDesktop;
class SimPermissions;
class SimPointer;
class SimWindowServer;

// The simulated window server's event stream. Posted events are routed on a stream thread of their
// own, one at a time in the order posted: HID-level taps, then session taps (head first), then an
// application of the simulated desktop, which records what it received. Key events go to the front
// application. Mouse events move the pointer and go to the application of the window under it (the
// window server's hit test, front to back; the front application when no window is hit): a left
// click on another application's window activates that application, a drag that starts on a
// window's title bar moves the window, and the drag and the release go where the press went.
// Scroll events go to the window under the pointer. New events are made at the pointer's location.
//
// Taps may be created only with Accessibility granted (a listen-only tap on key events also with
// Input Monitoring alone), as the world's permission state says.
//
// A tap's callback runs on the SerialQueue it was added to; the stream waits for the answer. The
// time a callback takes is measured on the host's Scheduler: one that takes longer than
// tapTimeoutSeconds is disabled, its answer is ignored (the event passes unchanged) and the tap
// receives the time-out notification on its queue. A callback that does not answer within a few
// real seconds (a stuck thread) is treated the same way.
//
// Events posted inside a callback through its proxy, or at the session location, continue after
// that tap, before the event that the callback returned. Posts at the HID location always start
// over at the head, so a tap sees them again.
class SimEventSystem final : public EventSystem {
public:
    // `receivedLimit`: how many events to keep per application (the oldest go first); absent keeps all.
    SimEventSystem(SimDesktop& desktop, Scheduler& scheduler, const SimPermissions& permissions, SimWindowServer& windows,
                   SimPointer& pointer, std::optional<std::size_t> receivedLimit = {});
    ~SimEventSystem() override;

    std::optional<EventSource> createSource(EventSourceStateID state) override;
    void setSourceUserData(EventSource& source, std::int64_t userData) override;
    EventFlags flagsState(EventSourceStateID state) const override;
    double secondsSinceLastEventType(EventSourceStateID state, EventType type) const override;
    std::optional<Event> createEvent(const EventSource* source) override;
    std::optional<Event> createKeyboardEvent(const EventSource* source, std::uint16_t keyCode, bool keyDown) override;
    std::optional<Event> createMouseEvent(const EventSource* source, EventType type, Point location,
                                          std::int64_t button) override;
    std::optional<Event> createScrollWheelEvent(const EventSource* source, std::int32_t vertical,
                                                std::int32_t horizontal) override;
    void post(EventTapLocation location, const Event& event) override;
    void postToProxy(EventTapProxy proxy, const Event& event) override;
    void postToPid(int pid, const Event& event) override;
    std::unique_ptr<EventTap> createTap(EventTapLocation location, EventTapPlacement placement, EventTapOptions options,
                                        std::uint64_t mask, EventTapCallback callback) override;

    // Where events that pass every tap go instead of to a simulated application: a real window
    // system (the Linux host on X11 sends them to the X server). Called on the stream thread, in
    // order. Events posted to one process still go to that simulated application.
    using Output = std::function<void(const Event&)>;
    void setOutput(Output output);

    // Input from a real window system, routed through the taps like hardware input after everything
    // posted before it. An event marked as already delivered (EventField::alreadyDelivered) is only
    // seen: what the taps post for it is dropped. Otherwise the window system holds the event until
    // `done` tells it what the taps made of it (the event to pass on, or nothing: swallowed); events
    // the taps post meanwhile go to the output first. `done` runs on the stream thread in place of
    // the delivery, for a seen event too.
    using RealInputDone = std::function<void(std::optional<Event>)>;
    void realInput(Event event, RealInputDone done = {});
    // Called on the stream's caller's thread with each event the user makes on the simulated
    // hardware (press, release, hardware), before it is routed.
    [[nodiscard]] Subscription addHardwareObserver(std::function<void(const Event&)> observer);

    // --- Scripting the simulated world ---

    // Makes tap creation fail even with the permissions granted, as the platform may.
    void setTapCreationFails(bool fails);
    // Makes event creation fail, as the platform may.
    void setEventCreationFails(bool fails);

    // The user at the keyboard: pressing or releasing a key. Modifier keys change the HID state at
    // once and flow as flags-changed events; Caps Lock toggles on each press; other keys flow as
    // key down or up with the modifiers held. Everything enters at the HID level.
    void press(std::uint16_t keyCode, bool autorepeat = false);
    void release(std::uint16_t keyCode);
    // Any other hardware event (mouse, scroll) entering at the HID level.
    void hardware(Event event);
    // The same, with what the device reports first (its HID input) made on the stream's thread just
    // before the event is routed, so that the report reaches the device managers before the event
    // reaches any tap, and after every earlier event did.
    void hardware(Event event, std::function<void()> reportFirst);
    // The system turns every tap off for user input (secure input), with the notification.
    void disableTapsForUserInput();
    // The system turns every tap off as if its callback had overrun, with the time-out notification.
    void disableTapsForTimeout();
    // The system turns every tap off for user input, with the notification, and those taps can no
    // longer be switched back on (a tap made afterwards works).
    void disableTapsBeyondRepair();
    // Every tap's port dies: the taps are invalid from now on and receive nothing, no notification either.
    void invalidateTaps();

    // Waits until everything posted so far has been routed and delivered (and tap notifications
    // handed to their queues). False when that took longer than `realSeconds`.
    bool settle(double realSeconds = 5.0);

    // What an application received, in order (the last `receivedLimit` events of it).
    std::vector<Event> received(int pid) const;
    void clearReceived(int pid);
    // Called on the stream thread for every event an application receives.
    using DeliveryObserver = std::function<void(int pid, const Event& event)>;
    [[nodiscard]] Subscription addDeliveryObserver(DeliveryObserver observer);

    // The system's own stage for key events, after the session taps and before any application. A
    // stage leaves the answer alone (the event goes on), or says that no application receives the
    // event, or which application does. The first stage that answers decides.
    struct KeyStageAnswer {
        enum class What { pass, consume, redirect };
        What what = What::pass;
        int pid = 0;
    };
    using KeyStage = std::function<void(const Event& event, KeyStageAnswer& answer)>;
    [[nodiscard]] Subscription addKeyStage(KeyStage stage);

    // The height of a window's title bar, where a drag moves the window.
    static constexpr double titleBarHeight = 28;
    // How near a window's edge a press must be for a drag to resize it (within its size limits).
    static constexpr double resizeEdge = 4;
    // How far a dropped window that is still settling glides: one point each step.
    static constexpr Duration driftStep = std::chrono::microseconds(8333);

    // The mouse buttons held now as the hardware reports them (bit 0 left, 1 right, 2 middle, ...),
    // also when no application received the press or the release.
    std::uint32_t pressedMouseButtons() const;
    // A window dropped after a title-bar drag keeps moving for `settle` after the release (the
    // window manager's own animation); zero (the default) stops it at once.
    void setDropSettle(Duration settle);
    // Whether the window manager holds the pointer (as while it ends a move of its own).
    void setPointerHeldElsewhere(bool held) { m_pointerHeldElsewhere = held; }
    bool pointerHeldElsewhere() const { return m_pointerHeldElsewhere; }

    struct Core;

private:
    std::shared_ptr<Core> d;
    Subscription m_desktopObserver;
    bool m_pointerHeldElsewhere = false;
};
