#include "Shared/InputDevice.h"

#include <QHash>

std::size_t std::hash<InputDevice>::operator()(const InputDevice& d) const noexcept
{
    return qHashMulti(0, d.key, d.name, d.vendorID, d.productID);
}
