#include "Shared/Config/PerformanceMenuBarStyle.h"

#include "Shared/Config/RawValueTable.h"
#include "Shared/Localization.h"

namespace {
constexpr const char* performanceMenuBarStyleRawValues[] = {"text", "icons", "trend"};
static_assert(std::size(performanceMenuBarStyleRawValues) == PerformanceMenuBarStyle::allCases.size());
}

QString PerformanceMenuBarStyle::rawValue() const { return QString::fromLatin1(performanceMenuBarStyleRawValues[m_case]); }

std::optional<PerformanceMenuBarStyle> PerformanceMenuBarStyle::fromRawValue(const QString& raw)
{
    if (const auto index = RawValueTable::indexOf(performanceMenuBarStyleRawValues, raw))
        return PerformanceMenuBarStyle(Case(*index));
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
