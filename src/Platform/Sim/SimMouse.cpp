#include "Platform/Sim/SimMouse.h"

#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimInputDevices.h"
#include "Platform/Sim/SimPointer.h"
#include "Platform/Sim/SimPreferenceDomains.h"
#include "Platform/WindowServer.h"

#include "Base/Json.h"

namespace {

// HID usages the simulated devices report.
constexpr std::uint32_t genericDesktopPage = 1, wheelUsage = 0x38, buttonPage = 9;

QString naturalScrollingKey() { return QStringLiteral("com.apple.swipescrolldirection"); }

}  // namespace

SimMouse::SimMouse(SimEventSystem& events, SimInputDevices& devices, SimPointer& pointer, SimPreferenceDomains& preferences,
                   const WindowServer* windows)
    : m_events(events), m_devices(devices), m_pointer(pointer), m_preferences(preferences), m_windows(windows)
{
}

bool SimMouse::naturalScrolling() const
{
    const auto stored = m_preferences.stored(PreferenceDomains::globalDomain(), naturalScrollingKey());
    if (stored && stored->is_boolean()) return stored->get<bool>();
    if (stored && stored->is_number()) return stored->get<double>() != 0;
    return true;
}

void SimMouse::setNaturalScrolling(bool on)
{
    m_preferences.setStored(PreferenceDomains::globalDomain(), naturalScrollingKey(), Json(on));
}

std::function<void()> SimMouse::report(std::optional<HIDDeviceRef> device, std::uint32_t page, std::uint32_t usage,
                                       std::int64_t value)
{
    if (!device) return {};
    return [&devices = m_devices, ref = *device, page, usage, value] { devices.input(ref, page, usage, value); };
}

void SimMouse::wheel(std::optional<HIDDeviceRef> device, Turn vertical, Turn horizontal)
{
    scroll(device, vertical, horizontal, false);
}

void SimMouse::swipe(std::optional<HIDDeviceRef> device, std::int64_t verticalPoints, std::int64_t horizontalPoints)
{
    const auto turn = [](std::int64_t points) { return Turn{points / 10, double(points) / 10, points}; };
    scroll(device, turn(verticalPoints), turn(horizontalPoints), true);
}

void SimMouse::press(std::optional<HIDDeviceRef> device, std::int64_t number) { button(device, number, true); }

void SimMouse::release(std::optional<HIDDeviceRef> device, std::int64_t number) { button(device, number, false); }

void SimMouse::scroll(std::optional<HIDDeviceRef> device, Turn vertical, Turn horizontal, bool continuous)
{
    const bool natural = naturalScrolling();
    const double sign = natural ? -1 : 1;
    Event event(EventType::scrollWheel);
    event.setLocation(m_pointer.location());
    event.setFlags(m_events.flagsState(EventSourceStateID::hidSystemState));
    const auto put = [&](const Turn& t, int line, int fixedPoint, int point) {
        event.setIntegerValueField(line, std::int64_t(sign) * t.line);
        event.setDoubleValueField(fixedPoint, sign * t.fixedPoint.value_or(double(t.line)));
        event.setIntegerValueField(point, std::int64_t(sign) * t.point.value_or(t.line * 10));
    };
    put(vertical, EventField::scrollWheelEventDeltaAxis1, EventField::scrollWheelEventFixedPtDeltaAxis1,
        EventField::scrollWheelEventPointDeltaAxis1);
    put(horizontal, EventField::scrollWheelEventDeltaAxis2, EventField::scrollWheelEventFixedPtDeltaAxis2,
        EventField::scrollWheelEventPointDeltaAxis2);
    event.setIntegerValueField(EventField::scrollWheelEventIsContinuous, continuous ? 1 : 0);
    event.setIntegerValueField(EventField::scrollWheelEventInvertedFromDevice, natural ? 1 : 0);
    const std::int64_t value = vertical.line ? vertical.line : horizontal.line;
    m_events.hardware(std::move(event), report(device, genericDesktopPage, wheelUsage, value));
}

void SimMouse::button(std::optional<HIDDeviceRef> device, std::int64_t number, bool down)
{
    Event event(down ? EventType::otherMouseDown : EventType::otherMouseUp);
    event.setLocation(m_pointer.location());
    event.setFlags(m_events.flagsState(EventSourceStateID::hidSystemState));
    event.setIntegerValueField(EventField::mouseEventButtonNumber, number);
    m_events.hardware(std::move(event), report(device, buttonPage, std::uint32_t(number + 1), down ? 1 : 0));
}

void SimMouse::leftDown()
{
    Event event(EventType::leftMouseDown);
    const Point at = m_pointer.location();
    event.setLocation(at);
    event.setFlags(m_events.flagsState(EventSourceStateID::hidSystemState));
    event.setIntegerValueField(EventField::mouseEventButtonNumber, 0);
    if (m_windows)
        if (const auto hit = m_windows->windowAt(at))
            event.setIntegerValueField(EventField::windowUnderPointer, std::int64_t(hit->number));
    m_leftHeld = true;
    m_events.hardware(std::move(event));
}

void SimMouse::moveTo(Point location)
{
    Event event(m_leftHeld ? EventType::leftMouseDragged : EventType::mouseMoved);
    event.setLocation(location);
    event.setFlags(m_events.flagsState(EventSourceStateID::hidSystemState));
    event.setIntegerValueField(EventField::mouseEventButtonNumber, 0);
    // The stream moves the pointer when the event enters it; later events start from here.
    m_pointer.moveTo(location);
    m_events.hardware(std::move(event));
}

void SimMouse::leftUp()
{
    Event event(EventType::leftMouseUp);
    event.setLocation(m_pointer.location());
    event.setFlags(m_events.flagsState(EventSourceStateID::hidSystemState));
    event.setIntegerValueField(EventField::mouseEventButtonNumber, 0);
    m_leftHeld = false;
    m_events.hardware(std::move(event));
}
