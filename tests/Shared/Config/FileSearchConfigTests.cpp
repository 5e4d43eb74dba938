#include "ConfigTestSupport.h"

#include "Shared/Config/FileSearchConfig.h"
#include "Shared/Localization.h"

#include <gtest/gtest.h>

using namespace ConfigTest;

namespace {

const char* const validLocation = R"({"id":"6F1C1D2E-8A41-4C8B-9D3E-2B7F00A1C0DE","path":"/Users/me"})";

FileSearchLocation me()
{
    return FileSearchLocation{QUuid::fromString(QStringLiteral("6F1C1D2E-8A41-4C8B-9D3E-2B7F00A1C0DE")),
                              QStringLiteral("/Users/me"), std::nullopt};
}

FileSearchLocation local(const char* path)
{
    return FileSearchLocation{QUuid::createUuid(), QString::fromUtf8(path), std::nullopt};
}

FileSearchLocation onShare(const char* path, const char* server, const char* name, const char* subpath)
{
    return FileSearchLocation{QUuid::createUuid(), QString::fromUtf8(path), FileSearchLocation::Share{server, name, subpath}};
}

}  // namespace

TEST(FileSearchConfig, ReadsEachFieldOnItsOwn)
{
    const std::string valid = validLocation;
    expectReads<FileSearchConfig>({
        {"empty object", "{}"},
        {"switches", R"({"enabled":false,"activated":true,"searchImageText":"no"})",
         [](auto& c) {
             c.enabled = false;
             c.activated = true;
         }},
        {"one valid location", R"({"indexedLocations":[)" + valid + "]}", [](auto& c) { c.indexedLocations = {me()}; }},
        {"lower-case id", R"({"indexedLocations":[{"id":"6f1c1d2e-8a41-4c8b-9d3e-2b7f00a1c0de","path":"/Users/me"}]})",
         [](auto& c) { c.indexedLocations = {me()}; }},
        {"one location without a path empties the list",
         R"({"indexedLocations":[)" + valid + R"(,{"id":"00000000-0000-0000-0000-000000000002"}]})"},
        {"an id that is no UUID", R"({"indexedLocations":[{"id":"not-a-uuid","path":"/x"}]})"},
        {"an id in braces", R"({"indexedLocations":[{"id":"{6F1C1D2E-8A41-4C8B-9D3E-2B7F00A1C0DE}","path":"/x"}]})"},
        {"a share missing its sub-path",
         R"({"indexedLocations":[{"id":"00000000-0000-0000-0000-000000000002","path":"/x","share":{"server":"s","name":"n"}}]})"},
        {"a null share",
         R"({"indexedLocations":[{"id":"6F1C1D2E-8A41-4C8B-9D3E-2B7F00A1C0DE","path":"/Users/me","share":null}]})",
         [](auto& c) { c.indexedLocations = {me()}; }},
        {"an element that is a string", R"({"indexedLocations":["/Users/me"]})"},
        {"locations as an object", R"({"indexedLocations":{"a":1}})"},
    });
}

TEST(FileSearchConfig, AddIndexedLocationSkipsTheSamePlace)
{
    struct Row {
        const char* name;
        FileSearchLocation added;
        bool appended;
    } rows[] = {
        {"same local path, other id", local("/Users/me/Documents"), false},
        {"same share, other path", onShare("/Volumes/other", "nas", "team", "/plans"), false},
        {"share whose path equals a local entry", onShare("/Users/me/Documents", "nas", "team", "/x"), true},
        {"local path equal to a share entry's path", local("/Volumes/team/plans"), true},
        {"other sub-path on the same share", onShare("/Volumes/team/plans", "nas", "team", "/other"), true},
        {"other local path", local("/Users/me/Music"), true},
    };
    for (const Row& row : rows) {
        FileSearchConfig c;
        c.indexedLocations = {local("/Users/me/Documents"), onShare("/Volumes/team/plans", "nas", "team", "/plans")};
        const auto before = c.indexedLocations;
        c.addIndexedLocation(row.added);
        auto expected = before;
        if (row.appended) expected.push_back(row.added);
        EXPECT_EQ(c.indexedLocations, expected) << row.name;
    }
}

TEST(FileSearchLocation, WritesTheStandardUuidFormAndLeavesAbsentShareOut)
{
    const auto location = FileSearchLocation::fromJson(doc(validLocation));
    ASSERT_TRUE(location);
    EXPECT_EQ(JsonIO::dump(location->toJson()), QByteArray(validLocation));
    const auto shared = onShare("/Volumes/t", "nas", "t", "/");
    EXPECT_EQ(FileSearchLocation::fromJson(shared.toJson()), shared);
}

TEST(SmallSections, ReadEachFieldOnItsOwn)
{
    expectReads<CaptureConfig>({
        {"empty", "{}"},
        {"a folder", R"({"saveDirectory":" /tmp/截图 "})", [](auto& c) { c.saveDirectory = " /tmp/截图 "; }},
        {"not a string", R"({"saveDirectory":5})"},
    });
    expectReads<WindowConfig>({
        {"empty", "{}"},
        {"switches", R"({"dragToSnap":false,"snapAssist":1})", [](auto& c) { c.dragToSnap = false; }},
    });
    expectReads<UpdateConfig>({
        {"empty", "{}"},
        {"off", R"({"automatic":false})", [](auto& c) { c.automatic = false; }},
        {"null", R"({"automatic":null})"},
    });
    expectReads<PerformanceConfig>({
        {"empty", "{}"},
        {"refresh every 3 s", R"({"refreshInterval":3})"},
        {"refresh as text", R"({"refreshInterval":"10"})"},
        {"refresh every 10 s", R"({"refreshInterval":10})",
         [](auto& c) { c.refreshInterval = PerformanceRefreshInterval::tenSeconds; }},
        {"refresh written as 2.0", R"({"refreshInterval":2.0})",
         [](auto& c) { c.refreshInterval = PerformanceRefreshInterval::twoSeconds; }},
        {"unknown style", R"({"menuBarStyle":"bars"})"},
        {"trend style", R"({"menuBarStyle":"trend","gpu":true})",
         [](auto& c) {
             c.menuBarStyle = PerformanceMenuBarStyle::trend;
             c.gpu = true;
         }},
    });
}

TEST(PerformanceConfig, MetricsInTheirFixedOrder)
{
    using M = PerformanceMetric;
    PerformanceConfig c;
    EXPECT_EQ(c.metrics(), (std::vector<PerformanceMetric>{M::cpu, M::memory}));
    c.enabled = false;
    c.gpu = c.temperature = true;
    EXPECT_EQ(c.metrics(), (std::vector<PerformanceMetric>{M::cpu, M::gpu, M::memory, M::temperature}));
    c.cpu = c.gpu = c.memory = c.temperature = false;
    EXPECT_TRUE(c.metrics().empty());
}

TEST(PerformanceConfig, VisualSignatureLeavesTheIntervalOut)
{
    PerformanceConfig a;
    PerformanceConfig b;
    b.refreshInterval = PerformanceRefreshInterval::twoSeconds;
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a.visualSignature(), b.visualSignature());
    const std::function<void(PerformanceConfig&)> changes[] = {
        [](auto& c) { c.enabled = false; },
        [](auto& c) { c.cpu = false; },
        [](auto& c) { c.gpu = true; },
        [](auto& c) { c.memory = false; },
        [](auto& c) { c.temperature = true; },
        [](auto& c) { c.combineProcessors = false; },
        [](auto& c) { c.menuBarStyle = PerformanceMenuBarStyle::icons; },
    };
    for (const auto& change : changes) {
        PerformanceConfig changed = a;
        change(changed);
        EXPECT_FALSE(changed.visualSignature() == a.visualSignature());
    }
}

TEST(PerformanceConfig, EnumerationRawValuesAndTitles)
{
    Localization::settle({QStringLiteral("zh-Hans")}, QString());
    const std::pair<const char*, const char*> styles[] = {{"text", "文字读数"}, {"icons", "纯图标仪表"}, {"trend", "折线走势"}};
    for (std::size_t i = 0; i < std::size(styles); ++i) {
        const PerformanceMenuBarStyle style = PerformanceMenuBarStyle::allCases[i];
        EXPECT_EQ(style.rawValue(), styles[i].first);
        EXPECT_EQ(style.title(), QString::fromUtf8(styles[i].second));
    }
    const std::pair<int, const char*> intervals[] = {{2, "每 2 秒"}, {5, "每 5 秒"}, {10, "每 10 秒"}};
    for (std::size_t i = 0; i < std::size(intervals); ++i) {
        const PerformanceRefreshInterval interval = PerformanceRefreshInterval::allCases[i];
        EXPECT_EQ(interval.rawValue(), intervals[i].first);
        EXPECT_EQ(interval.title(), QString::fromUtf8(intervals[i].second));
    }
}
