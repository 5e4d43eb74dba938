#include "Platform/Permissions.h"

SystemPermissions::~SystemPermissions() = default;
