#pragma once

#include "Keyboard/SystemCommand.h"
#include "Shared/KeyStroke.h"

#include <QString>

#include <optional>

// What the keyboard engine does with one key press.
class KeyAction {
public:
    enum class Case {
        send,  // swallow the key, post `stroke` instead (its flags are the whole new modifier set)
        command,  // swallow the key, hand `command` to the application
        appSwitcher,  // swallow the key, open or step the app switcher (backwards when `reverse`)
        pass,  // let the key through unchanged
        finderCut,  // swallow the key, start a Finder cut
        finderPaste,  // swallow the key, paste in Finder (moving when a cut is pending)
    };

    static KeyAction send(KeyStroke stroke) { return KeyAction(Case::send, stroke, std::nullopt, false); }
    static KeyAction send(std::uint16_t keyCode, std::uint64_t flags) { return send(KeyStroke{keyCode, flags}); }
    static KeyAction command(SystemCommand command) { return KeyAction(Case::command, std::nullopt, command, false); }
    static KeyAction appSwitcher(bool reverse) { return KeyAction(Case::appSwitcher, std::nullopt, std::nullopt, reverse); }
    static KeyAction pass() { return KeyAction(Case::pass, std::nullopt, std::nullopt, false); }
    static KeyAction finderCut() { return KeyAction(Case::finderCut, std::nullopt, std::nullopt, false); }
    static KeyAction finderPaste() { return KeyAction(Case::finderPaste, std::nullopt, std::nullopt, false); }

    Case kind() const { return m_case; }
    const std::optional<KeyStroke>& stroke() const { return m_stroke; }
    const std::optional<SystemCommand>& systemCommand() const { return m_command; }
    bool reverse() const { return m_reverse; }

    bool operator==(const KeyAction&) const = default;

    // For log lines and test output: "send(⌘0x09)", "command(openFinder)", "appSwitcher(reverse)", "pass".
    QString description() const;

private:
    KeyAction(Case c, std::optional<KeyStroke> stroke, std::optional<SystemCommand> command, bool reverse)
        : m_case(c), m_stroke(stroke), m_command(command), m_reverse(reverse)
    {
    }
    Case m_case;
    std::optional<KeyStroke> m_stroke;
    std::optional<SystemCommand> m_command;
    bool m_reverse;
};
