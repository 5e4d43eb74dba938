#include "Shared/Config/PerformanceMenuBarStyle.h"

#include "Shared/Localization.h"

QString PerformanceMenuBarStyle::rawValue() const
{
    switch (m_case) {
    case icons: return QStringLiteral("icons");
    case trend: return QStringLiteral("trend");
    case text: break;
    }
    return QStringLiteral("text");
}

std::optional<PerformanceMenuBarStyle> PerformanceMenuBarStyle::fromRawValue(const QString& raw)
{
    for (Case c : allCases)
        if (PerformanceMenuBarStyle(c).rawValue() == raw) return PerformanceMenuBarStyle(c);
    return std::nullopt;
}

QString PerformanceMenuBarStyle::title() const
{
    switch (m_case) {
    case icons: return L("纯图标仪表");
    case trend: return L("折线走势");
    case text: break;
    }
    return L("文字读数");
}
