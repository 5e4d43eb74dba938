#include "Platform/Sim/SimSystem.h"

#include "Base/Json.h"
#include "Platform/HIDEventSystem.h"
#include "Platform/Host.h"
#include "Platform/InputDevices.h"
#include "Platform/PreferenceDomains.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimHIDEventSystem.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimInputDevices.h"
#include "Platform/Sim/SimPreferenceDomains.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/SystemEvents.h"
#include "Platform/Workspace.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// The simulated system's own reactions, driven as a user would drive them: keys typed on the
// simulated keyboard with no tap of the program in the way.
namespace SimSystemFixtures {

constexpr std::uint16_t cmdKey = 55, ctrlKey = 59, optKey = 58;
constexpr std::uint16_t spaceKey = 49, upKey = 126, f11Key = 103, escapeKey = 53, qKey = 12, aKey = 0;

struct Desk {
    Desk()
    {
        editor = sim->launch<SimTextEditor>();
        sim->desktop().activate(editor->pid());
    }
    void chord(std::vector<std::uint16_t> modifiers, std::uint16_t key)
    {
        for (auto m : modifiers) sim->events().press(m);
        sim->events().press(key);
        sim->events().release(key);
        for (auto m : modifiers) sim->events().release(m);
        EXPECT_TRUE(sim->events().settle());
    }
    // Key downs the editor received since the last call.
    std::vector<int> editorKeys()
    {
        EXPECT_TRUE(sim->events().settle());
        std::vector<int> keys;
        for (const auto& e : sim->events().received(editor->pid()))
            if (e.type() == EventType::keyDown || e.type() == EventType::keyUp) keys.push_back(int(e.keyCode()));
        sim->events().clearReceived(editor->pid());
        return keys;
    }
    bool windowOf(const QString& owner)
    {
        for (const auto& w : sim->simWindows().onScreenWindows())
            if (w.ownerName == owner) return true;
        return false;
    }
    void setEntry(int number, Json entry)
    {
        auto table = sim->simPreferences()
                         .stored(QStringLiteral("com.apple.symbolichotkeys"), QStringLiteral("AppleSymbolicHotKeys"))
                         .value_or(Json::object());
        table[std::to_string(number)] = std::move(entry);
        sim->simPreferences().setStored(QStringLiteral("com.apple.symbolichotkeys"), QStringLiteral("AppleSymbolicHotKeys"),
                                        table);
    }

    SimHost::Scope sim;
    std::shared_ptr<SimTextEditor> editor;
};

Json entry(std::int64_t key, std::int64_t flags, Json enabled = true)
{
    return Json{{"enabled", enabled}, {"value", {{"parameters", {65535, key, flags}}, {"type", "standard"}}}};
}

}  // namespace SimSystemFixtures

using namespace SimSystemFixtures;

TEST(SimSystem, TheSystemsShortcutsTriggerTheirFunctionsAndSwallowTheirKeys)
{
    Desk desk;
    desk.chord({cmdKey}, spaceKey);
    EXPECT_TRUE(desk.windowOf(QStringLiteral("Spotlight")));
    EXPECT_EQ(desk.sim->desktop().frontApplication()->pid, desk.editor->pid());
    desk.chord({}, aKey);  // Spotlight takes the keys
    EXPECT_TRUE(desk.editorKeys().empty());
    desk.chord({cmdKey}, spaceKey);  // the shortcut again closes it
    EXPECT_FALSE(desk.windowOf(QStringLiteral("Spotlight")));

    desk.chord({ctrlKey}, upKey);
    EXPECT_TRUE(desk.sim->simSystem().missionControlOpen());
    EXPECT_TRUE(desk.windowOf(QStringLiteral("Dock")));
    desk.chord({}, escapeKey);
    EXPECT_FALSE(desk.sim->simSystem().missionControlOpen());

    desk.chord({}, f11Key);
    EXPECT_TRUE(desk.sim->simWindows().desktopShown());
    desk.chord({}, f11Key);
    EXPECT_FALSE(desk.sim->simWindows().desktopShown());
    EXPECT_TRUE(desk.editorKeys().empty());

    // Disabled (also by a zero), moved, or without a key.
    desk.setEntry(64, entry(spaceKey, 0x100000, false));
    desk.setEntry(36, entry(f11Key, 0, 0));
    desk.chord({cmdKey}, spaceKey);
    desk.chord({}, f11Key);
    EXPECT_FALSE(desk.windowOf(QStringLiteral("Spotlight")));
    EXPECT_FALSE(desk.sim->simWindows().desktopShown());
    EXPECT_EQ(desk.editorKeys(), (std::vector<int>{spaceKey, spaceKey, f11Key, f11Key}));
    desk.setEntry(64, entry(spaceKey, 0x80000));
    desk.chord({cmdKey}, spaceKey);
    EXPECT_FALSE(desk.windowOf(QStringLiteral("Spotlight")));
    desk.chord({optKey}, spaceKey);
    EXPECT_TRUE(desk.windowOf(QStringLiteral("Spotlight")));
    desk.chord({optKey}, spaceKey);
    desk.setEntry(64, entry(65535, 0x100000));
    desk.chord({cmdKey}, spaceKey);
    EXPECT_FALSE(desk.windowOf(QStringLiteral("Spotlight")));
    EXPECT_EQ(desk.editorKeys(), (std::vector<int>{spaceKey, spaceKey, spaceKey, spaceKey}));
}

TEST(SimSystem, ControlCommandQLocksTheScreenUntilTheScriptUnlocksIt)
{
    Desk desk;
    std::vector<SystemEvent> seen;
    auto watch = Host::current().systemEvents().addObserver([&](SystemEvent e) { seen.push_back(e); });
    desk.chord({ctrlKey, cmdKey}, qKey);
    QCoreApplication::processEvents();
    EXPECT_TRUE(desk.sim->simSystem().screenLocked());
    desk.chord({}, aKey);
    EXPECT_TRUE(desk.editorKeys().empty());
    desk.sim->simSystem().unlock();
    QCoreApplication::processEvents();
    desk.chord({}, aKey);
    EXPECT_EQ(desk.editorKeys(), (std::vector<int>{aKey, aKey}));
    EXPECT_EQ(seen, (std::vector<SystemEvent>{SystemEvent::screenIsLocked, SystemEvent::screenIsUnlocked}));
}

TEST(SimSystem, InputSourcesGoBackToThePreviousOne)
{
    Desk desk;
    Workspace& workspace = Host::current().workspace();
    const QString abc = QStringLiteral("com.apple.keylayout.ABC");
    const QString pinyin = QStringLiteral("com.apple.inputmethod.SCIM.ITABC");
    const QString kana = QStringLiteral("com.apple.inputmethod.Kotoeri.Japanese");
    desk.sim->simSystem().setInputSources({abc, pinyin, kana});
    desk.chord({ctrlKey}, spaceKey);
    EXPECT_EQ(workspace.currentInputSourceID(), pinyin);
    desk.sim->simWorkspace().setInputSourceID(kana);  // chosen from the menu
    desk.chord({ctrlKey}, spaceKey);
    EXPECT_EQ(workspace.currentInputSourceID(), pinyin);
    desk.chord({ctrlKey}, spaceKey);
    EXPECT_EQ(workspace.currentInputSourceID(), kana);
    desk.sim->simSystem().setInputSources({kana});
    desk.chord({ctrlKey}, spaceKey);
    EXPECT_EQ(workspace.currentInputSourceID(), kana);
}

TEST(SimSystem, PrivateFunctionsAreFoundInTheirOwnLibrariesOnly)
{
    SimHost::Scope sim;
    PrivateFunctions& functions = Host::current().privateFunctions();
    const auto lazy = PrivateFunctions::Binding::lazy;
    const QString login = QStringLiteral("/System/Library/PrivateFrameworks/login.framework/Versions/Current/login");
    EXPECT_TRUE(functions.find<PrivateFunctions::SACLockScreenImmediate>(login, QStringLiteral("SACLockScreenImmediate"), lazy));
    EXPECT_FALSE(
        functions.find<PrivateFunctions::SACLockScreenImmediate>(std::nullopt, QStringLiteral("SACLockScreenImmediate"), lazy));
    EXPECT_FALSE(functions.find<PrivateFunctions::CGSMainConnectionID>(std::nullopt, QStringLiteral("CGSNoSuchCall"), lazy));
    sim->simSystem().setLibraryPresent(login, false);
    EXPECT_FALSE(functions.find<PrivateFunctions::SACLockScreenImmediate>(login, QStringLiteral("SACLockScreenImmediate"), lazy));
    EXPECT_EQ(sim->simSystem().lookups(QStringLiteral("SACLockScreenImmediate")), 3);

    // The Dock acts on its two notifications and ignores any other name.
    auto dock = functions.find<PrivateFunctions::CoreDockSendNotification>(std::nullopt,
                                                                           QStringLiteral("CoreDockSendNotification"), lazy);
    ASSERT_TRUE(dock);
    (*dock)(QStringLiteral("com.apple.launchpad.toggle"), 0);
    EXPECT_FALSE(sim->simWindows().desktopShown());
    EXPECT_FALSE(sim->simSystem().missionControlOpen());
    (*dock)(QStringLiteral("com.apple.expose.awake"), 0);
    EXPECT_TRUE(sim->simSystem().missionControlOpen());

    // The window server's cursor calls answer for the main connection only.
    auto connection = functions.find<PrivateFunctions::CGSMainConnectionID>(std::nullopt, QStringLiteral("CGSMainConnectionID"),
                                                                            lazy);
    auto get = functions.find<PrivateFunctions::CGSGetCursorScale>(std::nullopt, QStringLiteral("CGSGetCursorScale"), lazy);
    ASSERT_TRUE(connection && get);
    float scale = 0;
    EXPECT_EQ((*get)((*connection)(), &scale), 0);
    EXPECT_EQ(scale, 1.0f);
    EXPECT_NE((*get)((*connection)() + 1, &scale), 0);
    sim->simWindows().setCursorScaleFailures(1000, 0);
    EXPECT_EQ((*get)((*connection)(), &scale), 1000);
}

TEST(SimSystem, HIDPropertiesBelongToTheSystemAndTheSimpleClientCannotWrite)
{
    SimHost::Scope sim;
    SimInputDevices::Device mouse;
    mouse.usage = 2;
    mouse.product = QStringLiteral("Mouse");
    mouse.vendorID = 1;
    mouse.productID = 2;
    SimInputDevices::Device keyboard;
    keyboard.product = QStringLiteral("Keyboard");
    const HIDDeviceRef m = sim->devices().connect(mouse);
    sim->devices().connect(keyboard);
    auto simple = Host::current().hidEventSystem().createSimpleClient();
    auto services = simple->services();
    ASSERT_EQ(services.size(), 2u);
    EXPECT_TRUE(services[0]->conformsTo(1, 2) && services[0]->conformsTo(1, 1));
    EXPECT_FALSE(services[1]->conformsTo(1, 2) || services[1]->conformsTo(1, 1));
    EXPECT_EQ(services[0]->property(QStringLiteral("HIDMouseAcceleration")), QVariant(qint64(65536)));
    EXPECT_FALSE(services[0]->property(QStringLiteral("HIDUseLinearScalingMouseAcceleration")).isValid());
    EXPECT_FALSE(services[0]->setProperty(QStringLiteral("HIDMouseAcceleration"), QVariant(1)));
    {
        auto full = sim->simHID().createFullClient();
        EXPECT_TRUE(full->services()[0]->setProperty(QStringLiteral("HIDMouseAcceleration"), QVariant(131072)));
    }
    EXPECT_EQ(sim->simHID().property(m, QStringLiteral("HIDMouseAcceleration")), QVariant(131072));
    EXPECT_EQ(services[0]->property(QStringLiteral("HIDMouseAcceleration")), QVariant(131072));
    sim->simHID().setSystemSpeed(0.5);
    EXPECT_EQ(simple->property(QStringLiteral("HIDMouseAcceleration")), QVariant(qint64(32768)));
    EXPECT_EQ(sim->simPreferences().stored(PreferenceDomains::globalDomain(), QStringLiteral("com.apple.mouse.scaling")),
              Json(0.5));
}

TEST(SimSystem, TheApplicationSwitcherGoesThroughTheApplicationsMostRecentlyUsedFirst)
{
    Desk desk;
    constexpr std::uint16_t tabKey = 48, shiftKey = 56;
    const auto browser = desk.sim->launch<SimTextEditor>(QStringLiteral("com.example.browser"), QStringLiteral("Browser"));
    const int own = desk.sim->desktop().ownApplication().pid;
    desk.sim->desktop().activate(browser->pid());
    desk.sim->desktop().activate(desk.editor->pid());  // most recent first: editor, browser, the program
    auto front = [&] { return desk.sim->desktop().frontApplication()->pid; };
    auto settle = [&] { EXPECT_TRUE(desk.sim->events().settle()); };

    // A quick ⌘Tab and release: the previous application.
    desk.chord({cmdKey}, tabKey);
    EXPECT_EQ(front(), browser->pid());
    EXPECT_FALSE(desk.sim->simSystem().switcher());

    // Command held: the switcher opens with the one after the front one chosen; Tab goes on, ⇧Tab back.
    auto& events = desk.sim->events();
    events.press(cmdKey);
    events.press(tabKey);
    events.release(tabKey);
    settle();
    const auto open = desk.sim->simSystem().switcher();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->first, (std::vector<int>{browser->pid(), desk.editor->pid(), own}));
    EXPECT_EQ(open->second, 1);
    EXPECT_TRUE(desk.windowOf(QStringLiteral("Dock")));
    events.press(tabKey);
    events.release(tabKey);
    settle();
    EXPECT_EQ(desk.sim->simSystem().switcher()->second, 2);
    events.press(tabKey);  // wraps around
    events.release(tabKey);
    settle();
    EXPECT_EQ(desk.sim->simSystem().switcher()->second, 0);
    events.press(shiftKey);
    events.press(tabKey);
    events.release(tabKey);
    events.release(shiftKey);
    settle();
    EXPECT_EQ(desk.sim->simSystem().switcher()->second, 2);
    EXPECT_EQ(front(), browser->pid());  // nothing changes while it is open
    EXPECT_TRUE(desk.editorKeys().empty());
    events.release(cmdKey);
    settle();
    EXPECT_EQ(front(), own);
    EXPECT_FALSE(desk.sim->simSystem().switcher());
    EXPECT_FALSE(desk.windowOf(QStringLiteral("Dock")));

    // Esc cancels: the front stays.
    events.press(cmdKey);
    events.press(tabKey);
    events.release(tabKey);
    events.press(escapeKey);
    events.release(escapeKey);
    settle();
    EXPECT_FALSE(desk.sim->simSystem().switcher());
    events.release(cmdKey);
    settle();
    EXPECT_EQ(front(), own);
}
