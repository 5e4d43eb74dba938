#pragma once

#include <QString>

#include <array>
#include <optional>

struct ClipboardItem;

// The filter tabs of the history panel, in the order the panel shows them.
class ClipboardFilter {
public:
    enum Case { all, text, links, images, files, pinned };

    constexpr ClipboardFilter(Case c = all) : m_case(c) { }
    static constexpr std::array<Case, 6> allCases{all, text, links, images, files, pinned};

    Case value() const { return m_case; }
    bool operator==(const ClipboardFilter&) const = default;

    QString rawValue() const;
    // Exact, case-sensitive: "All" gives nothing.
    static std::optional<ClipboardFilter> fromRawValue(const QString& raw);
    // The localised tab title.
    QString title() const;

    // Whether the tab lists the item (outside a group, where no filter applies).
    bool admits(const ClipboardItem& item) const;

private:
    Case m_case;
};
