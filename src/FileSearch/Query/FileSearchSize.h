#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// How large a file must be: a size class or a custom range.
class FileSearchSize {
public:
    enum Case { any, underMB, medium, large, overGB, custom };

    constexpr FileSearchSize(Case c = any) : m_case(c) { }
    static constexpr std::array<Case, 6> allCases{any, underMB, medium, large, overGB, custom};

    Case value() const { return m_case; }
    bool operator==(const FileSearchSize&) const = default;

    QString rawValue() const;
    static std::optional<FileSearchSize> fromRawValue(const QString& raw);
    QString title() const;

    // The bytes of a size class: from `lower` (inclusive) to `upper` (exclusive). Absent for `any`
    // and `custom`.
    struct ByteRange {
        std::int64_t lower = 0;
        std::int64_t upper = 0;
    };
    std::optional<ByteRange> byteRange() const;

private:
    Case m_case;
};
