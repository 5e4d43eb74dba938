#pragma once

#include "Base/Geometry.h"

// The mouse pointer as the window system places it.
class Pointer {
public:
    // The installed host's, as Host::current().pointer() is, for code that uses this facility only.
    static Pointer& current();

    virtual ~Pointer();
    // Where the pointer is, in the window system's coordinates (origin at the top-left corner of
    // the primary display, y growing downwards), as event locations and window bounds are given.
    virtual Point location() const = 0;
    // Moves the pointer to a place in the same coordinates; 0 on success, else the window
    // system's error code.
    virtual int warp(Point to) = 0;
};
