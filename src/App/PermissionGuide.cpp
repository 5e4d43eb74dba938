#include "App/PermissionGuide.h"

#include "App/AppState.h"
#include "Platform/Host.h"

#include <algorithm>

PermissionGuide& PermissionGuide::shared()
{
    return *Host::current().service<PermissionGuide>();
}

bool PermissionGuide::isGranted(PermissionKind kind) const
{
    if (grantedOverride) return grantedOverride(kind);
    if (!state) return false;
    switch (kind) {
    case PermissionKind::accessibility: return state->accessibilityGranted.value();
    case PermissionKind::inputMonitoring: return state->inputMonitoringGranted.value();
    case PermissionKind::pasteboard: return state->pasteboardAccess.value() == PasteboardAccess::Status::allowed;
    case PermissionKind::fullDiskAccess: return state->fullDiskAccessGranted;
    }
    return false;
}

std::vector<PermissionKind> PermissionGuide::plan(const std::vector<PermissionKind>& kinds) const
{
    std::vector<PermissionKind> steps;
    for (PermissionKind kind : kinds) {
        if (isGranted(kind)) continue;
        if (kind == PermissionKind::inputMonitoring && PermissionKinds::accessibilityCoversInputMonitoring()) {
            if (isGranted(PermissionKind::accessibility)) continue;
            kind = PermissionKind::accessibility;
        }
        if (std::find(steps.begin(), steps.end(), kind) == steps.end()) steps.push_back(kind);
    }
    return steps;
}

bool PermissionGuide::needsRelaunch() const
{
    return !grantedOverride && state && PermissionKinds::accessibilityCoversInputMonitoring()
        && state->accessibilityGranted.value() && !state->inputMonitoringGranted.value();
}
