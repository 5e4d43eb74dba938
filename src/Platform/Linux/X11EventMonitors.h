#pragma once

#include "Platform/EventMonitors.h"

#include <functional>
#include <memory>
#include <optional>

class X11EventTap;

// The event monitors on X11: the raw events of the program's one X11 event tap (no XInput
// connection or selection of their own), handed to the monitors on the main thread. A press goes
// to the local monitors when the window under it is one of the program's own, else to the global
// ones; the drag and the release follow their press; keys follow the program's focus. Without the
// tap (a server without XInput 2.2) nothing is delivered, which is said once.
class X11EventMonitors final : public EventMonitors {
public:
    // `ownerOf`: the process that owns a managed window, if known (main thread).
    X11EventMonitors(std::shared_ptr<X11EventTap> tap, std::function<std::optional<int>(std::uint32_t window)> ownerOf);
    ~X11EventMonitors() override;

    bool leftButtonPressed() const override;
    EventFlags modifierFlags() const override;
    bool pointerHeldElsewhere() const override;

private:
    void seen(const Event& event);

    std::weak_ptr<X11EventTap> m_tap;
    std::function<std::optional<int>(std::uint32_t)> m_ownerOf;
    bool m_pressLocal = false;
    Subscription m_raw;  // last: ends first
};
