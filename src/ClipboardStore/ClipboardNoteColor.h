#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The colour tag of an item's note. The order of `allCases` is the order offered to the user.
class ClipboardNoteColor {
public:
    // One byte: a history holds one per item.
    enum Case : std::uint8_t { red, orange, yellow, green, blue, purple, gray };

    constexpr ClipboardNoteColor(Case c = red) : m_case(c) { }
    static constexpr std::array<Case, 7> allCases{red, orange, yellow, green, blue, purple, gray};

    Case value() const { return m_case; }
    bool operator==(const ClipboardNoteColor&) const = default;

    QString rawValue() const;
    QString id() const { return rawValue(); }
    // The localised name.
    QString title() const;
    // Exact, case-sensitive.
    static std::optional<ClipboardNoteColor> fromRawValue(const QString& raw);

private:
    Case m_case;
};
