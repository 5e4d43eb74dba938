#include "Platform/Sim/SimWorldOptions.h"

#include "Platform/Sim/SimWorld.h"

SimWorldOptions::SimWorldOptions() = default;
SimWorldOptions::~SimWorldOptions() = default;
SimWorldOptions::SimWorldOptions(SimWorldOptions&&) noexcept = default;
SimWorldOptions& SimWorldOptions::operator=(SimWorldOptions&&) noexcept = default;
