#include "App/PermissionGuide.h"

#include "App/AppState.h"
#include "Platform/Displays.h"
#include "Platform/Host.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"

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

std::optional<Rect> PermissionGuide::settingsWindowFrame()
{
    Host& host = Host::current();
    std::optional<int> pid;
    for (const auto& app : host.workspace().runningApplications())
        if (app.bundleIdentifier == QStringLiteral("com.apple.systempreferences")) {
            pid = app.pid;
            break;
        }
    if (!pid) return std::nullopt;
    for (const auto& window : host.windowServer().onScreenWindows()) {
        if (window.ownerPID != *pid || window.layer != 0) continue;
        if (!(window.bounds.size.width > 300 && window.bounds.size.height > 200)) continue;
        const auto screens = host.displays().displays();
        if (screens.empty()) return std::nullopt;
        Rect frame = window.bounds;
        frame.origin.y = screens.front().frame.maxY() - window.bounds.maxY();
        return frame;
    }
    return std::nullopt;
}

Point PermissionGuide::panelOrigin(const Rect& s, const Rect& bounds)
{
    const double w = panelSize.width;
    const double h = panelSize.height;
    const Point candidates[] = {
        {s.midX() - w / 2, s.minY() - h - 12},  // below
        {s.maxX() + 12, s.midY() - h / 2},      // right
        {s.minX() - w - 12, s.midY() - h / 2},  // left
        {s.midX() - w / 2, s.maxY() + 12},      // above
    };
    for (const Point& origin : candidates)
        if (bounds.contains(Rect{origin, panelSize})) return origin;
    return {s.maxX() - w - 16, s.maxY() - h - 60};
}
