#pragma once

#include "FileSearch/Query/FileSearchBounds.h"

#include <QString>

#include <array>
#include <optional>

class FileSearchCalendar;

// Which custom range the range editor edits: dates typed as "yyyy-MM-dd" in the user's time
// zone, or sizes typed in MB (1,048,576 bytes; a decimal comma is accepted).
class FileSearchRangeKind {
public:
    enum Case { date, size };

    constexpr FileSearchRangeKind(Case c = date) : m_case(c) { }
    static constexpr std::array<Case, 2> allCases{date, size};

    Case value() const { return m_case; }
    bool operator==(const FileSearchRangeKind&) const = default;

    QString title() const;
    QString lowerPlaceholder() const;
    QString upperPlaceholder() const;

    // The bounds typed into the editor's two fields (trimmed); an upper date covers its whole day.
    // Absent when a filled field does not parse, both are empty, or lower is above upper.
    std::optional<FileSearchBounds> parse(const QString& lower, const QString& upper) const;
    std::optional<FileSearchBounds> parse(const QString& lower, const QString& upper, const FileSearchCalendar& calendar) const;
    // The text that shows a bound in a field; empty for an absent bound.
    QString label(std::optional<double> bound) const;
    QString label(std::optional<double> bound, const FileSearchCalendar& calendar) const;

private:
    std::optional<double> parse(const QString& text, bool endOfDay, const FileSearchCalendar& calendar) const;

    Case m_case;
};

namespace FileSearchNumber {
// A number in the C conventions (period as decimal separator, an optional sign and exponent), the
// whole text; absent otherwise.
std::optional<double> parse(const QString& text);
// `number` × `unit` when `number` is at least 0 and the product is finite and below 2^63, so
// that it converts to a signed 64-bit integer safely; absent otherwise.
std::optional<double> bytes(double number, double unit);
}  // namespace FileSearchNumber
