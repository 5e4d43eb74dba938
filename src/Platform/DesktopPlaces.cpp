#include "Platform/DesktopPlaces.h"

DesktopPlaces::~DesktopPlaces() = default;
