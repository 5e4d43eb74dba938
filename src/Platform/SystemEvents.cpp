#include "Platform/SystemEvents.h"

SystemEvents::~SystemEvents() = default;
