#include "EventTap/EventTapService.h"

#include "Base/Json.h"
#include "Keyboard/KeyboardEngine.h"
#include "Keyboard/SystemActions.h"
#include "Mouse/MouseEngine.h"
#include "Platform/DesktopActions.h"
#include "Platform/Displays.h"
#include "Platform/Host.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPreferenceDomains.h"
#include "Platform/Sim/SimSystem.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Platform/SystemEvents.h"
#include "Platform/WindowServer.h"
#include "Shared/FrontAppTracker.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// The system actions as a user sees them: Win-shortcuts typed on the simulated keyboard go through
// the running tap service to the keyboard engine, whose commands run the system actions on the
// main thread, as the application delegate runs them; the simulated system reacts.
namespace SystemActionsScenarioFixtures {

constexpr std::uint16_t win = 55, keyD = 2, keyS = 1, keyL = 37, space = 49, escape = 53, keyA = 0;
constexpr std::int64_t scenarioOwnMarker = 0x546F7672616E6521;

void runCommand(const SystemCommand& command)
{
    switch (command.kind()) {
    case SystemCommand::Case::showDesktop: SystemActions::showDesktop(); break;
    case SystemCommand::Case::lockScreen: SystemActions::lockScreen(); break;
    case SystemCommand::Case::spotlight: SystemActions::openSpotlight(); break;
    case SystemCommand::Case::switchInputSource: SystemActions::switchInputSource(); break;
    case SystemCommand::Case::missionControl: SystemActions::missionControl(); break;
    default: break;
    }
}

Json hotKey(std::int64_t key, std::int64_t flags, bool enabled = true)
{
    return Json{{"enabled", enabled}, {"value", {{"parameters", {65535, key, flags}}, {"type", "standard"}}}};
}

class SystemActionScenario : public ::testing::Test {
public:
    SystemActionScenario()
    {
        editor = sim->launch<SimTextEditor>();
        sim->desktop().activate(editor->pid());
        tracker.start();
        auto keyboard = std::make_unique<KeyboardEngine>(config, tracker, runCommand);
        auto mouse = std::make_unique<MouseEngine>(
            config, tracker, [] { return KeyboardLayoutKind(); }, [](const SystemCommand&) {});
        service = std::make_unique<EventTapService>(std::move(keyboard), std::move(mouse));
        EXPECT_TRUE(service->start());
    }
    ~SystemActionScenario() override { service.reset(); }

    SimEventSystem& events() { return sim->events(); }
    SimSystem& system() { return sim->simSystem(); }
    void settle()
    {
        ASSERT_TRUE(events().settle());
        QCoreApplication::processEvents();
        ASSERT_TRUE(events().settle());
    }
    // Win down, the key pressed and released, Win still held.
    void winWith(std::uint16_t key)
    {
        events().press(win);
        events().press(key);
        events().release(key);
        settle();
    }
    void releaseWin()
    {
        events().release(win);
        settle();
        sim->clock().advance(0.02);  // the next check of the modifiers
        settle();
    }
    bool editorOnScreen() const
    {
        for (const auto& w : Host::current().windowServer().onScreenWindows())
            if (w.number == editor->windowNumber()) return true;
        return false;
    }
    std::optional<WindowServer::WindowInfo> windowOf(const QString& owner) const
    {
        for (const auto& w : Host::current().windowServer().onScreenWindows())
            if (w.ownerName == owner) return w;
        return std::nullopt;
    }
    // The key downs the editor received since the last call: "49 ⌘ marked".
    std::vector<std::string> editorKeyDowns()
    {
        settle();
        std::vector<std::string> lines;
        for (const auto& e : events().received(editor->pid())) {
            if (e.type() != EventType::keyDown) continue;
            std::string s = std::to_string(e.keyCode());
            const EventFlags f = e.flags();
            if (f & 0x40000) s += " ⌃";
            if (f & 0x80000) s += " ⌥";
            if (f & 0x100000) s += " ⌘";
            if (f & 0x800000) s += " fn";
            if (f & 0x200000) s += " pad";
            if (e.integerValueField(EventField::eventSourceUserData) == scenarioOwnMarker) s += " marked";
            lines.push_back(s);
        }
        events().clearReceived(editor->pid());
        return lines;
    }
    void setHotKey(int number, Json entry)
    {
        auto table = sim->simPreferences()
                         .stored(QStringLiteral("com.apple.symbolichotkeys"), QStringLiteral("AppleSymbolicHotKeys"))
                         .value_or(Json::object());
        table[std::to_string(number)] = std::move(entry);
        sim->simPreferences().setStored(QStringLiteral("com.apple.symbolichotkeys"), QStringLiteral("AppleSymbolicHotKeys"),
                                        table);
    }
    void withoutDock() { system().setSymbolPresent(QStringLiteral("CoreDockSendNotification"), false); }

    SimHost::Scope sim;
    std::shared_ptr<SimTextEditor> editor;
    Locked<AppConfig> config;
    FrontAppTracker tracker;
    std::unique_ptr<EventTapService> service;
};

}  // namespace SystemActionsScenarioFixtures

using namespace SystemActionsScenarioFixtures;

TEST_F(SystemActionScenario, WinDShowsTheDesktopAtOnceThroughTheDock)
{
    ASSERT_TRUE(editorOnScreen());
    winWith(keyD);
    EXPECT_FALSE(editorOnScreen());  // Win still held
    EXPECT_EQ(system().dockNotifications(), QStringList{QStringLiteral("com.apple.showdesktop.awake")});
    releaseWin();
    winWith(keyD);  // again: the windows come back
    EXPECT_TRUE(editorOnScreen());
    releaseWin();
    EXPECT_TRUE(editorKeyDowns().empty());
}

TEST_F(SystemActionScenario, WithoutTheDockWinDPressesF11OnceWinIsReleasedOrAfterOneAndAHalfSeconds)
{
    withoutDock();
    winWith(keyD);
    sim->clock().advance(0.5);
    settle();
    EXPECT_TRUE(editorOnScreen());
    releaseWin();
    EXPECT_FALSE(editorOnScreen());
    EXPECT_TRUE(editorKeyDowns().empty());  // the system took F11
    // Activating an application ends show desktop.
    sim->desktop().activate(sim->desktop().ownApplication().pid);
    sim->desktop().activate(editor->pid());
    EXPECT_TRUE(editorOnScreen());

    // Win held for 2 s: the press comes at 1.5 s.
    winWith(keyD);
    sim->clock().advance(1.46);
    settle();
    EXPECT_TRUE(editorOnScreen());
    sim->clock().advance(0.04);
    settle();
    EXPECT_FALSE(editorOnScreen());
    releaseWin();

    // The key pressed is F11 with Fn, marked: with the system's shortcut off, the editor gets it.
    setHotKey(36, hotKey(103, 0x800000, false));
    sim->desktop().activate(sim->desktop().ownApplication().pid);
    sim->desktop().activate(editor->pid());
    winWith(keyD);
    releaseWin();
    EXPECT_EQ(editorKeyDowns(), std::vector<std::string>{"103 fn marked"});
    EXPECT_TRUE(editorOnScreen());
}

TEST_F(SystemActionScenario, WinSOpensSpotlightByTheUsersOwnShortcut)
{
    winWith(keyS);
    EXPECT_FALSE(windowOf(QStringLiteral("Spotlight")));
    releaseWin();
    const auto spotlight = windowOf(QStringLiteral("Spotlight"));
    ASSERT_TRUE(spotlight);
    EXPECT_GE(spotlight->layer, 1);
    // While open it takes the keys; the front application stays and receives none.
    events().press(keyA);
    events().release(keyA);
    EXPECT_TRUE(editorKeyDowns().empty());
    EXPECT_EQ(sim->desktop().frontApplication()->pid, editor->pid());
    events().press(escape);
    events().release(escape);
    settle();
    EXPECT_FALSE(windowOf(QStringLiteral("Spotlight")));

    struct Case {
        const char* name;
        Json entry;
        std::vector<std::string> editorGets;
        bool opens;
    };
    const Case cases[] = {
        {"disabled: Command-Space reaches the application", hotKey(49, 0x100000, false), {"49 ⌘ marked"}, false},
        {"moved to Option-Space", hotKey(49, 0x80000), {}, true},
        {"no key: the default is pressed", hotKey(65535, 0x100000), {"49 ⌘ marked"}, false},
    };
    for (const auto& c : cases) {
        setHotKey(64, c.entry);
        winWith(keyS);
        releaseWin();
        EXPECT_EQ(editorKeyDowns(), c.editorGets) << c.name;
        EXPECT_EQ(windowOf(QStringLiteral("Spotlight")).has_value(), c.opens) << c.name;
        if (c.opens) system().trigger(SimSystem::Function::spotlight);  // closes it again
    }

    // Changed while Win is held: the shortcut pressed is the one at the moment of pressing.
    setHotKey(64, hotKey(49, 0x100000, false));
    winWith(keyS);
    setHotKey(64, hotKey(49, 0x80000));
    releaseWin();
    EXPECT_TRUE(editorKeyDowns().empty());
    EXPECT_TRUE(windowOf(QStringLiteral("Spotlight")));
}

TEST_F(SystemActionScenario, WinSpaceSwitchesToThePreviousInputSourceAndBack)
{
    const auto abc = QStringLiteral("com.apple.keylayout.ABC");
    const auto pinyin = QStringLiteral("com.apple.inputmethod.SCIM.ITABC");
    EXPECT_EQ(tracker.inputSourceID.read(), abc);
    winWith(space);
    releaseWin();
    EXPECT_EQ(tracker.inputSourceID.read(), pinyin);
    winWith(space);
    releaseWin();
    EXPECT_EQ(tracker.inputSourceID.read(), abc);
    EXPECT_TRUE(editorKeyDowns().empty());

    system().setInputSources({abc});
    winWith(space);
    releaseWin();
    EXPECT_EQ(tracker.inputSourceID.read(), abc);
    EXPECT_TRUE(editorKeyDowns().empty());
}

// The private calls are looked up once per host, so each way runs on a host of its own.
TEST_F(SystemActionScenario, WinLLocksTheScreenWithTheLockCall)
{
    std::vector<SystemEvent> seen;
    auto watch = Host::current().systemEvents().addObserver([&](SystemEvent e) { seen.push_back(e); });
    winWith(keyL);
    EXPECT_TRUE(system().screenLocked());  // Win still held
    releaseWin();
    events().press(keyA);
    events().release(keyA);
    EXPECT_TRUE(editorKeyDowns().empty()) << "no application receives keys while locked";
    system().unlock();
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<SystemEvent>{SystemEvent::screenIsLocked, SystemEvent::screenIsUnlocked}));
    events().press(keyA);
    events().release(keyA);
    EXPECT_EQ(editorKeyDowns(), std::vector<std::string>{"0"});
}

TEST_F(SystemActionScenario, WithoutTheLockCallWinLPressesControlCommandQAfterTheRelease)
{
    system().setSymbolPresent(QStringLiteral("SACLockScreenImmediate"), false);
    winWith(keyL);
    EXPECT_FALSE(system().screenLocked());
    releaseWin();
    EXPECT_TRUE(system().screenLocked());
    events().press(keyA);
    events().release(keyA);
    EXPECT_TRUE(editorKeyDowns().empty());
}

TEST_F(SystemActionScenario, MissionControlOpensThroughTheDockOrByControlUp)
{
    for (bool dock : {true, false}) {
        SimHost::Scope fresh;  // a host of its own: the Dock call is looked up once per host
        if (!dock) fresh->simSystem().setSymbolPresent(QStringLiteral("CoreDockSendNotification"), false);
        const auto dockWindow = [&]() -> std::optional<WindowServer::WindowInfo> {
            for (const auto& w : fresh->simWindows().onScreenWindows())
                if (w.ownerName == QLatin1String("Dock")) return w;
            return std::nullopt;
        };
        SystemActions::missionControl();
        ASSERT_TRUE(fresh->events().settle());
        const auto window = dockWindow();
        ASSERT_TRUE(window) << dock;
        EXPECT_GE(window->layer, 20);
        const Rect screen = fresh->simDisplays().displays().front().frame;
        EXPECT_EQ(window->bounds.size, screen.size);
        // While it is open the keys go to it; Esc closes it.
        fresh->events().press(escape);
        fresh->events().release(escape);
        ASSERT_TRUE(fresh->events().settle());
        EXPECT_FALSE(dockWindow());
        EXPECT_EQ(fresh->simSystem().dockNotifications().size(), dock ? 1 : 0);
    }
}

TEST_F(SystemActionScenario, WithoutTheDockMissionControlPressesControlUpWithFnAndNumericPad)
{
    withoutDock();
    setHotKey(32, hotKey(126, 0x40000, false));  // the system's own shortcut off: the editor sees the key
    SystemActions::missionControl();
    EXPECT_EQ(editorKeyDowns(), std::vector<std::string>{"126 ⌃ fn pad marked"});
    EXPECT_FALSE(windowOf(QStringLiteral("Dock")));
}

TEST_F(SystemActionScenario, WhenEventsCannotBeMadeNothingIsPressedAndNothingFails)
{
    withoutDock();
    system().setSymbolPresent(QStringLiteral("SACLockScreenImmediate"), false);
    events().setEventCreationFails(true);
    for (std::uint16_t key : {keyD, keyS, keyL, space}) {
        winWith(key);
        releaseWin();
    }
    EXPECT_TRUE(editorOnScreen());
    EXPECT_FALSE(windowOf(QStringLiteral("Spotlight")));
    EXPECT_FALSE(system().screenLocked());
    EXPECT_TRUE(editorKeyDowns().empty());
    EXPECT_EQ(system().lookups(QStringLiteral("CoreDockSendNotification")), 1);
    EXPECT_EQ(system().lookups(QStringLiteral("SACLockScreenImmediate")), 1);
}

namespace {

// A desktop with its own ways to do the actions, which notes what it was asked.
class NotingDesktop final : public DesktopActions {
public:
    std::vector<Action> asked;
    QString unavailableReason(Action) const override { return {}; }
    void perform(Action action) override { asked.push_back(action); }
};

}  // namespace

// Where the desktop has its own show desktop, overview, lock and input-source switch, the Win
// shortcuts and the commands use them, and the simulated Dock, lock and input sources are left
// alone, nothing pressed in their place.
TEST_F(SystemActionScenario, OnADesktopWithItsOwnActionsTheCommandsUseThemAndNotTheDock)
{
    auto desktop = std::make_shared<NotingDesktop>();
    registerDesktopActions(sim->services(), desktop);
    const auto source = tracker.inputSourceID.read();
    for (const std::uint16_t key : {keyD, keyL, space}) {
        winWith(key);
        releaseWin();
    }
    SystemActions::missionControl();
    sim->clock().advance(2);
    settle();
    using Action = DesktopActions::Action;
    EXPECT_EQ(desktop->asked,
              (std::vector<Action>{Action::showDesktop, Action::lockScreen, Action::switchInputSource, Action::taskView}));
    EXPECT_TRUE(system().dockNotifications().isEmpty());
    EXPECT_FALSE(system().screenLocked());
    EXPECT_EQ(tracker.inputSourceID.read(), source);
    EXPECT_TRUE(editorOnScreen());
    EXPECT_TRUE(editorKeyDowns().empty());
}
