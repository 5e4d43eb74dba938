#include "Shared/Config/KeyboardLayoutKind.h"

#include "Shared/Config/RawValueTable.h"

namespace {
constexpr const char* keyboardLayoutKindRawValues[] = {"windows", "mac"};
static_assert(std::size(keyboardLayoutKindRawValues) == KeyboardLayoutKind::allCases.size());
}

QString KeyboardLayoutKind::rawValue() const { return QString::fromLatin1(keyboardLayoutKindRawValues[m_case]); }

std::optional<KeyboardLayoutKind> KeyboardLayoutKind::fromRawValue(const QString& raw)
{
    if (const auto index = RawValueTable::indexOf(keyboardLayoutKindRawValues, raw)) return KeyboardLayoutKind(Case(*index));
    return std::nullopt;
}
