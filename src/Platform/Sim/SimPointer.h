#pragma once

#include "Base/Locked.h"
#include "Platform/Pointer.h"

// The simulated pointer: world state, moved by the mouse events that enter the event stream and by
// scripts.
class SimPointer final : public Pointer {
public:
    Point location() const override { return m_location.read(); }
    void warp(Point location) override { moveTo(location); }
    void moveTo(Point location) { m_location.write(location); }

private:
    mutable Locked<Point> m_location;
};
