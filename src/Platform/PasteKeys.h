#pragma once

#include "Platform/EventFlags.h"

#include <cstdint>

// The keys that paste into an application (Workspace::pasteKeys): Command-V by default. An
// application that reads a pasted text from the window system's primary selection rather than from
// the pasteboard says so, and the text must be put there too (Workspace::setPrimarySelection()).
struct PasteKeys {
    std::uint16_t keyCode = 9;  // V
    EventFlags flags = EventFlag::command;
    bool readsPrimarySelection = false;
    bool operator==(const PasteKeys&) const = default;
};
