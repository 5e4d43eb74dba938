// Date presets on the fake clock and the custom range editor's parsing and labels.

#include "Base/Scheduler.h"
#include "FileSearch/Query/FileSearchCalendar.h"
#include "FileSearch/Query/FileSearchModified.h"
#include "FileSearch/Query/FileSearchRangeKind.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace {

const FileSearchCalendar berlin(QTimeZone("Europe/Berlin"));

// Seconds since 1970 of a local time in Berlin.
double berlinTime(int y, int m, int d, int h = 0, int min = 0)
{
    return double(QDateTime(QDate(y, m, d), QTime(h, min), berlin.timeZone()).toSecsSinceEpoch());
}

double fakeNow(double at)
{
    const FakeScheduler clock(WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(at))));
    return toSeconds(clock.wallNow().time_since_epoch());
}

TEST(FileSearchRange, PresetStartsKeepTheTimeOfDayAcrossDaylightSaving)
{
    ASSERT_TRUE(berlin.timeZone().isValid());
    struct Case {
        const char* what;
        double now;
        FileSearchModified::Case preset;
        std::optional<double> since;
    };
    const Case cases[] = {
        // Wednesday 2024-06-12 15:30.
        {"week", berlinTime(2024, 6, 12, 15, 30), FileSearchModified::week, berlinTime(2024, 6, 5, 15, 30)},
        {"today", berlinTime(2024, 6, 12, 15, 30), FileSearchModified::today, berlinTime(2024, 6, 12)},
        {"year", berlinTime(2024, 6, 12, 15, 30), FileSearchModified::year, berlinTime(2024, 1, 1)},
        {"month", berlinTime(2024, 6, 12, 15, 30), FileSearchModified::month, berlinTime(2024, 5, 13, 15, 30)},
        // Wednesday 2024-04-03 15:30, a week after clocks went forward on 31 March: 7 × 24 h would
        // give 14:30 of the previous Wednesday.
        {"week across spring", berlinTime(2024, 4, 3, 15, 30), FileSearchModified::week, berlinTime(2024, 3, 27, 15, 30)},
        {"week across autumn", berlinTime(2024, 11, 1, 9, 0), FileSearchModified::week, berlinTime(2024, 10, 25, 9, 0)},
        {"today on the spring day", berlinTime(2024, 3, 31, 12, 0), FileSearchModified::today, berlinTime(2024, 3, 31)},
        {"any", berlinTime(2024, 6, 12), FileSearchModified::any, std::nullopt},
        {"custom", berlinTime(2024, 6, 12), FileSearchModified::custom, std::nullopt},
        {"not a time", NAN, FileSearchModified::week, std::nullopt},
        {"beyond the calendar", 1e300, FileSearchModified::today, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileSearchModified(c.preset).since(std::isfinite(c.now) && c.now < 1e11 ? fakeNow(c.now) : c.now, berlin),
                  c.since)
            << c.what;
    EXPECT_DOUBLE_EQ(*FileSearchModified(FileSearchModified::week).since(berlinTime(2024, 6, 12) + 0.25, berlin),
                     berlinTime(2024, 6, 5) + 0.25);
}

TEST(FileSearchRange, ParsesTheEditorFields)
{
    using R = FileSearchRangeKind;
    const double mb = 1'048'576;
    const double mayEnd = std::nextafter(berlinTime(2024, 5, 2), -INFINITY);
    struct Case {
        R::Case kind;
        const char* lower;
        const char* upper;
        std::optional<FileSearchBounds> bounds;
    };
    const Case cases[] = {
        {R::size, "1,5", "", FileSearchBounds{1.5 * mb, std::nullopt}},
        {R::size, " 0 ", "\n2e1", FileSearchBounds{0.0, 20 * mb}},
        {R::size, "10", "10", FileSearchBounds{10 * mb, 10 * mb}},
        {R::size, "", "0.5", FileSearchBounds{std::nullopt, 0.5 * mb}},
        {R::size, "+3", "", FileSearchBounds{3 * mb, std::nullopt}},
        {R::size, "-1", "", std::nullopt},
        {R::size, "abc", "5", std::nullopt},
        {R::size, "", "", std::nullopt},
        {R::size, "5", "4", std::nullopt},
        {R::size, "1e30", "", std::nullopt},
        {R::size, "8796093022208", "", std::nullopt},  // 2^43 MB = 2^63 bytes
        {R::size, "nan", "", std::nullopt},
        {R::size, "inf", "", std::nullopt},
        {R::size, "1 000", "", std::nullopt},
        {R::date, "2024-05-01", "2024-05-01", FileSearchBounds{berlinTime(2024, 5, 1), mayEnd}},
        {R::date, "", "2024-05-01", FileSearchBounds{std::nullopt, mayEnd}},
        // The night of the spring change is one hour short; the upper end still covers all of it.
        {R::date, "2024-03-31", "2024-03-31",
         FileSearchBounds{berlinTime(2024, 3, 31), std::nextafter(berlinTime(2024, 4, 1), -INFINITY)}},
        {R::date, "2024-1-5", "", std::nullopt},
        {R::date, "2024-02-30", "", std::nullopt},
        {R::date, "2024-05-02", "2024-05-01", std::nullopt},
        {R::date, "yesterday", "", std::nullopt},
        {R::date, "", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(R(c.kind).parse(QString::fromUtf8(c.lower), QString::fromUtf8(c.upper), berlin), c.bounds)
            << c.lower << " / " << c.upper;
}

TEST(FileSearchRange, LabelsShowWhatWasTyped)
{
    using R = FileSearchRangeKind;
    EXPECT_EQ(R(R::size).label(1'572'864.0, berlin), QStringLiteral("1.5"));
    EXPECT_EQ(R(R::size).label(std::nullopt, berlin), QString());
    EXPECT_EQ(R(R::size).label(1.0, berlin), QStringLiteral("9.536743164e-07"));
    EXPECT_EQ(R(R::date).label(std::nullopt, berlin), QString());
    EXPECT_EQ(R(R::date).label(NAN, berlin), QString());
    // Every bound the editor makes shows the text it was made from.
    for (const char* typed : {"2024-05-01", "2024-03-31", "2024-10-27", "1999-12-31"}) {
        const auto bounds = R(R::date).parse(QString::fromUtf8(typed), QString::fromUtf8(typed), berlin);
        ASSERT_TRUE(bounds) << typed;
        EXPECT_EQ(R(R::date).label(bounds->lower, berlin), QString::fromUtf8(typed));
        EXPECT_EQ(R(R::date).label(bounds->upper, berlin), QString::fromUtf8(typed));
    }
    for (const char* typed : {"1.5", "0", "10", "0.001", "123456.75"}) {
        const auto bounds = R(R::size).parse(QString::fromUtf8(typed), QString(), berlin);
        ASSERT_TRUE(bounds) << typed;
        EXPECT_EQ(R(R::size).label(bounds->lower, berlin), QString::fromUtf8(typed));
    }
}

}  // namespace
