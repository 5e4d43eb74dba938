#include "Keyboard/SystemActions.h"

#include "Base/Json.h"
#include "Platform/Host.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPreferenceDomains.h"
#include "Platform/Sim/SimSystem.h"
#include "Platform/UserDefaults.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

namespace SystemActionsFixtures {

Json entry(Json parameters, std::optional<Json> enabled = std::nullopt)
{
    Json e = {{"value", {{"parameters", std::move(parameters)}, {"type", "standard"}}}};
    if (enabled) e["enabled"] = *enabled;
    return e;
}

struct ParseCase {
    const char* name;
    Json entry;
    std::optional<KeyStroke> expected;
};

}  // namespace SystemActionsFixtures

using namespace SystemActionsFixtures;

TEST(SymbolicHotKeys, ParseReadsTheKeyAndTheFourModifiersOfAnEnabledEntry)
{
    const Json u64 = Json(std::uint64_t(1) << 63);
    const ParseCase cases[] = {
        {"valid", entry({32, 49, 1048576}, true), KeyStroke{49, 0x100000}},
        {"no enabled", entry({32, 49, 262144}), KeyStroke{49, 0x40000}},
        {"disabled", entry({32, 49, 1048576}, false), std::nullopt},
        {"enabled a number", entry({32, 49, 1048576}, 0), KeyStroke{49, 0x100000}},
        {"enabled a text", entry({32, 49, 1048576}, "NO"), KeyStroke{49, 0x100000}},
        {"no value", Json{{"enabled", true}}, std::nullopt},
        {"value not a dictionary", Json{{"value", Json::array({1, 2, 3})}}, std::nullopt},
        {"parameters not a list", Json{{"value", {{"parameters", "32 49 0"}}}}, std::nullopt},
        {"a real element", entry({32, 49.0, 0}), std::nullopt},
        {"a Boolean element", entry({true, 49, 0}), std::nullopt},
        {"a text element", entry({32, 49, "0"}), std::nullopt},
        {"two elements", entry({32, 49}), std::nullopt},
        {"key code 65535", entry({65535, 65535, 0}), std::nullopt},
        {"key code 65534", entry({65535, 65534, 0}), KeyStroke{65534, 0}},
        {"key code -1", entry({65535, -1, 0}), std::nullopt},
        {"key code 70000 (not 70000 mod 65536)", entry({65535, 70000, 0}), std::nullopt},
        {"key code beyond 63 bits", entry(Json::array({65535, u64, 0})), std::nullopt},
        {"Fn, device bits and Caps Lock masked", entry({65535, 103, 0x800000 | 0x10000 | 0x100 | 0x2 | 0x20000}),
         KeyStroke{103, 0x20000}},
        {"all four modifiers", entry({65535, 12, 0x1e0000}), KeyStroke{12, 0x1e0000}},
        {"not a dictionary", Json::array({32, 49, 0}), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SymbolicHotKeys::parse(c.entry), c.expected) << c.name;
}

TEST(SymbolicHotKeys, StrokeIsAbsentWithoutDomainTableOrEntry)
{
    SimHost::Scope sim;
    const QString domain = QStringLiteral("com.apple.symbolichotkeys");
    const QString table = QStringLiteral("AppleSymbolicHotKeys");
    EXPECT_EQ(SymbolicHotKeys::stroke(64), std::nullopt);  // no table
    sim->simPreferences().setStored(domain, table, Json{{"60", entry({32, 49, 0x40000})}});
    EXPECT_EQ(SymbolicHotKeys::stroke(64), std::nullopt);  // no entry
    EXPECT_EQ(SymbolicHotKeys::stroke(60), (KeyStroke{49, 0x40000}));
    sim->simPreferences().setSuiteFails(domain, true);
    EXPECT_EQ(SymbolicHotKeys::stroke(60), std::nullopt);
}

TEST(CapsLockLeftovers, TheSwitchIsPutBackOnceAndItsKeyRemoved)
{
    struct Case {
        const char* text;
        bool tisPresent;
        std::optional<bool> expected;
    };
    const Case cases[] = {{"1", true, true}, {"0", true, false}, {"abc", true, false}, {"1", false, std::nullopt}};
    for (const auto& c : cases) {
        SimHost::Scope sim;
        sim->simSystem().setSymbolPresent(QStringLiteral("TISSetRomanSwitchState"), c.tisPresent);
        UserDefaults& defaults = Host::current().userDefaults();
        defaults.setString(QStringLiteral("capsLock.originalSwitchEnabled"), QString::fromLatin1(c.text));
        LogCapture log;
        CapsLockLeftovers::restore(defaults);
        EXPECT_EQ(sim->simSystem().romanSwitchState(), c.expected) << c.text;
        EXPECT_EQ(log.count(QStringLiteral("还原 Caps Lock 切换输入法的系统设置：") + QString::fromLatin1(c.text)),
                  c.tisPresent ? 1 : 0);
        EXPECT_FALSE(defaults.object(QStringLiteral("capsLock.originalSwitchEnabled"))) << c.text;
        EXPECT_EQ(sim->simPreferences().synchronizations(QStringLiteral("com.apple.HIToolbox")), 0);
    }
}

TEST(CapsLockLeftovers, TheRomanSwitchStateIsPutBackThenASecondRunChangesNothing)
{
    struct Case {
        const char* text;
        std::optional<Json> stored;
    };
    const Case cases[] = {
        {"absent", std::nullopt},
        {"5", Json(5)},
        {"-3", Json(-3)},
        {"+7", Json(7)},
        {"", Json(1)},
        {"x", Json(1)},
        {"99999999999999999999", Json(1)},
        {"-9223372036854775808", Json(INT64_MIN)},
        {"-", Json(1)},
        {"4 ", Json(1)},
    };
    const QString domain = QStringLiteral("com.apple.HIToolbox");
    const QString key = QStringLiteral("TISRomanSwitchState");
    for (const auto& c : cases) {
        SimHost::Scope sim;
        sim->simPreferences().setStored(domain, key, Json(2));
        UserDefaults& defaults = Host::current().userDefaults();
        defaults.setString(QStringLiteral("capsLock.originalRomanSwitchState"), QString::fromLatin1(c.text));
        CapsLockLeftovers::restore(defaults);
        EXPECT_EQ(sim->simPreferences().stored(domain, key), c.stored) << c.text;
        EXPECT_EQ(sim->simPreferences().synchronizations(domain), 1) << c.text;
        EXPECT_FALSE(defaults.object(QStringLiteral("capsLock.originalRomanSwitchState"))) << c.text;

        // The next launch finds nothing to do.
        sim->simPreferences().setStored(domain, key, Json(9));
        CapsLockLeftovers::restore(defaults);
        EXPECT_EQ(sim->simPreferences().stored(domain, key), Json(9));
        EXPECT_EQ(sim->simPreferences().synchronizations(domain), 1);
        EXPECT_EQ(sim->simSystem().romanSwitchState(), std::nullopt);
    }
}

TEST(SystemActions, EachPrivateCallIsLookedUpOncePerHostFromAnyThread)
{
    for (int round = 0; round < 2; ++round) {
        SimHost::Scope sim;
        if (round == 1) sim->simSystem().setLibraryPresent(QString::fromLatin1(LoginFramework::path), false);
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([] {
                DockNotification::function();
                LoginFramework::function();
            });
        for (auto& t : threads) t.join();
        EXPECT_TRUE(DockNotification::function().has_value());
        EXPECT_EQ(LoginFramework::function().has_value(), round == 0);
        EXPECT_EQ(sim->simSystem().lookups(QStringLiteral("CoreDockSendNotification")), 1);
        EXPECT_EQ(sim->simSystem().lookups(QStringLiteral("SACLockScreenImmediate")), 1);
    }
}
