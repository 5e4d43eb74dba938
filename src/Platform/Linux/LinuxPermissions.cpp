#include "Platform/Linux/LinuxFacilities.h"

#include "Platform/Permissions.h"

#include <QDir>

namespace {

// Linux guards none of these: every probe answers granted, and the pasteboard may always be read.
// The version reported is the oldest system the program supports, which has no later gates.
class LinuxPermissions final : public SystemPermissions {
public:
    bool isProcessTrusted(bool) override { return true; }
    bool preflightListenEventAccess() const override { return true; }
    bool requestListenEventAccess() override { return true; }
    std::optional<int> accessPreflight(const QString&) const override { return 0; }
    QString homeDirectory() const override { return QDir::homePath(); }
    int pasteboardAccessBehavior() const override { return pasteboardAlwaysAllow; }
    // Answered as 15: links show the pointing hand, as Linux users expect; native buttons get no
    // extra hover tint (the Qt style shows its own hover).
    OperatingSystemVersion operatingSystemVersion() const override { return {15, 0, 0}; }
};

} // namespace

std::unique_ptr<SystemPermissions> makeLinuxPermissions() { return std::make_unique<LinuxPermissions>(); }
