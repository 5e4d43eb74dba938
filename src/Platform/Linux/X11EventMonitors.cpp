#include "Platform/Linux/X11EventMonitors.h"

#include "Base/Log.h"
#include "Platform/Linux/X11EventTap.h"

#include <QGuiApplication>

#include <unistd.h>

X11EventMonitors::X11EventMonitors(std::shared_ptr<X11EventTap> tap,
                                   std::function<std::optional<int>(std::uint32_t window)> ownerOf)
    : m_tap(tap), m_ownerOf(std::move(ownerOf))
{
    if (!tap) {
        Log::app().notice(QStringLiteral("X 服务器没有 XInput 2.2：看不到鼠标的拖动，拖动分屏不起作用（快捷键照常）"));
        return;
    }
    // The tap's observers run on the main thread.
    m_raw = tap->addObserver([this](const Event& event) { seen(event); });
}

X11EventMonitors::~X11EventMonitors() = default;

void X11EventMonitors::seen(const Event& event)
{
    if (!(supportedMask & eventMaskBit(event.type()))) return;
    bool local = false;
    switch (event.type()) {
    case EventType::leftMouseDown: {
        const std::int64_t window = event.integerValueField(EventField::windowUnderPointer);
        std::optional<int> owner;
        if (window > 0 && m_ownerOf && hasMonitors()) owner = m_ownerOf(std::uint32_t(window));
        m_pressLocal = owner && *owner == int(::getpid());
        local = m_pressLocal;
        break;
    }
    case EventType::leftMouseDragged:
    case EventType::leftMouseUp: local = m_pressLocal; break;
    default: local = QGuiApplication::focusWindow() != nullptr; break;
    }
    dispatch(event, local);
}

bool X11EventMonitors::leftButtonPressed() const
{
    const auto tap = m_tap.lock();
    if (!tap) return false;
    const auto state = tap->pointerState();
    return state && state->leftPressed;
}

bool X11EventMonitors::pointerHeldElsewhere() const
{
    const auto tap = m_tap.lock();
    return tap && tap->pointerGrabbedByAnotherClient();
}

EventFlags X11EventMonitors::modifierFlags() const
{
    const auto tap = m_tap.lock();
    if (!tap) return 0;
    const auto state = tap->pointerState();
    return state ? state->flags : 0;
}
