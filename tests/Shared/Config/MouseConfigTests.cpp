#include "ConfigTestSupport.h"

#include "Shared/Config/MouseConfig.h"
#include "Shared/Config/PointerSpeed.h"
#include "Shared/Localization.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ConfigTest;

namespace {
const SideButtonSetting noneButton{SideButtonAction::none, std::nullopt};
}

TEST(MouseConfig, EmptySectionGivesEveryDefault)
{
    const MouseConfig c = MouseConfig::fromJson(doc("{}"));
    EXPECT_TRUE(c == MouseConfig());
    EXPECT_TRUE(c.enabled);
    EXPECT_EQ(c.backButton, (SideButtonSetting{SideButtonAction::back, std::nullopt}));
    EXPECT_EQ(c.forwardButton, (SideButtonSetting{SideButtonAction::forward, std::nullopt}));
    EXPECT_TRUE(c.ctrlWheelZoom);
    EXPECT_FALSE(c.cursorScale);
    EXPECT_TRUE(c.devices.empty());
    EXPECT_TRUE(c.defaults.linearPointer);
    EXPECT_FALSE(c.defaults.pointerSpeed);
    EXPECT_TRUE(c.defaults.windowsScrollDirection);
    EXPECT_TRUE(c.defaults.linearScroll);
    EXPECT_EQ(c.defaults.scrollLines, 3);
}

TEST(MouseConfig, ReadsEachFieldOnItsOwn)
{
    expectReads<MouseConfig>({
        {"older side-button switch off", R"({"sideButtons":false})",
         [](auto& c) { c.backButton = c.forwardButton = noneButton; }},
        {"older switch off also overrides a forward button", R"({"sideButtons":false,"forwardButton":{"action":"copy"}})",
         [](auto& c) { c.backButton = c.forwardButton = noneButton; }},
        {"older switch ignored next to a back button", R"({"sideButtons":false,"backButton":{"action":"copy"}})",
         [](auto& c) { c.backButton.action = SideButtonAction::copy; }},
        {"older switch ignored next to a null back button", R"({"sideButtons":false,"backButton":null})"},
        {"older switch ignored next to a bad back button", R"({"sideButtons":false,"backButton":7})"},
        {"older switch on", R"({"sideButtons":true})"},
        {"older switch not a Boolean", R"({"sideButtons":0})"},
        {"pointer speed above range", R"({"defaults":{"pointerSpeed":20}})", [](auto& c) { c.defaults.pointerSpeed = 8.0; }},
        {"pointer speed below range", R"({"defaults":{"pointerSpeed":0.1}})", [](auto& c) { c.defaults.pointerSpeed = 0.25; }},
        {"pointer speed of the wrong type", R"({"defaults":{"pointerSpeed":"fast"}})"},
        {"scroll lines zero", R"({"defaults":{"scrollLines":0}})", [](auto& c) { c.defaults.scrollLines = 1; }},
        {"scroll lines negative", R"({"defaults":{"scrollLines":-4}})", [](auto& c) { c.defaults.scrollLines = 1; }},
        {"scroll lines above range", R"({"defaults":{"scrollLines":100}})", [](auto& c) { c.defaults.scrollLines = 20; }},
        {"scroll lines fractional", R"({"defaults":{"scrollLines":2.5}})"},
        {"scroll lines past 64 bits", R"({"defaults":{"scrollLines":1e30}})"},
        {"cursor scale above range", R"({"cursorScale":9})", [](auto& c) { c.cursorScale = 4.0; }},
        {"cursor scale below range", R"({"cursorScale":0.5})", [](auto& c) { c.cursorScale = 1.0; }},
        {"cursor scale in range", R"({"cursorScale":1.5})", [](auto& c) { c.cursorScale = 1.5; }},
        {"defaults not an object", R"({"defaults":[1]})"},
        {"unknown back action", R"({"backButton":{"action":"jump"}})"},
        {"back action of the wrong type", R"({"backButton":{"action":3}})"},
        {"back button without action", R"({"backButton":{"shortcut":{"keyCode":1,"modifiers":1}}})"},
        {"back button with a malformed shortcut", R"({"backButton":{"action":"shortcut","shortcut":{"keyCode":1}}})"},
        {"back button with a null shortcut", R"({"backButton":{"action":"paste","shortcut":null}})",
         [](auto& c) { c.backButton.action = SideButtonAction::paste; }},
        {"forward button playing a shortcut",
         R"({"forwardButton":{"action":"shortcut","shortcut":{"keyCode":48,"modifiers":2}}})",
         [](auto& c) {
             c.forwardButton = SideButtonSetting{SideButtonAction::shortcut, WinShortcut{48, 2}};
         }},
        {"one device that is a number empties the map", R"({"devices":{"a":{},"b":5}})"},
        {"a device that is an empty object", R"({"devices":{"a":{}}})",
         [](auto& c) {
             c.devices = {{"a", MouseDeviceSettings()}};
         }},
        {"a device read leniently", R"({"devices":{"a":{"scrollLines":50,"linearPointer":"no"}}})",
         [](auto& c) {
             MouseDeviceSettings s;
             s.scrollLines = 20;
             c.devices = {{"a", s}};
         }},
        {"devices as a list", R"({"devices":[{}]})"},
    });
}

TEST(MouseConfig, WritesNoLegacyKeyAndNoAbsentValues)
{
    const MouseConfig read = MouseConfig::fromJson(doc(R"({"sideButtons":false})"));
    const Json j = read.toJson();
    EXPECT_FALSE(j.contains(MouseConfig::LegacyKeys::sideButtons));
    EXPECT_FALSE(j.contains("cursorScale"));
    EXPECT_FALSE(j["defaults"].contains("pointerSpeed"));
    EXPECT_FALSE(j["backButton"].contains("shortcut"));
    EXPECT_EQ(j["backButton"], doc(R"({"action":"none"})"));
    EXPECT_TRUE(MouseConfig::fromJson(j) == read);
}

TEST(SideButtonAction, RawValuesInCaseOrder)
{
    const char* raw[] = {"back",        "forward",          "copy",       "paste",    "closeTab", "refresh", "taskView",
                         "showDesktop", "clipboardHistory", "fileSearch", "shortcut", "none"};
    ASSERT_EQ(SideButtonAction::allCases.size(), std::size(raw));
    for (std::size_t i = 0; i < std::size(raw); ++i) {
        const SideButtonAction action = SideButtonAction::allCases[i];
        EXPECT_EQ(action.rawValue(), raw[i]);
        EXPECT_EQ(SideButtonAction::fromRawValue(raw[i]), action);
    }
    EXPECT_FALSE(SideButtonAction::fromRawValue("Back"));
}

TEST(PointerSpeed, NearestStep)
{
    struct Row {
        double value;
        int index;
    } rows[] = {
        {1.125, 6},  // as far from 1 as from 1.25: the lower index
        {100, 17},  {0, 0}, {-3, 0}, {0.25, 0}, {0.3, 0}, {0.32, 1}, {1.3, 7}, {7.1, 17}, {6.9, 16}, {8, 17}, {std::nan(""), 0},
    };
    for (const Row& row : rows) EXPECT_EQ(PointerSpeed::nearestStep(row.value), row.index) << row.value;
    EXPECT_EQ(PointerSpeed::steps.size(), 18u);
    for (std::size_t i = 0; i < PointerSpeed::steps.size(); ++i)
        EXPECT_EQ(PointerSpeed::nearestStep(PointerSpeed::steps[i]), int(i));
}

TEST(PointerSpeed, DescribeDropsTrailingZerosAndThePoint)
{
    Localization::settle({QStringLiteral("zh-Hans")}, QString());
    struct Row {
        double speed;
        const char* label;
    } rows[] = {
        {0.25, "0.25 倍"}, {8, "8 倍"},   {0.375, "0.375 倍"}, {1.5, "1.5 倍"},
        {2, "2 倍"},       {10, "10 倍"}, {0.0004, "0 倍"},    {1.2346, "1.235 倍"},
    };
    for (const Row& row : rows) EXPECT_EQ(PointerSpeed::describe(row.speed), QString::fromUtf8(row.label));
}
