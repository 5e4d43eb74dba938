#pragma once

#include <QString>

#include <unicode/reldatefmt.h>

// How long ago something happened, in the largest whole unit that has passed (minutes up to years,
// a month counted as 30 days and a year as 365), written by an ICU relative-time formatter:
// "numeric" always as a number ("1 天前"), otherwise with the formatter's own words where it has
// them ("昨天"). Without a formatter, or when it fails, just the number of units.
namespace RelativeTimeText {
QString ago(const icu::RelativeDateTimeFormatter* formatter, double minutes, bool numeric);
}  // namespace RelativeTimeText
