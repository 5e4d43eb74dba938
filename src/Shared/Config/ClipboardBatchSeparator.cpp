#include "Shared/Config/ClipboardBatchSeparator.h"

#include "Shared/Config/RawValueTable.h"
#include "Shared/Localization.h"

namespace {
constexpr const char* clipboardBatchSeparatorRawValues[] = {"newline", "space", "comma", "tab", "none"};
static_assert(std::size(clipboardBatchSeparatorRawValues) == ClipboardBatchSeparator::allCases.size());
}

QString ClipboardBatchSeparator::rawValue() const { return QString::fromLatin1(clipboardBatchSeparatorRawValues[m_case]); }

std::optional<ClipboardBatchSeparator> ClipboardBatchSeparator::fromRawValue(const QString& raw)
{
    if (const auto index = RawValueTable::indexOf(clipboardBatchSeparatorRawValues, raw))
        return ClipboardBatchSeparator(Case(*index));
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
