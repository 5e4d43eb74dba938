#include "Shared/Config/SideButtonAction.h"

QString SideButtonAction::rawValue() const
{
    switch (m_case) {
    case back: return QStringLiteral("back");
    case forward: return QStringLiteral("forward");
    case copy: return QStringLiteral("copy");
    case paste: return QStringLiteral("paste");
    case closeTab: return QStringLiteral("closeTab");
    case refresh: return QStringLiteral("refresh");
    case taskView: return QStringLiteral("taskView");
    case showDesktop: return QStringLiteral("showDesktop");
    case clipboardHistory: return QStringLiteral("clipboardHistory");
    case fileSearch: return QStringLiteral("fileSearch");
    case shortcut: return QStringLiteral("shortcut");
    case none: break;
    }
    return QStringLiteral("none");
}

std::optional<SideButtonAction> SideButtonAction::fromRawValue(const QString& raw)
{
    for (Case c : allCases)
        if (SideButtonAction(c).rawValue() == raw) return SideButtonAction(c);
    return std::nullopt;
}
