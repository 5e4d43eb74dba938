#include "Platform/SystemTiling.h"

SystemTiling::~SystemTiling() = default;
