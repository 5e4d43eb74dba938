#include "Window/NativeTiling.h"

#include "Platform/SystemTiling.h"

namespace NativeTiling {

bool enabled(const QString& key) { return SystemTiling::current().enabled(key); }

void disableDragTiling() { SystemTiling::current().disableDragTiling(); }

void openSystemSettings() { SystemTiling::current().openSystemSettings(); }

std::optional<SystemTiling::EdgeAction> edgeAction() { return SystemTiling::current().edgeAction(); }

}  // namespace NativeTiling
