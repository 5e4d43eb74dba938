#pragma once

#include "Base/Geometry.h"
#include "Base/Locked.h"

#include <cstdint>
#include <map>
#include <set>

// What the pinned pictures tell the rest of the program, one record pair per host: the window
// numbers of the pins that the pointer is over, and every shown pin's frame in the window system's
// bottom-left screen coordinates (origin at the bottom-left corner of the primary display). The
// pins' windows write them; the mouse engine reads them on the event-tap thread, so that a wheel
// over a pin reaches it raw. Each record is copied out whole under its lock.
class ScreenPinRecords {
public:
    // The records of the current host.
    static ScreenPinRecords& shared();

    Locked<std::set<std::uint32_t>> hovered;
    Locked<std::map<std::uint32_t, Rect>> frames;
};
