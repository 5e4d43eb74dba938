#pragma once

#include "Base/Geometry.h"
#include "Platform/EventFlags.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class Displays;
class SerialQueue;

// The window server's events in the Mac's own terms (virtual key codes, the 64-bit event flags,
// numbered event fields), event sources, the tap locations and the tap handle: the values that
// code handling events shares. The stream itself is the facility EventSystem (EventSystem.h).

enum class EventType : std::uint32_t {
    null = 0,
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    scrollWheel = 22,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
    tapDisabledByTimeout = 0xFFFFFFFE,
    tapDisabledByUserInput = 0xFFFFFFFF,
};

// The mask bit of an event type (types from 64 up have none).
inline constexpr std::uint64_t eventMaskBit(EventType type)
{
    const auto t = static_cast<std::uint32_t>(type);
    return t < 64 ? (std::uint64_t(1) << t) : 0;
}

// Event field numbers.
namespace EventField {
inline constexpr int mouseEventButtonNumber = 3;
inline constexpr int keyboardEventAutorepeat = 8;
inline constexpr int keyboardEventKeycode = 9;
inline constexpr int keyboardEventKeyboardType = 10;
inline constexpr int scrollWheelEventDeltaAxis1 = 11;
inline constexpr int scrollWheelEventDeltaAxis2 = 12;
inline constexpr int eventSourceUserData = 42;
inline constexpr int eventTargetUnixProcessID = 41;
inline constexpr int scrollWheelEventIsContinuous = 88;
// The window under the pointer that can handle a mouse event (its window-server number).
inline constexpr int windowUnderPointer = 92;
inline constexpr int scrollWheelEventFixedPtDeltaAxis1 = 93;
inline constexpr int scrollWheelEventFixedPtDeltaAxis2 = 94;
inline constexpr int scrollWheelEventPointDeltaAxis1 = 96;
inline constexpr int scrollWheelEventPointDeltaAxis2 = 97;
inline constexpr int scrollWheelEventInvertedFromDevice = 137;
// The program's own field, beyond the system's numbers: 1 on an event that a real window system
// has already delivered to its application (seen there, not held). Taps see such an event like any
// other, but what they answer or post for it has no effect, and no command is carried out for it.
inline constexpr int alreadyDelivered = 0x7F000001;
}  // namespace EventField

// The keyboard type of an ANSI keyboard, which hardware and newly made key events carry.
inline constexpr std::int64_t ansiKeyboardType = 40;

// One event: a value that the stream, the taps and the applications pass around. Integer and
// real fields are kept apart; reading a field of the other kind converts the value. The fields are
// stored inline (an event is copied several times on its way), with room for more than any event
// of the system carries; a field beyond that room is dropped.
class Event {
public:
    Event() = default;
    explicit Event(EventType type) : m_type(type) { }

    EventType type() const { return m_type; }
    void setType(EventType type) { m_type = type; }
    EventFlags flags() const { return m_flags; }
    void setFlags(EventFlags flags) { m_flags = flags; }
    // Nanoseconds since the machine started.
    std::uint64_t timestamp() const { return m_timestamp; }
    void setTimestamp(std::uint64_t t) { m_timestamp = t; }
    Point location() const { return m_location; }
    void setLocation(Point p) { m_location = p; }

    std::int64_t integerValueField(int field) const;
    void setIntegerValueField(int field, std::int64_t value);
    double doubleValueField(int field) const;
    void setDoubleValueField(int field, double value);

    std::uint16_t keyCode() const { return std::uint16_t(integerValueField(EventField::keyboardEventKeycode)); }
    // Equal when every property and the set of fields with their values are equal.
    bool operator==(const Event& other) const;

private:
    EventType m_type = EventType::null;
    EventFlags m_flags = 0;
    std::uint64_t m_timestamp = 0;
    Point m_location;

    struct Field {
        std::int32_t number = -1;  // -1: unused
        bool isDouble = false;
        std::uint64_t bits = 0;  // the integer, or the double's bits
        bool operator==(const Field&) const = default;
    };
    static constexpr std::size_t fieldCapacity = 16;
    const Field* find(int field) const;
    Field* slotFor(int field);
    std::array<Field, fieldCapacity> m_fields{};
    std::uint8_t m_fieldCount = 0;
};

// Whether the event was already delivered to its application (see EventField::alreadyDelivered).
inline bool isAlreadyDelivered(const Event& event) { return event.integerValueField(EventField::alreadyDelivered) != 0; }

// The event's location in the window system's bottom-left coordinates (origin at the bottom-left
// corner of the primary display, y growing upwards), in which the program's windows are framed:
// the location flipped by the primary display's height. Safe on any thread.
Point unflippedLocation(const Event& event, const Displays& displays);
// The same with the current host's displays.
Point unflippedLocation(const Event& event);

// Whose key state an event source follows.
enum class EventSourceStateID : std::int32_t { privateState = -1, combinedSessionState = 0, hidSystemState = 1 };

// An event source: events made from it carry its user data in the source user-data field.
struct EventSource {
    EventSourceStateID stateID = EventSourceStateID::privateState;
    std::int64_t userData = 0;
    bool operator==(const EventSource&) const = default;
};

enum class EventTapLocation { hid = 0, session = 1, annotatedSession = 2 };
enum class EventTapPlacement { headInsert = 0, tailAppend = 1 };
enum class EventTapOptions { defaultTap = 0, listenOnly = 1 };

// Handed to a tap callback: identifies the tap so that an event posted through it continues after it.
struct EventTapProxy {
    std::uint64_t tap = 0;
};

// A tap callback: given the proxy, the type and the event, returns the event to pass on (the same
// one, changed or not, or another) or nothing to swallow it. The two disabled notifications arrive
// the same way with their own types; what the callback returns for them is ignored.
using EventTapCallback = std::function<std::optional<Event>(EventTapProxy proxy, EventType type, Event& event)>;

// One event tap. It sees events only while valid, enabled and added to a loop. Destroying the
// handle invalidates the tap.
class EventTap {
public:
    virtual ~EventTap() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    virtual bool isValid() const = 0;
    virtual void invalidate() = 0;
    // Runs the callback on `loop` from now on. The loop must outlive the tap's time on it.
    virtual void addToLoop(SerialQueue& loop) = 0;
    virtual void removeFromLoop() = 0;
};
