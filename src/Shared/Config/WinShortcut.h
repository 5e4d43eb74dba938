#pragma once

#include "Base/JsonFwd.h"
#include "Shared/Config/KeyboardLayoutKind.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>

// A Windows-style shortcut that the user recorded: the virtual key code of the main key and the
// program's own modifier bits (1 Ctrl, 2 Alt, 4 Win, 8 Shift, in any combination).
struct WinShortcut {
    std::uint16_t keyCode = 0;
    std::int64_t modifiers = 0;

    bool operator==(const WinShortcut&) const = default;

    // {"keyCode": …, "modifiers": …}
    Json toJson() const;
    // Strict: both members must be there and be integers, the key code one that fits 16 bits
    // without sign; otherwise none.
    static std::optional<WinShortcut> fromJson(const Json& value);

    // The display text: the set modifiers in the order Ctrl, Win, Alt, Shift, then the key's name,
    // joined with "+" ("Ctrl+Shift+V"); the Windows key by the desktop's name for it (DesktopKeys).
    QString title() const;
    // The names of the keys that have one (letters, digits, symbols, F1 to F12, the named keys).
    static const std::map<std::uint16_t, QString>& names();
    // The entry of names(), else the localised "键 %ld" with the code.
    static QString keyName(std::uint16_t keyCode);

    // Whether the shortcut may act everywhere: on a keyboard of `layout` it holds Control, Option or
    // Command, or its key is one of F1 to F12.
    bool canBeGlobalHotkey(KeyboardLayoutKind layout) const;
    // Whether the shortcut may start a capture: it can be a global hotkey and is none of the
    // system's own shortcuts that must keep working (Option+A style input, ⌃⌥A, ⌃⌘A, and ⌘⇧3 to
    // ⌘⇧6 with or without Control).
    bool canStartCapture(KeyboardLayoutKind layout) const;
};
