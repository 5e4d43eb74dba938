#pragma once

// A range of characters in a text: its start and its length (the accessibility values' text ranges,
// AXUIElement.h).
struct TextRange {
    long location = 0;
    long length = 0;
    bool operator==(const TextRange&) const = default;
};
