#pragma once

#include "Base/Geometry.h"

// The mouse pointer as the window system places it.
class Pointer {
public:
    virtual ~Pointer();
    // Where the pointer is, in the window system's coordinates (origin at the top-left corner of
    // the primary display, y growing downwards), as event locations and window bounds are given.
    virtual Point location() const = 0;
    // Moves the pointer to a point in the same coordinates; the window system then reports the
    // move to the window under it as a pointer motion.
    virtual void warp(Point to) = 0;
};
