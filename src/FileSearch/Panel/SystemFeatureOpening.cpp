#include "FileSearch/Panel/SystemFeatureOpening.h"

#include "FileSearch/Panel/SystemFeature.h"
#include "Platform/HostServices.h"
#include "Platform/SystemSound.h"
#include "Platform/Workspace.h"

#include <vector>

bool openSystemFeature(const SystemFeature& feature)
{
    if (Workspace::current().open(feature.destination().url())) return true;
    HostServices::current().service<SystemSound>()->beep();
    return false;
}

std::vector<SystemFeature> offeredSystemFeatures()
{
    const Workspace& workspace = Workspace::current();
    std::vector<SystemFeature> offered;
    for (const SystemFeature& feature : SystemFeature::catalog())
        if (workspace.hasSystemPlace(feature.destination().url())) offered.push_back(feature);
    return offered;
}
