#pragma once

#include "Platform/AXUIElement.h"

#include <cstdint>
#include <optional>

// Where a paste from the clipboard panel must land: the application that was in front when the
// panel opened, its focused window and, when it is one, its focused text element.
struct ClipboardPasteTarget {
    int pid = 0;
    // The target is this program itself.
    bool isLocal = false;
    // The number of this program's key window when the target is local.
    std::optional<std::int64_t> localWindow;
    std::optional<AXUIElement> application;
    std::optional<AXUIElement> window;
    // The focused element, kept only when it takes text.
    std::optional<AXUIElement> input;

    static constexpr double applicationTimeout = 0.15;
    static constexpr double inputTimeout = 0.08;

    // Records the target of that process: for this program its key window; for another
    // application, when the program may use accessibility, its focused window and text element.
    explicit ClipboardPasteTarget(int pid);

    // Whether the paste may still land here: the application is in front, and its focused window
    // and text element (this program's key window, for a local target) are the recorded ones.
    bool isCurrent() const;
    // Whether a target that is not current may still become so: the focus is on its way back
    // rather than elsewhere. No application is in front, or this program still is (its panel has
    // just hidden), or the target is in front without a focused window or element yet.
    bool focusOnItsWay() const;
};
