#include "Settings/NativeTilingStatus.h"

#include "Platform/HostServices.h"
#include "Platform/Permissions.h"
#include "Platform/RunningApplication.h"
#include "Platform/Workspace.h"
#include "Window/NativeTiling.h"

#include <QCoreApplication>

std::shared_ptr<NativeTilingStatus> NativeTilingStatus::shared() { return HostServices::current().service<NativeTilingStatus>(); }

NativeTilingStatus::NativeTilingStatus() : conflicting(compute()), m_self(std::make_shared<NativeTilingStatus*>(this))
{
    m_activation = Workspace::current().addActivationObserver(
        [weak = std::weak_ptr<NativeTilingStatus*>(m_self)](Workspace::ActivationChange change,
                                                            const std::optional<Workspace::RunningApplication>& app) {
            if (change != Workspace::ActivationChange::didActivate || !app) return;
            if (app->pid != int(QCoreApplication::applicationPid())) return;
            if (const auto self = weak.lock()) (*self)->refresh();
        });
}

bool NativeTilingStatus::systemTilingOn()
{
    if (SystemPermissions::current().operatingSystemVersion().majorVersion < firstTilingMajorVersion) return false;
    return NativeTiling::enabled(NativeTiling::edgeDragKey()) || NativeTiling::enabled(NativeTiling::topEdgeDragKey());
}

bool NativeTilingStatus::compute() { return systemTilingOn() || NativeTiling::edgeAction().has_value(); }

void NativeTilingStatus::refresh()
{
    const bool value = compute();
    if (value != conflicting.value()) conflicting.set(value);
}
