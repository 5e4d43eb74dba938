#include "ConfigTestSupport.h"

#include "Shared/Config/KeyboardConfig.h"

#include <gtest/gtest.h>

using namespace ConfigTest;

namespace {

struct Keyboard {
    QString key;
    int vendorID = 0;
};

}  // namespace

TEST(KeyboardConfig, ReadsEachFieldOnItsOwn)
{
    expectReads<KeyboardConfig>({
        {"empty object", "{}"},
        {"not an object", "[true]"},
        {"unknown layout, other fields still read", R"({"layout":"dvorak","enabled":false})", [](auto& c) { c.enabled = false; }},
        {"layout mac", R"({"layout":"mac"})", [](auto& c) { c.layout = KeyboardLayoutKind::mac; }},
        {"layout of the wrong type", R"({"layout":1})"},
        {"switches of the wrong type or null", R"({"enabled":"false","ctrlAsCommand":0,"textNavigation":null})"},
        {"shortcut without modifiers", R"({"captureShortcut":{"keyCode":1}})"},
        {"shortcut Ctrl+Win with key 1", R"({"captureShortcut":{"keyCode":1,"modifiers":5}})",
         [](auto& c) {
             c.captureShortcut = WinShortcut{1, 5};
         }},
        {"key code wider than 16 bits", R"({"captureTextShortcut":{"keyCode":65536,"modifiers":1}})"},
        {"negative key code", R"({"captureTextShortcut":{"keyCode":-1,"modifiers":1}})"},
        {"fractional key code", R"({"captureTextShortcut":{"keyCode":1.5,"modifiers":1}})"},
        {"modifiers as text", R"({"captureTextShortcut":{"keyCode":1,"modifiers":"5"}})"},
        {"modifiers beyond 32 bits", R"({"captureTextShortcut":{"keyCode":1,"modifiers":4294967301}})",
         [](auto& c) {
             c.captureTextShortcut = WinShortcut{1, 4294967301LL};
         }},
        {"modifiers past 64 bits", R"({"captureTextShortcut":{"keyCode":1,"modifiers":1e30}})"},
        {"shortcut as an array", R"({"captureTextShortcut":[1,5]})"},
        {"shortcut with extra members", R"({"captureTextShortcut":{"keyCode":122,"modifiers":0,"x":1}})",
         [](auto& c) {
             c.captureTextShortcut = WinShortcut{122, 0};
         }},
        {"layouts", R"({"layouts":{"1:2:A":"mac","3:4:B":"windows"}})",
         [](auto& c) {
             c.layouts = {{"1:2:A", KeyboardLayoutKind::mac}, {"3:4:B", KeyboardLayoutKind::windows}};
         }},
        {"one unknown layout empties the map", R"({"layouts":{"1:2:A":"mac","3:4:B":"azerty"}})"},
        {"one layout of the wrong type empties the map", R"({"layouts":{"1:2:A":"mac","3:4:B":null}})"},
        {"layouts as a list", R"({"layouts":["mac"]})"},
        {"excluded apps", R"({"excludedApps":["com.a","com.b"]})",
         [](auto& c) {
             c.excludedApps = {"com.a", "com.b"};
         }},
        {"one excluded app of the wrong type", R"({"excludedApps":["com.a",2]})"},
    });
}

TEST(KeyboardConfig, LayoutForAKeyboard)
{
    const KeyboardConfig defaults;
    KeyboardConfig withEntries;
    withEntries.layout = KeyboardLayoutKind::mac;
    withEntries.layouts = {{"1452:1:Apple", KeyboardLayoutKind::windows}, {"9:9:PC", KeyboardLayoutKind::mac}};
    KeyboardConfig entryMac;
    entryMac.layouts = {{"1452:1:Apple", KeyboardLayoutKind::mac}};

    struct Row {
        const char* name;
        const KeyboardConfig& config;
        std::optional<Keyboard> keyboard;
        KeyboardLayoutKind expected;
    } rows[] = {
        {"no keyboard", defaults, std::nullopt, KeyboardLayoutKind::windows},
        {"Bluetooth Apple vendor", defaults, Keyboard{"76:1:K", 76}, KeyboardLayoutKind::mac},
        {"USB Apple vendor", defaults, Keyboard{"1452:1:K", 1452}, KeyboardLayoutKind::mac},
        {"other vendor", defaults, Keyboard{"1133:1:K", 1133}, KeyboardLayoutKind::windows},
        {"entry mac with Apple vendor", entryMac, Keyboard{"1452:1:Apple", 1452}, KeyboardLayoutKind::mac},
        {"entry windows outranks the vendor", withEntries, Keyboard{"1452:1:Apple", 1452}, KeyboardLayoutKind::windows},
        {"entry outranks the global layout", withEntries, Keyboard{"9:9:PC", 9}, KeyboardLayoutKind::mac},
        {"global layout without entry or vendor", withEntries, Keyboard{"5:5:X", 5}, KeyboardLayoutKind::mac},
        {"no keyboard gives the global layout", withEntries, std::nullopt, KeyboardLayoutKind::mac},
    };
    for (const Row& row : rows) EXPECT_EQ(row.config.layoutFor(row.keyboard).rawValue(), row.expected.rawValue()) << row.name;
    EXPECT_EQ(withEntries.layoutFor(std::nullopt), KeyboardLayoutKind::mac);
}

TEST(KeyboardConfig, WritesShortcutsOnlyWhenPresent)
{
    KeyboardConfig c;
    Json j = c.toJson();
    EXPECT_FALSE(j.contains("captureShortcut"));
    EXPECT_FALSE(j.contains("captureTextShortcut"));

    c.captureShortcut = WinShortcut{1, 5};
    j = c.toJson();
    EXPECT_EQ(JsonIO::dump(j["captureShortcut"]), QByteArray(R"({"keyCode":1,"modifiers":5})"));
    EXPECT_FALSE(j.contains("captureTextShortcut"));
}

TEST(KeyboardLayoutKind, RawValuesAndCases)
{
    EXPECT_EQ(KeyboardLayoutKind(KeyboardLayoutKind::windows).rawValue(), "windows");
    EXPECT_EQ(KeyboardLayoutKind(KeyboardLayoutKind::mac).id(), "mac");
    EXPECT_EQ(KeyboardLayoutKind::fromRawValue("mac"), KeyboardLayoutKind::mac);
    EXPECT_FALSE(KeyboardLayoutKind::fromRawValue("Mac"));
    EXPECT_EQ(KeyboardLayoutKind::allCases[0], KeyboardLayoutKind::windows);
}
