#pragma once

#include "Platform/EventSystem.h"

#include <functional>
#include <memory>
#include <vector>

class Scheduler;
class SimDesktop;

// The simulated window server's event stream. Posted events are routed on a stream thread of their
// own, one at a time in the order posted: HID-level taps, then session taps (head first), then the
// front application of the simulated desktop, which records what it received.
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
    SimEventSystem(std::shared_ptr<SimDesktop> desktop, Scheduler& scheduler);
    ~SimEventSystem() override;

    std::optional<EventSource> createSource(EventSourceStateID state) override;
    void setSourceUserData(EventSource& source, std::int64_t userData) override;
    EventFlags flagsState(EventSourceStateID state) const override;
    std::optional<Event> createEvent(const EventSource* source) override;
    std::optional<Event> createKeyboardEvent(const EventSource* source, std::uint16_t keyCode, bool keyDown) override;
    std::optional<Event> createMouseEvent(const EventSource* source, EventType type, Point location,
                                          std::int64_t button) override;
    std::optional<Event> createScrollWheelEvent(const EventSource* source, std::int32_t vertical,
                                                std::int32_t horizontal) override;
    void post(EventTapLocation location, const Event& event) override;
    void postToProxy(EventTapProxy proxy, const Event& event) override;
    void postToPid(int pid, const Event& event) override;
    std::unique_ptr<EventTap> createTap(EventTapLocation location, EventTapPlacement placement,
                                        EventTapOptions options, std::uint64_t mask,
                                        EventTapCallback callback) override;

    // --- Scripting the simulated world ---

    // Whether the program may create taps (the Accessibility permission). Granted at first.
    void setTapsAllowed(bool allowed);
    // Makes event creation fail, as the platform may.
    void setEventCreationFails(bool fails);

    // The user at the keyboard: pressing or releasing a key. Modifier keys change the HID state at
    // once and flow as flags-changed events; Caps Lock toggles on each press; other keys flow as
    // key down or up with the modifiers held. Everything enters at the HID level.
    void press(std::uint16_t keyCode, bool autorepeat = false);
    void release(std::uint16_t keyCode);
    // Any other hardware event (mouse, scroll) entering at the HID level.
    void hardware(Event event);
    // The system turns every tap off for user input (secure input), with the notification.
    void disableTapsForUserInput();

    // Waits until everything posted so far has been routed and delivered (and tap notifications
    // handed to their queues). False when that took longer than `realSeconds`.
    bool settle(double realSeconds = 5.0);

    // What an application received, in order.
    std::vector<Event> received(int pid) const;
    void clearReceived(int pid);
    // Called on the stream thread for every event an application receives.
    using DeliveryObserver = std::function<void(int pid, const Event& event)>;
    int addDeliveryObserver(DeliveryObserver observer);
    void removeDeliveryObserver(int id);

    struct Core;

private:
    std::shared_ptr<Core> d;
};
