#include "Platform/Sim/MacDesktopPlaces.h"

QString MacDesktopPlaces::fileManagerName(const QLocale& locale) const
{
    return locale.language() == QLocale::Chinese ? QStringLiteral("访达") : QStringLiteral("Finder");
}

std::optional<QString> MacDesktopPlaces::systemMonitorName(const QLocale& locale) const
{
    return locale.language() == QLocale::Chinese ? QStringLiteral("活动监视器") : QStringLiteral("Activity Monitor");
}
