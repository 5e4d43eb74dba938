#include "App/StatusMenuLinks.h"

#include "Performance/PerformanceMenuBarImage.h"

double PerformanceLink::backingScale() { return PerformanceMenuBarImage::backingScale(); }
