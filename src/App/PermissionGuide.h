#pragma once

#include "App/PermissionGuideModel.h"
#include "App/PermissionKind.h"

#include <functional>
#include <memory>
#include <vector>

class AppState;

// Walks the user through granting a list of missing permissions, one step at a time. One
// instance per host (shared()). Main thread.
//
// Built so far: which permissions count as granted and the plan of a run; the run itself, the
// panel and its placement follow.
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

    bool isGranted(PermissionKind kind) const;
    // Accessibility was granted where it covers Input Monitoring, but Input Monitoring has not
    // taken effect in this process yet: a restart is needed.
    bool needsRelaunch() const;
};
