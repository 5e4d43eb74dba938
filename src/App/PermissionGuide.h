#pragma once

#include "App/PermissionGuideModel.h"
#include "App/PermissionKind.h"
#include "Base/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppState;

// Walks the user through granting a list of missing permissions, one step at a time. One
// instance per host (shared()). Main thread.
//
// Built so far: which permissions count as granted, the plan of a run, the System Settings
// window's frame and where the panel goes beside it; the run itself and the panel follow.
class PermissionGuide {
public:
    static PermissionGuide& shared();

    PermissionGuideModel model;
    // The state given to the last start.
    AppState* state = nullptr;
    // When set, decides for every kind whether it counts as granted, instead of the state.
    std::function<bool(PermissionKind)> grantedOverride;

    // The steps a start with `kinds` would walk, in order of first mention: granted permissions
    // left out, Input Monitoring replaced by Accessibility where Accessibility covers it.
    std::vector<PermissionKind> plan(const std::vector<PermissionKind>& kinds) const;

    // The System Settings window (the first normal window of the first running System Settings
    // wider than 300 and taller than 200 points) in screen coordinates (origin bottom left).
    static std::optional<Rect> settingsWindowFrame();
    // The panel's origin beside the System Settings window `settings`: below, right, left or above
    // it, the first side where the panel lies entirely within `bounds`; else over the window's
    // upper right part. Screen coordinates.
    static Point panelOrigin(const Rect& settings, const Rect& bounds);
    static constexpr Size panelSize{400, 92};

    bool isGranted(PermissionKind kind) const;
    // Accessibility was granted where it covers Input Monitoring, but Input Monitoring has not
    // taken effect in this process yet: a restart is needed.
    bool needsRelaunch() const;
};
