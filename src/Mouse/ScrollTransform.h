#pragma once

#include <cstdint>
#include <optional>

// The arithmetic of one scroll axis: which way the wheel physically turned.
namespace ScrollTransform {

// One axis of a scroll event.
struct Axis {
    std::int64_t line = 0;
    double fixedPoint = 0;
    std::int64_t point = 0;
    bool operator==(const Axis&) const = default;
};

// The sign of a movement on the axis: from the fixed-point delta when it is not zero (a NaN counts
// as negative), else the line delta, else the point delta; 0 when all three are zero.
int sign(const Axis& axis);

// Whether the wheel moved physically up (away from the user); absent when the axis did not move.
// `invertedFromDevice`: the deltas were inverted from the device (natural scrolling).
std::optional<bool> isPhysicallyUp(const Axis& axis, bool invertedFromDevice);

}  // namespace ScrollTransform
