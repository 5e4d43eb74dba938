#include "FileSearch/Panel/SystemFeatureOpening.h"

#include "FileSearch/Panel/SystemFeature.h"
#include "Platform/Host.h"
#include "Platform/SystemSound.h"
#include "Platform/Workspace.h"

bool openSystemFeature(const SystemFeature& feature)
{
    Host& host = Host::current();
    if (host.workspace().open(feature.destination().url())) return true;
    host.service<SystemSound>()->beep();
    return false;
}
