#include "ConfigTestSupport.h"

#include "Shared/Config/ClipboardConfig.h"
#include "Shared/Localization.h"

#include <gtest/gtest.h>

using namespace ConfigTest;

TEST(ClipboardConfig, EmptySectionGivesEveryDefaultOfBothTables)
{
    const ClipboardConfig c = ClipboardConfig::fromJson(doc("{}"));
    EXPECT_TRUE(c == ClipboardConfig());
    EXPECT_TRUE(c.enabled);
    EXPECT_EQ(c.maxItems, 200);
    EXPECT_EQ(c.maxDays, 0);
    EXPECT_EQ(c.batchSeparator, ClipboardBatchSeparator::newline);
    EXPECT_EQ(c.defaultOpenFilter, "all");
    EXPECT_FALSE(c.sync.enabled);
    EXPECT_EQ(c.sync.listenPort, 37219);
    EXPECT_EQ(c.sync.maxCacheMB, 2048);
    EXPECT_EQ(c.sync.autoDownloadFileLimitMB, 0);
    EXPECT_TRUE(c.sync.syncText && c.sync.syncImages && c.sync.syncFiles && c.sync.autoWritePasteboard
                && c.sync.notifyIncomingFiles && c.sync.allowPairingRequests);
}

TEST(ClipboardConfig, ReadsEachFieldOnItsOwn)
{
    expectReads<ClipboardConfig>({
        {"not an object", R"("clipboard")"},
        {"max items below range", R"({"maxItems":5})", [](auto& c) { c.maxItems = 10; }},
        {"max items above range", R"({"maxItems":5000})", [](auto& c) { c.maxItems = 1000; }},
        {"max items written as 50.0", R"({"maxItems":50.0})", [](auto& c) { c.maxItems = 50; }},
        {"max items fractional", R"({"maxItems":50.5})"},
        {"max items past 64 bits", R"({"maxItems":1e300})"},
        {"max items beyond 32 bits", R"({"maxItems":4294967297})", [](auto& c) { c.maxItems = 1000; }},
        {"max days negative", R"({"maxDays":-1})", [](auto& c) { c.maxDays = 0; }},
        {"max days above range", R"({"maxDays":10000})", [](auto& c) { c.maxDays = 3650; }},
        {"unknown batch separator", R"({"batchSeparator":"pipe"})"},
        {"batch separator tab", R"({"batchSeparator":"tab"})", [](auto& c) { c.batchSeparator = ClipboardBatchSeparator::tab; }},
        {"unknown open filter kept", R"({"defaultOpenFilter":"everything"})",
         [](auto& c) { c.defaultOpenFilter = "everything"; }},
        {"open filter of the wrong type", R"({"defaultOpenFilter":["all"]})"},
        {"malformed open shortcut", R"({"openShortcut":{"modifiers":4}})"},
        {"paste-plain shortcut", R"({"pastePlainShortcut":{"keyCode":9,"modifiers":9}})",
         [](auto& c) {
             c.pastePlainShortcut = WinShortcut{9, 9};
         }},
        {"sync an empty object", R"({"sync":{}})"},
        {"sync a string", R"({"sync":"on","enabled":false})", [](auto& c) { c.enabled = false; }},
        {"sync null", R"({"sync":null})"},
        {"sync read leniently", R"({"sync":{"enabled":true,"maxCacheMB":"big","deviceName":"书房"}})",
         [](auto& c) {
             c.sync.enabled = true;
             c.sync.deviceName = "书房";
         }},
        {"cache limit below range", R"({"sync":{"maxCacheMB":1}})", [](auto& c) { c.sync.maxCacheMB = 128; }},
        {"cache limit above range", R"({"sync":{"maxCacheMB":50000}})", [](auto& c) { c.sync.maxCacheMB = 20480; }},
        {"download limit above range", R"({"sync":{"autoDownloadFileLimitMB":1000}})",
         [](auto& c) { c.sync.autoDownloadFileLimitMB = 500; }},
        {"download limit negative", R"({"sync":{"autoDownloadFileLimitMB":-3}})"},
        {"port wider than 16 bits", R"({"sync":{"listenPort":70000}})"},
        {"port zero", R"({"sync":{"listenPort":0}})", [](auto& c) { c.sync.listenPort = 0; }},
        {"port at the top", R"({"sync":{"listenPort":65535}})", [](auto& c) { c.sync.listenPort = 65535; }},
        {"port negative", R"({"sync":{"listenPort":-1}})"},
        {"manual peers", R"({"sync":{"manualPeers":["10.0.0.2","host.lan:4000"]}})",
         [](auto& c) {
             c.sync.manualPeers = {"10.0.0.2", "host.lan:4000"};
         }},
        {"manual peers with a number", R"({"sync":{"manualPeers":["10.0.0.2",4000]}})"},
        {"auto-write overrides", R"({"sync":{"deviceAutoWriteOverrides":{"a":true,"b":false}}})",
         [](auto& c) {
             c.sync.deviceAutoWriteOverrides = {{"a", true}, {"b", false}};
         }},
        {"one override that is not a Boolean", R"({"sync":{"deviceAutoWriteOverrides":{"a":true,"b":"yes"}}})"},
    });
}

TEST(ClipboardConfig, WritesShortcutsOnlyWhenPresent)
{
    ClipboardConfig c;
    Json j = c.toJson();
    EXPECT_FALSE(j.contains("openShortcut"));
    EXPECT_FALSE(j.contains("pastePlainShortcut"));
    EXPECT_TRUE(j["sync"].is_object());
    c.openShortcut = WinShortcut{9, 4};
    j = c.toJson();
    EXPECT_EQ(j["openShortcut"], doc(R"({"keyCode":9,"modifiers":4})"));
    EXPECT_FALSE(j.contains("pastePlainShortcut"));
}

TEST(ClipboardBatchSeparator, RawValuesAndTitles)
{
    Localization::settle({QStringLiteral("zh-Hans")}, QString());
    struct Row {
        ClipboardBatchSeparator separator;
        const char* raw;
        const char* title;
    } rows[] = {
        {ClipboardBatchSeparator::newline, "newline", "换行"}, {ClipboardBatchSeparator::space, "space", "空格"},
        {ClipboardBatchSeparator::comma, "comma", "逗号"},     {ClipboardBatchSeparator::tab, "tab", "Tab"},
        {ClipboardBatchSeparator::none, "none", "不分隔"},
    };
    ASSERT_EQ(ClipboardBatchSeparator::allCases.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(ClipboardBatchSeparator(ClipboardBatchSeparator::allCases[i]), rows[i].separator);
        EXPECT_EQ(rows[i].separator.rawValue(), rows[i].raw);
        EXPECT_EQ(rows[i].separator.title(), QString::fromUtf8(rows[i].title));
        EXPECT_EQ(ClipboardBatchSeparator::fromRawValue(rows[i].raw), rows[i].separator);
    }
}
