#include "FileSearch/Query/FileSearchSize.h"

#include "Shared/Localization.h"

#include <limits>

QString FileSearchSize::rawValue() const
{
    switch (m_case) {
    case any: return QStringLiteral("any");
    case underMB: return QStringLiteral("underMB");
    case medium: return QStringLiteral("medium");
    case large: return QStringLiteral("large");
    case overGB: return QStringLiteral("overGB");
    case custom: break;
    }
    return QStringLiteral("custom");
}

std::optional<FileSearchSize> FileSearchSize::fromRawValue(const QString& raw)
{
    for (Case c : allCases)
        if (FileSearchSize(c).rawValue() == raw) return FileSearchSize(c);
    return std::nullopt;
}

QString FileSearchSize::title() const
{
    switch (m_case) {
    case any: return LFor("any file size", "不限");
    case underMB: return QStringLiteral("< 1 MB");
    case medium: return QStringLiteral("1–100 MB");
    case large: return QStringLiteral("100 MB–1 GB");
    case overGB: return QStringLiteral("≥ 1 GB");
    case custom: break;
    }
    return L("自定义范围");
}

std::optional<FileSearchSize::ByteRange> FileSearchSize::byteRange() const
{
    constexpr std::int64_t mb = 1'048'576, gb = 1'073'741'824;
    switch (m_case) {
    case underMB: return ByteRange{0, mb};
    case medium: return ByteRange{mb, 100 * mb};
    case large: return ByteRange{100 * mb, gb};
    case overGB: return ByteRange{gb, std::numeric_limits<std::int64_t>::max()};
    case any:
    case custom: break;
    }
    return std::nullopt;
}
