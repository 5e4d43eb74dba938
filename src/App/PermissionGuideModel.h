#pragma once

#include "App/PermissionKind.h"
#include "Base/Published.h"

// What the permission guide's panel shows: the current step's permission, its number and the
// number of steps, whether it has been granted, and whether the program is about to restart.
class PermissionGuideModel {
public:
    Published<PermissionKind> kind{PermissionKind::accessibility};
    Published<int> step{1};
    Published<int> total{1};
    Published<bool> granted{false};
    Published<bool> relaunching{false};
};
