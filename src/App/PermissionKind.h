#pragma once

// The permission kinds live with the shared services; kept here for the shell's includes.
#include "Shared/PermissionKind.h"
