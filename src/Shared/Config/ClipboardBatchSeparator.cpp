#include "Shared/Config/ClipboardBatchSeparator.h"

#include "Shared/Localization.h"

QString ClipboardBatchSeparator::rawValue() const
{
    switch (m_case) {
    case newline: return QStringLiteral("newline");
    case space: return QStringLiteral("space");
    case comma: return QStringLiteral("comma");
    case tab: return QStringLiteral("tab");
    case none: break;
    }
    return QStringLiteral("none");
}

std::optional<ClipboardBatchSeparator> ClipboardBatchSeparator::fromRawValue(const QString& raw)
{
    for (Case c : allCases)
        if (ClipboardBatchSeparator(c).rawValue() == raw) return ClipboardBatchSeparator(c);
    return std::nullopt;
}

QString ClipboardBatchSeparator::title() const
{
    switch (m_case) {
    case newline: return L("换行");
    case space: return L("空格");
    case comma: return L("逗号");
    case tab: return QStringLiteral("Tab");
    case none: break;
    }
    return L("不分隔");
}
