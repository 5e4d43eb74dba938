#pragma once

#include "Base/Locked.h"
#include "Platform/Pointer.h"

// The simulated pointer: world state, moved by the mouse events that enter the event stream and by
// scripts.
class SimPointer final : public Pointer {
public:
    Point location() const override { return m_location.read(); }
    void moveTo(Point location) { m_location.write(location); }
    // Moves the simulated pointer, or fails with the code a script set (0: no failure).
    int warp(Point to) override
    {
        const int code = m_warpFailure.read();
        if (code == 0) m_location.write(to);
        return code;
    }
    void setWarpFailure(int code) { m_warpFailure.write(code); }

private:
    mutable Locked<Point> m_location;
    Locked<int> m_warpFailure{0};
};
