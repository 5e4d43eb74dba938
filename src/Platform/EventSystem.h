#pragma once

#include "Platform/Event.h"

#include <cstdint>
#include <memory>
#include <optional>

// The window server's event stream as the program reaches it: event sources, posting at the HID
// and session locations, through a tap's proxy or to one process, and session event taps that may
// pass, change, replace or swallow what flows by.
class EventSystem {
public:
    // The installed host's, as Host::current().eventSystem() is, for code that uses this facility only.
    static EventSystem& current();

    virtual ~EventSystem() = default;

    // How long a tap callback may take before the system disables the tap.
    static constexpr double tapTimeoutSeconds = 1.0;

    // A new source, or nothing when the system cannot make one.
    virtual std::optional<EventSource> createSource(EventSourceStateID state) = 0;
    virtual void setSourceUserData(EventSource& source, std::int64_t userData) = 0;
    // The modifier flags of a source state as the event stream has made them (the HID system's
    // state tells which modifier keys are physically held).
    virtual EventFlags flagsState(EventSourceStateID state) const = 0;

    // Seconds since an event of `type` last entered the stream as the source state counts it (the
    // HID system state: hardware and HID-level posts; the combined session state: every entry); a
    // very large value when there was none.
    virtual double secondsSinceLastEventType(EventSourceStateID state, EventType type) const = 0;

    // A blank event stamped with the current time.
    virtual std::optional<Event> createEvent(const EventSource* source) = 0;
    virtual std::optional<Event> createKeyboardEvent(const EventSource* source, std::uint16_t keyCode, bool keyDown) = 0;
    virtual std::optional<Event>
    createMouseEvent(const EventSource* source, EventType type, Point location, std::int64_t button) = 0;
    // A scroll event in lines, with its line, fixed-point and point deltas filled in.
    virtual std::optional<Event>
    createScrollWheelEvent(const EventSource* source, std::int32_t vertical, std::int32_t horizontal) = 0;

    // Posts into the stream at a location: HID posts pass every session tap; session posts pass
    // the session taps, except that a post made inside a tap callback continues after that tap.
    virtual void post(EventTapLocation location, const Event& event) = 0;
    // Posts so that the event continues after the tap that the proxy names.
    virtual void postToProxy(EventTapProxy proxy, const Event& event) = 0;
    // Delivers to one process only, past every tap.
    virtual void postToPid(int pid, const Event& event) = 0;

    // A tap on the events whose type bits are in `mask`, or nothing when the program may not
    // tap events (Accessibility not granted) or the arguments are not supported.
    virtual std::unique_ptr<EventTap> createTap(EventTapLocation location, EventTapPlacement placement, EventTapOptions options,
                                                std::uint64_t mask, EventTapCallback callback)
        = 0;
};
