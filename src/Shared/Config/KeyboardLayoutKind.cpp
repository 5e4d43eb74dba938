#include "Shared/Config/KeyboardLayoutKind.h"

#include "Shared/Config/RawValueTable.h"

namespace {
constexpr const char* rawValues[] = {"windows", "mac"};
static_assert(std::size(rawValues) == KeyboardLayoutKind::allCases.size());
}

QString KeyboardLayoutKind::rawValue() const { return QString::fromLatin1(rawValues[m_case]); }

std::optional<KeyboardLayoutKind> KeyboardLayoutKind::fromRawValue(const QString& raw)
{
    if (const auto index = RawValueTable::indexOf(rawValues, raw)) return KeyboardLayoutKind(Case(*index));
    return std::nullopt;
}
