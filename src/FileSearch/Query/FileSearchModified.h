#pragma once

#include <QString>

#include <array>
#include <optional>

class FileSearchCalendar;

// How recently a file must have been modified.
class FileSearchModified {
public:
    enum Case { any, today, week, month, year, custom };

    constexpr FileSearchModified(Case c = any) : m_case(c) { }
    static constexpr std::array<Case, 6> allCases{any, today, week, month, year, custom};

    Case value() const { return m_case; }
    bool operator==(const FileSearchModified&) const = default;

    QString rawValue() const;
    static std::optional<FileSearchModified> fromRawValue(const QString& raw);
    QString title() const;

    // The moment (seconds since 1970) from which a modification counts for this preset, for the
    // moment `now` in `calendar`: the day's start, 7 or 30 days back keeping the time of day, the
    // year's start. Absent for `any` and `custom`, and when the calendar has no such date.
    std::optional<double> since(double now, const FileSearchCalendar& calendar) const;

private:
    Case m_case;
};
