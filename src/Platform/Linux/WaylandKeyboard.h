#pragma once

#include "Platform/Event.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Keys for the application in front of a Wayland session, through the compositor's virtual
// keyboard (zwp_virtual_keyboard_manager_v1: wlroots compositors), over a connection of its own:
// a US keymap is uploaded once, then each key goes out by its physical (evdev) code with the
// modifier state that the keymap gives after it. Where the compositor also lists its toplevel
// windows (zwlr_foreign_toplevel_manager_v1), the application id of the active one is known.
class WaylandKeyboard {
public:
    enum class Missing { none, noCompositor, noVirtualKeyboard, noKeymap };

    // Connects to `display` (what WAYLAND_DISPLAY names); none, with the reason in `missing`.
    static std::shared_ptr<WaylandKeyboard> open(const QString& display, Missing* missing = nullptr);
    ~WaylandKeyboard();
    WaylandKeyboard(const WaylandKeyboard&) = delete;
    WaylandKeyboard& operator=(const WaylandKeyboard&) = delete;

    // Presses or releases the key of this evdev code; the modifiers follow. False when the
    // connection is broken.
    bool key(std::uint32_t evdevCode, bool pressed);
    // Waits (at most `timeout`) until the compositor has handled every key sent so far.
    bool sync(std::chrono::milliseconds timeout = std::chrono::seconds(2));

    // Whether the compositor lists its toplevel windows, and the application id of the active one
    // (none when no window is active or the compositor does not tell).
    bool knowsToplevels() const;
    std::optional<QString> activeApplicationId() const;

    struct State;

private:
    explicit WaylandKeyboard(std::unique_ptr<State> state);
    std::unique_ptr<State> d;
};

// The program's posted key events as the virtual keyboard sends them: a key with the modifiers its
// flags carry pressed before it and released after it, a modifier key while its flag holds (Mac
// key codes, read by their place on a PC keyboard, Command as Control). Mouse events are not sent:
// a Wayland compositor takes none from another program.
std::function<void(const Event&)> makeWaylandKeyOutput(std::shared_ptr<WaylandKeyboard> keyboard);

// What the program posts on a Wayland session: key events through `keyboard`, a Command-V posted
// while a terminal is in front (by the active window's application id) as that terminal's paste
// keys; every other event to `others` (none: dropped).
std::function<void(const Event&)> makeWaylandPasteOutput(std::shared_ptr<WaylandKeyboard> keyboard,
                                                         std::function<void(const Event&)> others);
