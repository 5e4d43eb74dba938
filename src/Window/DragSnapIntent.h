#pragma once

#include "Base/Geometry.h"
#include "Window/WindowLayout.h"

#include <optional>
#include <vector>

// Which snap target is armed while a window is dragged, event by event. A target on an outer edge
// of the desktop arms at once; one on an edge that borders another screen arms only after the
// pointer has dwelt near one spot, never shortly after the pointer changed screens, and is kept with
// a wider band than the one needed to find it. A plain value: the caller passes each event's time
// in seconds and calls `update` again at `deadline` when one is set.
struct DragSnapIntent {
    // The whole frames of the screens, in the order of the screens list, fixed for the drag.
    std::vector<Rect> screens;
    std::optional<int> screen;
    Point lastPoint;
    // Never decreases.
    double lastTime = 0;
    // A shared-edge target cannot arm before this time.
    double protectedUntil = 0;
    std::optional<WindowLayout::DragTarget> candidate;
    double enteredAt = 0;
    Point anchor;
    std::optional<WindowLayout::DragTarget> target;
    std::optional<double> deadline;

    // The state at mouse down, for a press at `point` at `time`.
    static DragSnapIntent begin(std::vector<Rect> screenFrames, Point point, double time);

    void update(Point cursor, double time);

    bool operator==(const DragSnapIntent&) const = default;
};
