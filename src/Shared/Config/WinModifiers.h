#pragma once

#include "Platform/EventFlags.h"
#include "Shared/Config/KeyboardLayoutKind.h"

#include <cstdint>

// Modifiers named by their place on a Windows keyboard, as the bits of WinShortcut::modifiers.
namespace WinModifiers {
inline constexpr std::int64_t ctrl = 1;
inline constexpr std::int64_t alt = 2;
inline constexpr std::int64_t win = 4;
inline constexpr std::int64_t shift = 8;
}  // namespace WinModifiers

// Which Mac modifier key each Windows modifier is on a keyboard of the given layout: Ctrl is
// Control and Shift is Shift on both; Alt is Option on a PC keyboard and Command on an Apple one,
// Win the other way round.
namespace SideButtons {

// The event flags that Windows modifiers stand for.
EventFlags flags(std::int64_t modifiers, KeyboardLayoutKind layout);
// The Windows modifiers of event flags; only Control, Option, Command and Shift count.
std::int64_t modifiers(EventFlags flags, KeyboardLayoutKind layout);

}  // namespace SideButtons
