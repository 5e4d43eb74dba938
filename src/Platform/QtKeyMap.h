#pragma once

#include "Platform/EventFlags.h"

#include <QtGlobal>
#include <optional>

class QKeyEvent;

// Keys typed into the program's own Qt windows, in the Mac's key model: the virtual key code of
// the key's place on an ANSI keyboard and the event flags. As Qt does on macOS, Qt's Control
// modifier stands for Command and Qt's Meta for Control.
namespace QtKeyMap {

struct MacKey {
    std::uint16_t keyCode = 0;
    EventFlags flags = 0;
    bool operator==(const MacKey&) const = default;
};

// The Mac event flags of Qt keyboard modifiers.
EventFlags flags(Qt::KeyboardModifiers modifiers);

// The Mac key of a Qt key with modifiers: the native X11 key code (the physical place) when it is
// known, else the Qt key (a US layout is assumed for shifted symbols). The flags are those of the
// modifiers, plus the function and numeric-pad bits that a Mac keyboard sets for arrows, function
// and keypad keys. For a modifier key itself, its own flag is set while it is down. Nothing for
// keys the Mac keyboard does not have.
std::optional<MacKey> fromQt(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode = 0, bool keyDown = true);
std::optional<MacKey> fromQt(const QKeyEvent& event);

// The table the other way: the X11 key code (the evdev code plus 8) of the physical key that a Mac
// virtual key code names. Command is the left Control key, Option Alt, Control the Super key (and
// the right-hand ones alike). Nothing for keys that have no place on a PC keyboard.
std::optional<quint8> x11KeyCode(std::uint16_t macKeyCode);

// A key of an X server's keyboard (its X11 key code) as a Mac reads a PC keyboard on the Windows
// layout: the Mac key at the same place, with Control as Control, the Windows (Super) key as
// Command and Alt as Option. Nothing for keys a Mac keyboard does not have.
std::optional<std::uint16_t> readX11KeyCode(quint32 x11KeyCode);
// The flags a Mac keyboard adds to a key by itself (function and numeric-pad bits).
EventFlags hardwareKeyFlags(std::uint16_t macKeyCode);

}  // namespace QtKeyMap
