#pragma once

#include <QString>

#include <cstdint>

// One key with its modifier flags (the Mac's 64-bit event flags): the unit in which a key to send
// is expressed.
struct KeyStroke {
    std::uint16_t keyCode = 0;
    std::uint64_t flags = 0;

    bool operator==(const KeyStroke&) const = default;

    // For log lines: "⌃⌥⇧⌘" as set, then the key code as 0x%02X (⌘0x09 for Command-V).
    QString description() const;
};
