#include "FileSearch/Panel/SystemFeatureOpening.h"

#include "FileSearch/Panel/SystemFeature.h"
#include "Platform/Host.h"
#include "Platform/SystemSound.h"
#include "Platform/Workspace.h"

#include <vector>

bool openSystemFeature(const SystemFeature& feature)
{
    Host& host = Host::current();
    if (host.workspace().open(feature.destination().url())) return true;
    host.service<SystemSound>()->beep();
    return false;
}

std::vector<SystemFeature> offeredSystemFeatures()
{
    const Workspace& workspace = Host::current().workspace();
    std::vector<SystemFeature> offered;
    for (const SystemFeature& feature : SystemFeature::catalog())
        if (workspace.hasSystemPlace(feature.destination().url())) offered.push_back(feature);
    return offered;
}
