#include "Window/NativeTiling.h"

#include "Platform/Host.h"
#include "Platform/SystemTiling.h"

namespace NativeTiling {

bool enabled(const QString& key) { return Host::current().systemTiling().enabled(key); }

void disableDragTiling() { Host::current().systemTiling().disableDragTiling(); }

void openSystemSettings() { Host::current().systemTiling().openSystemSettings(); }

std::optional<SystemTiling::EdgeAction> edgeAction() { return Host::current().systemTiling().edgeAction(); }

}  // namespace NativeTiling
