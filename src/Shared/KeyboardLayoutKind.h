#pragma once

// The arrangement of a keyboard's modifier row: like a PC keyboard, or Apple-style.
enum class KeyboardLayoutKind { windows, mac };
