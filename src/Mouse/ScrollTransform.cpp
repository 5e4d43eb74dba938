#include "Mouse/ScrollTransform.h"

namespace ScrollTransform {

int sign(const Axis& axis)
{
    if (axis.fixedPoint != 0) return axis.fixedPoint > 0 ? 1 : -1;  // NaN: not greater than zero
    if (axis.line != 0) return axis.line > 0 ? 1 : -1;
    if (axis.point != 0) return axis.point > 0 ? 1 : -1;
    return 0;
}

std::optional<bool> isPhysicallyUp(const Axis& axis, bool invertedFromDevice)
{
    const int s = sign(axis);
    if (s == 0) return std::nullopt;
    return (s > 0) != invertedFromDevice;
}

}  // namespace ScrollTransform
