#include "Platform/AppleEvents.h"
#include "Platform/Linux/LinuxFacilities.h"

namespace {

class LinuxAppleEvents final : public AppleEvents {
public:
    int determinePermissionToAutomateTarget(const QString&, FourCharCode, FourCharCode, bool) override
    {
        return AEStatus::procNotFound;
    }
    AppleEventReply send(const AppleEvent&, int, Duration) override { return {AEStatus::procNotFound, {}}; }
};

}  // namespace

std::unique_ptr<AppleEvents> makeLinuxAppleEvents() { return std::make_unique<LinuxAppleEvents>(); }
