#pragma once

#include <QString>

#include <array>
#include <functional>
#include <optional>

// How a keyboard's modifier row is arranged: like a PC keyboard (windows) or like an Apple one
// (mac). Stored as its raw value.
class KeyboardLayoutKind {
public:
    enum Case { windows, mac };

    constexpr KeyboardLayoutKind(Case c = windows) : m_case(c) { }
    static constexpr std::array<Case, 2> allCases{windows, mac};

    constexpr Case value() const { return m_case; }
    constexpr bool operator==(const KeyboardLayoutKind&) const = default;

    QString rawValue() const;
    QString id() const { return rawValue(); }
    static std::optional<KeyboardLayoutKind> fromRawValue(const QString& raw);

private:
    Case m_case;
};

template <>
struct std::hash<KeyboardLayoutKind> {
    std::size_t operator()(KeyboardLayoutKind kind) const noexcept { return std::size_t(kind.value()); }
};
