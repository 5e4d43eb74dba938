#pragma once

#include "Base/Geometry.h"

// The mouse pointer as the window system places it.
class Pointer {
public:
    virtual ~Pointer();
    // Where the pointer is, in the window system's coordinates (origin at the top-left corner of
    // the primary display, y growing downwards), as event locations and window bounds are given.
    virtual Point location() const = 0;
    // Moves the pointer to `location` (the same coordinates) without a mouse event: no tap sees it.
    virtual void warp(Point location) = 0;
};
