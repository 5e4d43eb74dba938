#include "App/StatusMenuStandIns.h"

#include "Base/Log.h"

void StandInUpdater::check(bool manual)
{
    Log::app().notice(QStringLiteral("检查更新尚未接入（manual=%1）").arg(manual ? QStringLiteral("true") : QStringLiteral("false")));
}

void StandInUpdater::showUpdateWindow(bool, Point)
{
    Log::app().notice(QStringLiteral("更新窗口尚未接入"));
}
