#pragma once

#include <QString>

#include <array>

// The readings of the performance read-out, in their display order.
class PerformanceMetric {
public:
    enum Case { cpu, gpu, memory, temperature };

    constexpr PerformanceMetric(Case c = cpu) : m_case(c) { }
    static constexpr std::array<Case, 4> allCases{cpu, gpu, memory, temperature};

    constexpr Case value() const { return m_case; }
    constexpr bool operator==(const PerformanceMetric&) const = default;
    constexpr Case id() const { return m_case; }

    // "CPU", "GPU", "内存", "芯片温度" (the last two localised).
    QString title() const;

private:
    Case m_case;
};
