#pragma once

#include <QString>

#include <array>
#include <functional>
#include <optional>

// What a mouse side button does. Stored as its raw value.
class SideButtonAction {
public:
    enum Case {
        back,
        forward,
        copy,
        paste,
        closeTab,
        refresh,
        taskView,
        showDesktop,
        clipboardHistory,
        fileSearch,
        shortcut,
        none,
    };

    constexpr SideButtonAction(Case c = back) : m_case(c) { }
    static constexpr std::array<Case, 12> allCases{
        back, forward, copy, paste, closeTab, refresh, taskView, showDesktop, clipboardHistory, fileSearch, shortcut, none};

    constexpr Case value() const { return m_case; }
    constexpr bool operator==(const SideButtonAction&) const = default;

    QString rawValue() const;
    QString id() const { return rawValue(); }
    // The localised name the settings list shows.
    QString title() const;
    static std::optional<SideButtonAction> fromRawValue(const QString& raw);

private:
    Case m_case;
};

template <>
struct std::hash<SideButtonAction> {
    std::size_t operator()(SideButtonAction action) const noexcept;
};
