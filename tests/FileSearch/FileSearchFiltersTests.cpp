// Filter tokens typed into a query.

#include "FileSearch/Query/FileSearchCalendar.h"
#include "FileSearch/Query/FileSearchFilters.h"
#include "FileSearch/Query/FileSearchModified.h"
#include "Platform/Sim/SimHost.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Range = FileSearchFilters::SizeRange;
constexpr std::int64_t maxBytes = INT64_MAX;

const FileSearchCalendar shanghai(QTimeZone("Asia/Shanghai"));

double shanghaiTime(int y, int m, int d, int h = 0, int min = 0)
{
    return double(QDateTime(QDate(y, m, d), QTime(h, min), shanghai.timeZone()).toSecsSinceEpoch());
}

const double now = shanghaiTime(2024, 6, 12, 15, 30);

struct Expected {
    const char* words;
    std::vector<std::string> suffixes = {};
    std::vector<std::string> excluded = {};
    std::vector<Range> sizes = {};
    std::optional<double> modifiedSince = std::nullopt;
};

TEST(FileSearchFilters, ParsesTokensOutOfTheQuery)
{
    struct Case {
        const char* text;
        Expected expected;
        bool literal = false;
    };
    const Case cases[] = {
        {"report  draft", {"report  draft"}},
        {"report !draft", {"report", {}, {"draft"}}},
        {"!", {"!"}},
        {"a !", {"a !"}},
        {"!!", {"", {}, {"!"}}},
        {"!Draft !draft", {"", {}, {"draft", "draft"}}},
        {"!size:1mb", {"", {}, {"size:1mb"}}},
        {"size:>1mb size:<10mb", {"", {}, {}, {{1'048'577, maxBytes}, {0, 10'485'759}}}},
        {"size:1.5kb", {"", {}, {}, {{1536, 1536}}}},
        {"size:=1.5", {"", {}, {}, {{-1, -1}}}},
        {"size:<0", {"", {}, {}, {{-1, -1}}}},
        {"size:>=1.5", {"", {}, {}, {{2, maxBytes}}}},
        {"size:<=1.5b", {"", {}, {}, {{0, 1}}}},
        {"size:<1.5", {"", {}, {}, {{0, 1}}}},
        {"size:0", {"", {}, {}, {{0, 0}}}},
        {"SIZE:>2GB", {"", {}, {}, {{2'147'483'649, maxBytes}}}},
        {"size:1tb", {"", {}, {}, {{1'099'511'627'776, 1'099'511'627'776}}}},
        {"size:> size:abc size:-1 size:1e30mb size:8388608tb", {"size:> size:abc size:-1 size:1e30mb size:8388608tb"}},
        {"x size:> *.pdf", {"x size:>", {".pdf"}}},
        {"dm:0d dm:36501d dm:7x dm:d", {"dm:0d dm:36501d dm:7x dm:d"}},
        {"dm:7d", {"", {}, {}, {}, shanghaiTime(2024, 6, 5, 15, 30)}},
        {"dm:+7d", {"", {}, {}, {}, shanghaiTime(2024, 6, 5, 15, 30)}},
        {"dm:-7d dm:1e2d", {"dm:-7d dm:1e2d"}},
        {"dm:36500d", {"", {}, {}, {}, shanghaiTime(1924, 7, 7, 15, 30)}},  // 100 years less 25 leap days
        {"dm:7d dm:today", {"", {}, {}, {}, shanghaiTime(2024, 6, 12)}},
        {"dm:today dm:7d", {"", {}, {}, {}, shanghaiTime(2024, 6, 12)}},
        {"dm:thisyear", {"", {}, {}, {}, shanghaiTime(2024, 1, 1)}},
        {"*.tar.gz", {"", {".tar.gz"}}},
        {"*.c++ *.JPG", {"", {".c++", ".jpg"}}},
        {"*.* ext:jpg;png ext:a,,b ext:jpg, *.a. *.", {"*.* ext:jpg;png ext:a,,b ext:jpg, *.a. *."}},
        {"ext:jpg,JPG,png *.png", {"", {".jpg", ".png"}}},
        {"*.文档 ext:mp_4,x-y", {"", {".文档", ".mp_4", ".x-y"}}},
        {"！draft size：1mb", {"！draft size：1mb"}},
        {"Foo   bar *.pdf", {"Foo bar", {".pdf"}}},
        {"Foo\u3000bar\t!x\n", {"Foo bar", {}, {"x"}}},
        {"É !É", {"É", {}, {"\xC3\xA9"}}},
        {"\"size:1mb *.pdf\"", {"\"size:1mb *.pdf\""}, true},
    };
    for (const Case& c : cases) {
        const auto parsed = FileSearchFilters::parse(QString::fromUtf8(c.text), c.literal, now, shanghai);
        FileSearchFilters filters;
        filters.suffixes = c.expected.suffixes;
        filters.excluded = c.expected.excluded;
        filters.sizes = c.expected.sizes;
        filters.modifiedSince = c.expected.modifiedSince;
        EXPECT_EQ(parsed.words, QString::fromUtf8(c.expected.words)) << c.text;
        EXPECT_EQ(parsed.filters.suffixes, filters.suffixes) << c.text;
        EXPECT_EQ(parsed.filters.excluded, filters.excluded) << c.text;
        EXPECT_EQ(parsed.filters.sizes, filters.sizes) << c.text;
        EXPECT_EQ(parsed.filters.modifiedSince, filters.modifiedSince) << c.text;
    }
    // A literal query is never parsed.
    EXPECT_EQ(FileSearchFilters::parse(QStringLiteral("size:1mb"), true, now, shanghai).filters, FileSearchFilters());
}

TEST(FileSearchFilters, DatesComeFromTheHostClockAndTheCurrentCalendar)
{
    SimHost::Scope sim;
    FileSearchCalendar::setCurrentForTesting(shanghai);
    const double hostNow = toSeconds(sim->clock().wallNow().time_since_epoch());
    const auto parsed = FileSearchFilters::parse(QStringLiteral("dm:today"), false);
    FileSearchCalendar::setCurrentForTesting(std::nullopt);
    EXPECT_EQ(parsed.filters.modifiedSince, shanghai.startOfDay(hostNow));
    EXPECT_LE(*parsed.filters.modifiedSince, hostNow);
    EXPECT_GT(*parsed.filters.modifiedSince, hostNow - 86'400);
}

TEST(FileSearchFilters, AcceptsByDateAndEverySizeRange)
{
    FileSearchFilters sized;
    sized.sizes = {{1'048'577, maxBytes}, {0, 10'485'759}};
    FileSearchFilters dated;
    dated.modifiedSince = 100;
    FileSearchFilters none;
    none.sizes = {{-1, -1}};
    struct Case {
        const char* what;
        const FileSearchFilters& filters;
        std::optional<FileSearchMetadata> metadata;
        bool accepted;
    };
    const Case cases[] = {
        {"no filters, no metadata", FileSearchFilters(), std::nullopt, true},
        {"inside both", sized, FileSearchMetadata{0, 2'000'000}, true},
        {"at the lower end", sized, FileSearchMetadata{0, 1'048'577}, true},
        {"1 MB", sized, FileSearchMetadata{0, 1'048'576}, false},
        {"10 MB", sized, FileSearchMetadata{0, 10'485'760}, false},
        {"a folder", sized, FileSearchMetadata{0, std::nullopt}, false},
        {"no metadata", sized, std::nullopt, false},
        {"modified at the moment", dated, FileSearchMetadata{100, std::nullopt}, true},
        {"modified before", dated, FileSearchMetadata{99.5, 1}, false},
        {"date without metadata", dated, std::nullopt, false},
        {"the range that matches nothing", none, FileSearchMetadata{0, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.filters.accepts(c.metadata), c.accepted) << c.what;
}

}  // namespace
