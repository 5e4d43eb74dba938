#include "Platform/Linux/LinuxFacilities.h"

#include "Platform/Sim/SimWorkspace.h"

#include <QDesktopServices>

namespace {

class LinuxWorkspace final : public SimWorkspace {
public:
    using SimWorkspace::SimWorkspace;

    bool open(const QUrl& url) override
    {
        if (url.isEmpty() || !url.isValid()) return false;
        return QDesktopServices::openUrl(url);
    }
};

} // namespace

std::unique_ptr<SimWorkspace> makeLinuxWorkspace(std::shared_ptr<SimDesktop> desktop)
{
    return std::make_unique<LinuxWorkspace>(std::move(desktop));
}
