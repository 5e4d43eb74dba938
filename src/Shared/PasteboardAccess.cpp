#include "Shared/PasteboardAccess.h"

#include "Platform/Pasteboard.h"
#include "Platform/Permissions.h"
#include "Platform/UserDefaults.h"
#include "Shared/Permissions.h"

namespace PasteboardAccess {

Status status()
{
    const OperatingSystemVersion version = SystemPermissions::current().operatingSystemVersion();
    if (!version.isAtLeast(15, 4)) return Status::allowed;
    switch (SystemPermissions::current().pasteboardAccessBehavior()) {
    case SystemPermissions::pasteboardAsk: return Status::needsSetup;
    case SystemPermissions::pasteboardAlwaysDeny: return Status::denied;
    case SystemPermissions::pasteboardDefault: break;
    default: return Status::allowed;
    }
    if (version.majorVersion < 26) return Status::allowed;
    return UserDefaults::current().boolean(requestedKey).value_or(false) ? Status::allowed : Status::needsSetup;
}

void request()
{
    UserDefaults::current().setBool(requestedKey, true);
    (void)Pasteboard::current().string(PasteboardType::string);
    Permissions::open(Permissions::pasteboardPane);
}

}  // namespace PasteboardAccess
