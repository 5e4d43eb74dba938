#pragma once

#include "Base/Geometry.h"
#include "Platform/ListedDisplay.h"

#include <optional>

class QWidget;

// Placing the program's own windows on the display where the user works. Rectangles and points are
// in the window system's coordinates (origin at the bottom-left corner of the primary display).
namespace WindowPlacement {

// The display whose frame holds the point: first with the maximum edges outside, then (a pointer
// resting on the desktop's far right or top edge) with every edge inside.
std::optional<ListedDisplay> screen(Point containing);

// The display for a window opened at the pointer: the one holding it, else the main display, else
// the first; absent only when there is no display.
std::optional<ListedDisplay> pointerScreen(Point at);

// The display that shows the largest part of the frame (a window's screen); absent when the frame
// lies on none.
std::optional<ListedDisplay> displayShowing(const Rect& frame);

// The frame fitted into the visible frame: no larger than it, and centred in it or pushed inside
// by the least amount.
Rect fittedFrame(const Rect& frame, const Rect& in, bool centered);

// Fits the window into the display's visible frame, centring it when asked or when its centre lies
// off the display; sets a frame only when it changes. Nothing happens without a display.
void place(QWidget* window, const std::optional<ListedDisplay>& on, bool centered);

}  // namespace WindowPlacement
