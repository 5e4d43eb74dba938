#include "Platform/Permissions.h"

SystemPermissions::~SystemPermissions() = default;

bool SystemPermissions::preflightScreenCaptureAccess() const
{
    const std::optional<int> answer = accessPreflight(QStringLiteral("kTCCServiceScreenCapture"));
    return !answer || *answer == 0;
}
