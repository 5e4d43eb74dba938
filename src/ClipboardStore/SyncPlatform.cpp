#include "ClipboardStore/SyncPlatform.h"

QString SyncPlatform::rawValue() const
{
    switch (m_case) {
    case macos: return QStringLiteral("macos");
    case windows: return QStringLiteral("windows");
    case other: break;
    }
    return QStringLiteral("other");
}

std::optional<SyncPlatform> SyncPlatform::fromRawValue(const QString& raw)
{
    for (Case c : allCases)
        if (SyncPlatform(c).rawValue() == raw) return SyncPlatform(c);
    return std::nullopt;
}

SyncPlatform SyncPlatform::fromLenientText(const QString& text)
{
    const QString lower = text.toLower();
    if (lower == QLatin1String("macos")) return macos;
    if (lower == QLatin1String("windows")) return windows;
    return other;
}
