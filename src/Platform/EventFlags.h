#pragma once

#include <cstdint>

// The 64-bit flags of an event (Platform/EventSystem.h): the modifier keys held, as the Mac names
// them, and which key of each pair.
using EventFlags = std::uint64_t;

namespace EventFlag {
inline constexpr EventFlags capsLock = 0x10000;
inline constexpr EventFlags shift = 0x20000;
inline constexpr EventFlags control = 0x40000;
inline constexpr EventFlags option = 0x80000;
inline constexpr EventFlags command = 0x100000;
inline constexpr EventFlags numericPad = 0x200000;
inline constexpr EventFlags help = 0x400000;
inline constexpr EventFlags secondaryFn = 0x800000;
inline constexpr EventFlags nonCoalesced = 0x100;
// Device bits: which of a pair of modifier keys is down.
inline constexpr EventFlags leftControl = 0x1;
inline constexpr EventFlags leftShift = 0x2;
inline constexpr EventFlags rightShift = 0x4;
inline constexpr EventFlags leftCommand = 0x8;
inline constexpr EventFlags rightCommand = 0x10;
inline constexpr EventFlags leftOption = 0x20;
inline constexpr EventFlags rightOption = 0x40;
inline constexpr EventFlags rightControl = 0x2000;
// Shift, Control, Option and Command.
inline constexpr EventFlags modifierKeys = shift | control | option | command;
}  // namespace EventFlag
