#pragma once

#include <QString>

#include <array>

// The pointer speeds offered to the user, with their labels.
namespace PointerSpeed {

inline constexpr std::array<double, 18> steps{0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1, 1.25, 1.5,
                                              1.75, 2,     2.5, 3,     3.5,  4,     5, 6,    8};

// Index of the step nearest to `value`; a tie keeps the lower index, a value that is not a
// number gives 0.
int nearestStep(double value);

// The label of a speed: the number with at most three decimals and no trailing zeros, "倍" after it.
QString describe(double speed);

}  // namespace PointerSpeed
