#pragma once

#include "Base/Geometry.h"
#include "Platform/TextRange.h"

#include <optional>

class AXUIElement;

// Where the text caret of the front application is, asked through accessibility. Rectangles are
// in the window system's coordinates (origin at the bottom-left corner of the first display), a
// caret being a zero-width rectangle as tall as its line. Every failed request gives absent.
namespace CaretLocator {

// The messaging time-out set on the text element asked.
inline constexpr double messagingTimeout = 0.08;

// The caret of the system-wide focused element, when it takes text.
std::optional<Rect> caretRect();
// The caret of a text element: at the end of its selection.
std::optional<Rect> caretRect(const AXUIElement& element);
// The bounds of a character range in accessibility coordinates (origin at the top left); absent
// unless finite and of positive height.
std::optional<Rect> bounds(TextRange range, const AXUIElement& element);

}  // namespace CaretLocator

// Where the clipboard panel opens, and whether it lies above the caret (or anchor, or pointer).
struct ClipboardPanelPlacement {
    Rect frame;
    bool opensAbove = false;
    bool operator==(const ClipboardPanelPlacement&) const = default;
};
