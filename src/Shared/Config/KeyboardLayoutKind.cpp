#include "Shared/Config/KeyboardLayoutKind.h"

QString KeyboardLayoutKind::rawValue() const
{
    return m_case == mac ? QStringLiteral("mac") : QStringLiteral("windows");
}

std::optional<KeyboardLayoutKind> KeyboardLayoutKind::fromRawValue(const QString& raw)
{
    for (Case c : allCases)
        if (KeyboardLayoutKind(c).rawValue() == raw) return KeyboardLayoutKind(c);
    return std::nullopt;
}
