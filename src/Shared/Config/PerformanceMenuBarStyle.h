#pragma once

#include <QString>

#include <array>
#include <optional>

// How the performance read-out is drawn in the menu bar. Stored as its raw value.
class PerformanceMenuBarStyle {
public:
    enum Case { text, icons, trend };

    constexpr PerformanceMenuBarStyle(Case c = text) : m_case(c) { }
    static constexpr std::array<Case, 3> allCases{text, icons, trend};

    constexpr Case value() const { return m_case; }
    constexpr bool operator==(const PerformanceMenuBarStyle&) const = default;

    QString rawValue() const;
    QString id() const { return rawValue(); }
    static std::optional<PerformanceMenuBarStyle> fromRawValue(const QString& raw);
    QString title() const;

private:
    Case m_case;
};
