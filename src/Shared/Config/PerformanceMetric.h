#pragma once

#include <array>

// The readings of the performance read-out, in their display order.
class PerformanceMetric {
public:
    enum Case { cpu, gpu, memory, temperature };

    constexpr PerformanceMetric(Case c = cpu) : m_case(c) {}
    static constexpr std::array<Case, 4> allCases{cpu, gpu, memory, temperature};

    constexpr Case value() const { return m_case; }
    constexpr bool operator==(const PerformanceMetric&) const = default;

private:
    Case m_case;
};
