#include "FileSearch/Query/FileSearchModified.h"

#include "FileSearch/Query/FileSearchCalendar.h"
#include "Shared/Localization.h"

QString FileSearchModified::rawValue() const
{
    switch (m_case) {
    case any: return QStringLiteral("any");
    case today: return QStringLiteral("today");
    case week: return QStringLiteral("week");
    case month: return QStringLiteral("month");
    case year: return QStringLiteral("year");
    case custom: break;
    }
    return QStringLiteral("custom");
}

std::optional<FileSearchModified> FileSearchModified::fromRawValue(const QString& raw)
{
    for (Case c : allCases)
        if (FileSearchModified(c).rawValue() == raw) return FileSearchModified(c);
    return std::nullopt;
}

QString FileSearchModified::title() const
{
    switch (m_case) {
    case any: return L("不限时间");
    case today: return L("今天");
    case week: return L("最近 7 天");
    case month: return L("最近 30 天");
    case year: return L("今年");
    case custom: break;
    }
    return L("自定义范围");
}

std::optional<double> FileSearchModified::since(double now, const FileSearchCalendar& calendar) const
{
    switch (m_case) {
    case today: return calendar.startOfDay(now);
    case week: return calendar.addingDays(-7, now);
    case month: return calendar.addingDays(-30, now);
    case year: return calendar.startOfYear(now);
    case any:
    case custom: break;
    }
    return std::nullopt;
}
