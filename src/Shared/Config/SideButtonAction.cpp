#include "Shared/Config/SideButtonAction.h"

#include "Shared/Config/RawValueTable.h"

namespace {
constexpr const char* sideButtonActionRawValues[] = {"back",     "forward",     "copy",          "paste",
                                     "closeTab", "refresh",     "taskView",      "showDesktop",
                                     "clipboardHistory", "fileSearch", "shortcut", "none"};
static_assert(std::size(sideButtonActionRawValues) == SideButtonAction::allCases.size());
}

QString SideButtonAction::rawValue() const { return QString::fromLatin1(sideButtonActionRawValues[m_case]); }

std::optional<SideButtonAction> SideButtonAction::fromRawValue(const QString& raw)
{
    if (const auto index = RawValueTable::indexOf(sideButtonActionRawValues, raw)) return SideButtonAction(Case(*index));
    return std::nullopt;
}
