#pragma once

#include <QString>

#include <array>
#include <optional>

// What is put between clipboard items pasted as one text. Stored as its raw value.
class ClipboardBatchSeparator {
public:
    enum Case { newline, space, comma, tab, none };

    constexpr ClipboardBatchSeparator(Case c = newline) : m_case(c) { }
    static constexpr std::array<Case, 5> allCases{newline, space, comma, tab, none};

    constexpr Case value() const { return m_case; }
    constexpr bool operator==(const ClipboardBatchSeparator&) const = default;

    QString rawValue() const;
    QString id() const { return rawValue(); }
    static std::optional<ClipboardBatchSeparator> fromRawValue(const QString& raw);
    // The name shown in the settings.
    QString title() const;

private:
    Case m_case;
};
