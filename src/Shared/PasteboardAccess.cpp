#include "Shared/PasteboardAccess.h"

#include "Platform/Host.h"
#include "Platform/Pasteboard.h"
#include "Platform/Permissions.h"
#include "Platform/UserDefaults.h"
#include "Shared/Permissions.h"

namespace PasteboardAccess {

Status status()
{
    Host& host = Host::current();
    const OperatingSystemVersion version = host.permissions().operatingSystemVersion();
    if (!version.isAtLeast(15, 4)) return Status::allowed;
    switch (host.permissions().pasteboardAccessBehavior()) {
    case SystemPermissions::pasteboardAsk: return Status::needsSetup;
    case SystemPermissions::pasteboardAlwaysDeny: return Status::denied;
    case SystemPermissions::pasteboardDefault: break;
    default: return Status::allowed;
    }
    if (version.majorVersion < 26) return Status::allowed;
    return host.userDefaults().boolean(requestedKey).value_or(false) ? Status::allowed : Status::needsSetup;
}

void request()
{
    Host& host = Host::current();
    host.userDefaults().setBool(requestedKey, true);
    (void)host.pasteboard().string(PasteboardType::string);
    Permissions::open(Permissions::pasteboardPane);
}

}  // namespace PasteboardAccess
