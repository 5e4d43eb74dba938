#pragma once

#include "Shared/UI/Theme.h"

#include <QColor>
#include <QPalette>
#include <QString>

#include <array>

// The pages of the settings window, in the order of its sidebar, with the title the sidebar and
// the search results show, the headline of each page's header and its badge.
class SettingsTab {
public:
    enum Case { keyboard, mouse, clipboard, fileSearch, window, display, performance, general, corvel };

    constexpr SettingsTab(Case c = keyboard) : m_case(c) { }
    static constexpr std::array<Case, 9> allCases{keyboard, mouse,       clipboard, fileSearch, window,
                                                  display,  performance, general,   corvel};

    constexpr Case value() const { return m_case; }
    constexpr Case id() const { return m_case; }
    constexpr bool operator==(const SettingsTab&) const = default;

    QString title() const;
    QString headline() const;
    // The badge: a system symbol on a tint (corvel: "leaf.fill" in the programme's colour).
    QString badgeSymbol() const;
    QColor badgeTint(const QPalette& palette) const;

private:
    Case m_case;
};
