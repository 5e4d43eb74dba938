#pragma once

#include <QString>

#include <array>
#include <optional>

// How often the performance read-out samples and redraws. Stored as its raw value, a number of
// seconds.
class PerformanceRefreshInterval {
public:
    enum Case { twoSeconds, fiveSeconds, tenSeconds };

    constexpr PerformanceRefreshInterval(Case c = fiveSeconds) : m_case(c) { }
    static constexpr std::array<Case, 3> allCases{twoSeconds, fiveSeconds, tenSeconds};

    constexpr Case value() const { return m_case; }
    constexpr bool operator==(const PerformanceRefreshInterval&) const = default;

    // Seconds: 2, 5 or 10.
    int rawValue() const;
    int id() const { return rawValue(); }
    static std::optional<PerformanceRefreshInterval> fromRawValue(long long seconds);
    QString title() const;

private:
    Case m_case;
};
