#pragma once

#include "Base/JsonFwd.h"

#include <cstdint>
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
};
