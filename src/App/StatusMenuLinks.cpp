#include "App/StatusMenuLinks.h"

#include "Platform/Displays.h"
#include "Platform/Host.h"

#include <algorithm>

double PerformanceLink::backingScale()
{
    double scale = 2;
    for (const auto& display : Host::current().displays().displays()) scale = std::max(scale, display.backingScale);
    return scale;
}
