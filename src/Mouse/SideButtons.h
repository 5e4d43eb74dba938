#pragma once

#include "Keyboard/SystemCommand.h"
#include "Shared/Config/SideButtonSetting.h"
#include "Shared/Config/WinModifiers.h"
#include "Shared/KeyStroke.h"

#include <cstdint>
#include <variant>

class SerialQueue;

// The decisions of the mouse's back (3) and forward (4) buttons, and the replay of a recorded
// Windows-style shortcut as physical key events. (The conversions between Windows modifiers and
// event flags live with WinModifiers.)
namespace SideButtons {

// What the mouse engine does with one side-button press.
class Decision {
public:
    struct Remap {
        std::int64_t button;
        bool operator==(const Remap&) const = default;
    };
    struct Send {
        KeyStroke stroke;
        bool operator==(const Send&) const = default;
    };
    struct Command {
        SystemCommand command;
        bool operator==(const Command&) const = default;
    };
    struct Play {
        WinShortcut shortcut;
        bool operator==(const Play&) const = default;
    };
    struct Pass {
        bool operator==(const Pass&) const = default;
    };
    using Value = std::variant<Remap, Send, Command, Play, Pass>;

    // The press and its release become that button.
    static Decision remap(std::int64_t button) { return Decision(Remap{button}); }
    // The stroke is posted through the tap proxy; press and release are swallowed.
    static Decision send(KeyStroke stroke) { return Decision(Send{stroke}); }
    // The command goes to the main thread; press and release are swallowed.
    static Decision command(SystemCommand c) { return Decision(Command{std::move(c)}); }
    // The shortcut is replayed; press and release are swallowed.
    static Decision play(WinShortcut shortcut) { return Decision(Play{shortcut}); }
    // Nothing is done.
    static Decision pass() { return Decision(Pass{}); }

    const Value& value() const { return m_value; }
    bool operator==(const Decision&) const = default;
    // For test output: "remap(3)", "send(⌘0x21)", "command(missionControl)", "play(30, 1)", "pass".
    QString description() const;

private:
    explicit Decision(Value value) : m_value(std::move(value)) { }
    Value m_value;
};

// The decision for a press of `button` with its setting, in a front application that handles side
// buttons itself (`nativeApp`) or that is excluded. Pure.
Decision decide(std::int64_t button, const SideButtonSetting& setting, bool nativeApp, bool excluded);

// Replays `shortcut` as a keyboard of `layout` would type it, on the play queue, and returns at
// once: the modifier keys go down one by one (Control, Shift, Option, Command), the key goes down
// and up, the modifiers come up in reverse order, each event posted unmarked at the HID location
// 4 ms after the previous one (on the host's scheduler). Replays run one after the other.
void play(const WinShortcut& shortcut, KeyboardLayoutKind layout);

// The queue every replay runs on, "Tovrane.SideButtonShortcut", one per host on its scheduler.
SerialQueue& playQueue();

}  // namespace SideButtons
