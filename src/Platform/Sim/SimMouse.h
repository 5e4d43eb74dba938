#pragma once

#include "Base/Geometry.h"
#include "Platform/InputDevices.h"

#include <cstdint>
#include <functional>
#include <optional>

class SimEventSystem;
class SimInputDevices;
class SimPointer;
class SimPreferenceDomains;
class WindowServer;

// One axis of a wheel turn as the device reports it: the line delta, and the fixed-point and point
// deltas (by default the line delta, and 10 points a line). A fast, accelerated turn is a larger
// line delta.
struct SimWheelTurn {
    SimWheelTurn(std::int64_t lines = 0) : line(lines) { }
    SimWheelTurn(std::int64_t lines, double fixed, std::int64_t points) : line(lines), fixedPoint(fixed), point(points) { }

    std::int64_t line = 0;
    std::optional<double> fixedPoint;
    std::optional<std::int64_t> point;
};

// The user at the mouse (or trackpad) of the simulated machine. The chosen device first reports
// its HID input, so that a mouse monitor's active device follows the hand; then the event enters
// the stream at the HID level at the pointer's location, with the flags of the modifier keys held
// on the simulated keyboard. While the system's natural scrolling is on, the system inverts the
// deltas of a scroll and marks it inverted (field 137), as macOS does.
class SimMouse {
public:
    // `windows` names the window under the pointer in a press (absent: none is named).
    SimMouse(SimEventSystem& events, SimInputDevices& devices, SimPointer& pointer, SimPreferenceDomains& preferences,
             const WindowServer* windows = nullptr);

    using Turn = SimWheelTurn;

    // A wheel turn on `device` (absent: a device no monitor knows). Positive is up (away from the
    // user) and left, as the device reports it.
    void wheel(std::optional<HIDDeviceRef> device, Turn vertical, Turn horizontal = {});
    // A two-finger swipe on a trackpad: continuous, in points.
    void swipe(std::optional<HIDDeviceRef> device, std::int64_t verticalPoints, std::int64_t horizontalPoints = 0);
    // Presses and releases of the buttons other than left and right (2 middle, 3 back, 4 forward, 5).
    void press(std::optional<HIDDeviceRef> device, std::int64_t button);
    void release(std::optional<HIDDeviceRef> device, std::int64_t button);

    // The left button: a press at the pointer, moves (dragged while the button is held), a release.
    // A press names the window under the pointer (EventField::windowUnderPointer).
    void leftDown();
    void moveTo(Point location);
    void leftUp();
    bool leftHeld() const { return m_leftHeld; }

    // The system's natural scrolling: the global domain's stored "com.apple.swipescrolldirection",
    // on when it is not stored, as on a Mac.
    bool naturalScrolling() const;
    // Stores it, as System Settings does.
    void setNaturalScrolling(bool on);

private:
    void scroll(std::optional<HIDDeviceRef> device, Turn vertical, Turn horizontal, bool continuous);
    void button(std::optional<HIDDeviceRef> device, std::int64_t button, bool down);
    // The device's HID report, made on the event stream just before its event.
    std::function<void()> report(std::optional<HIDDeviceRef> device, std::uint32_t page, std::uint32_t usage, std::int64_t value);

    SimEventSystem& m_events;
    SimInputDevices& m_devices;
    SimPointer& m_pointer;
    SimPreferenceDomains& m_preferences;
    const WindowServer* m_windows = nullptr;
    bool m_leftHeld = false;
};
