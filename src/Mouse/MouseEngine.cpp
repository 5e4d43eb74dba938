#include "Mouse/MouseEngine.h"

#include "Base/SerialQueue.h"
#include "Mouse/ScrollTransform.h"
#include "Mouse/SideButtons.h"
#include "Platform/EventSystem.h"
#include "Shared/AppCatalog.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/ScreenPinRecords.h"
#include "Shared/Synthetic.h"

#include <bit>

namespace {

constexpr std::uint16_t zoomInKey = 24, zoomOutKey = 27;

struct AxisFields {
    int line, fixedPoint, point;
};
constexpr AxisFields verticalFields{EventField::scrollWheelEventDeltaAxis1, EventField::scrollWheelEventFixedPtDeltaAxis1,
                                    EventField::scrollWheelEventPointDeltaAxis1};
constexpr AxisFields horizontalFields{EventField::scrollWheelEventDeltaAxis2, EventField::scrollWheelEventFixedPtDeltaAxis2,
                                      EventField::scrollWheelEventPointDeltaAxis2};

ScrollTransform::Axis readAxis(const Event& event, const AxisFields& f)
{
    return {event.integerValueField(f.line), event.doubleValueField(f.fixedPoint), event.integerValueField(f.point)};
}

// Compared bit for bit, so that a NaN read and kept counts as unchanged.
bool sameAxis(const ScrollTransform::Axis& a, const ScrollTransform::Axis& b)
{
    return a.line == b.line && a.point == b.point
           && std::bit_cast<std::uint64_t>(a.fixedPoint) == std::bit_cast<std::uint64_t>(b.fixedPoint);
}

void writeAxis(Event& event, const AxisFields& f, const ScrollTransform::Axis& axis)
{
    event.setIntegerValueField(f.line, axis.line);
    event.setDoubleValueField(f.fixedPoint, axis.fixedPoint);
    event.setIntegerValueField(f.point, axis.point);
}

ScrollTransform::Axis negated(const ScrollTransform::Axis& a) { return {-a.line, -a.fixedPoint, -a.point}; }

ScrollTransform::Axis lineStep(const ScrollTransform::Axis& a, int lines)
{
    const int sign = ScrollTransform::sign(a);
    if (sign == 0) return a;
    const std::int64_t line = std::int64_t(lines) * sign;
    return {line, double(line), line * 10};
}

// Whether a pinned picture's frame holds the event's location.
bool overPinnedPicture(const Event& event)
{
    ScreenPinRecords& pins = ScreenPinRecords::shared();
    const auto hovered = pins.hovered.read();
    if (hovered.empty()) return false;
    const auto frames = pins.frames.read();
    const Point at = unflippedLocation(event);
    for (const auto number : hovered) {
        const auto it = frames.find(number);
        if (it != frames.end() && it->second.contains(at)) return true;
    }
    return false;
}

}  // namespace

MouseEngine::MouseEngine(Locked<AppConfig> config, FrontAppTracker& environment,
                         std::function<KeyboardLayoutKind()> keyboardLayout, CommandHandler onCommand)
    : devices(InputDeviceMonitor::mice()), m_config(std::move(config)), m_environment(environment),
      m_keyboardLayout(std::move(keyboardLayout)), m_onCommand(std::move(onCommand)), m_events(EventSystem::current())
{
}

MouseEngine::~MouseEngine() = default;

std::optional<Event> MouseEngine::handle(EventType type, Event& event, EventTapProxy proxy)
{
    switch (type) {
    case EventType::scrollWheel: {
        const AppConfig config = m_config.read();
        return handleScroll(event, config, proxy);
    }
    case EventType::otherMouseDown:
    case EventType::otherMouseUp: {
        const AppConfig config = m_config.read();
        return handleButton(event, type == EventType::otherMouseDown, config, proxy);
    }
    default: return event;
    }
}

bool MouseEngine::isExcluded(const AppConfig& config) const
{
    return AppCatalog::kind(m_environment.current.read(), config.keyboard.excludedApps) == AppKind::excluded;
}

std::optional<Event> MouseEngine::handleScroll(Event& event, const AppConfig& config, EventTapProxy proxy)
{
    const MouseConfig& mouse = config.mouse;
    if (!mouse.enabled) return event;
    if (event.integerValueField(EventField::scrollWheelEventIsContinuous) != 0) return event;
    if (overPinnedPicture(event)) return event;

    const bool inverted = event.integerValueField(scrollDirectionInvertedField) != 0;
    const ScrollTransform::Axis vertical = readAxis(event, verticalFields);
    const ScrollTransform::Axis horizontal = readAxis(event, horizontalFields);

    if (mouse.ctrlWheelZoom && !m_environment.captureActive.read()
        && (event.flags() & EventFlag::modifierKeys) == EventFlag::control && !isExcluded(config)) {
        if (const auto up = ScrollTransform::isPhysicallyUp(vertical, inverted)) {
            postStroke(KeyStroke{*up ? zoomInKey : zoomOutKey, EventFlag::command}, proxy);
            return std::nullopt;
        }
    }

    const MouseDeviceSettings* settings = &mouse.defaults;
    if (const auto active = devices->activeDevice()) {
        const auto it = mouse.devices.find(active->key);
        if (it != mouse.devices.end()) settings = &it->second;
    }

    ScrollTransform::Axis v = vertical, h = horizontal;
    if (settings->windowsScrollDirection && inverted) {
        v = negated(v);
        h = negated(h);
    }
    if (settings->linearScroll) {
        v = lineStep(v, settings->scrollLines);
        h = lineStep(h, settings->scrollLines);
    }
    if (!sameAxis(v, vertical)) writeAxis(event, verticalFields, v);
    if (!sameAxis(h, horizontal)) writeAxis(event, horizontalFields, h);
    return event;
}

std::optional<Event> MouseEngine::handleButton(Event& event, bool isDown, const AppConfig& config, EventTapProxy proxy)
{
    const std::int64_t button = event.integerValueField(EventField::mouseEventButtonNumber);
    if (button != 3 && button != 4) return event;

    if (!isDown) {
        if (const auto it = rewrittenButtons.find(button); it != rewrittenButtons.end()) {
            event.setIntegerValueField(EventField::mouseEventButtonNumber, it->second);
            rewrittenButtons.erase(it);
            return event;
        }
        if (swallowedButtons.erase(button)) return std::nullopt;
        return event;
    }

    if (!config.mouse.enabled || m_environment.captureActive.read()) return event;

    const SideButtonSetting& setting = button == 3 ? config.mouse.backButton : config.mouse.forwardButton;
    const AppIdentity front = m_environment.current.read();
    const bool nativeApp = AppCatalog::handlesSideButtonsNatively(front);
    const bool excluded = AppCatalog::kind(front, config.keyboard.excludedApps) == AppKind::excluded;

    const SideButtons::Decision decision = SideButtons::decide(button, setting, nativeApp, excluded);
    // A press that already reached its application (a real window system that did not hold it)
    // is only noted: no command or replay of the program's own runs for it.
    const bool delivered = isAlreadyDelivered(event);
    using D = SideButtons::Decision;
    const auto& value = decision.value();
    if (const auto* remap = std::get_if<D::Remap>(&value)) {
        rewrittenButtons[button] = remap->button;
        event.setIntegerValueField(EventField::mouseEventButtonNumber, remap->button);
        return event;
    }
    if (const auto* send = std::get_if<D::Send>(&value)) {
        postStroke(send->stroke, proxy);
    } else if (const auto* command = std::get_if<D::Command>(&value)) {
        if (!delivered) {
            MainQueue::async(m_lifetime.guard([this, c = command->command] {
                if (m_onCommand) m_onCommand(c);
            }));
        }
    } else if (const auto* play = std::get_if<D::Play>(&value)) {
        if (!delivered) SideButtons::play(play->shortcut, m_keyboardLayout ? m_keyboardLayout() : KeyboardLayoutKind());
    } else {
        return event;  // pass
    }
    swallowedButtons.insert(button);
    return std::nullopt;
}

void MouseEngine::postStroke(const KeyStroke& stroke, EventTapProxy proxy)
{
    if (const auto down = Synthetic::keyEvent(stroke, true)) m_events.postToProxy(proxy, *down);
    if (const auto up = Synthetic::keyEvent(stroke, false)) m_events.postToProxy(proxy, *up);
}
