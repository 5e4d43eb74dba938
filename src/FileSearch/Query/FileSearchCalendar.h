#pragma once

#include <QTimeZone>

#include <optional>
#include <utility>

// The user's calendar for date filters: Gregorian, in a time zone. Moments are seconds since
// 1970-01-01 00:00 UTC; every answer is absent when the calendar has no such date (a moment
// outside the calendar's range, or not a number).
class FileSearchCalendar {
public:
    explicit FileSearchCalendar(QTimeZone timeZone) : m_timeZone(std::move(timeZone)) { }

    // The user's current calendar: the system's time zone, unless a test has set one.
    static FileSearchCalendar current();
    // Makes `calendar` the current one (absent: the system's again). For tests.
    static void setCurrentForTesting(std::optional<FileSearchCalendar> calendar);

    const QTimeZone& timeZone() const { return m_timeZone; }

    // The first moment of the day that holds `moment`.
    std::optional<double> startOfDay(double moment) const;
    // The first moment of the year that holds `moment`.
    std::optional<double> startOfYear(double moment) const;
    // `days` days later (earlier when negative), keeping the time of day; a time of day that the
    // target day skips (a daylight-saving change) moves forward by the skipped span.
    std::optional<double> addingDays(int days, double moment) const;

private:
    QTimeZone m_timeZone;
};
