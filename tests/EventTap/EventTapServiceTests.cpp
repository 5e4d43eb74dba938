#include "EventTap/EventTapService.h"

#include "Keyboard/KeyboardEngine.h"
#include "Keyboard/SystemActions.h"
#include "Mouse/MouseEngine.h"
#include "Mouse/SideButtons.h"
#include "Base/SerialQueue.h"
#include "Platform/Accessibility.h"
#include "Platform/Host.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimFinder.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimInputDevices.h"
#include "Platform/Sim/SimMouse.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimRawInput.h"
#include "Platform/Sim/SimSystem.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Platform/WindowLevel.h"
#include "Shared/Config/WinModifiers.h"
#include "Shared/FrontAppTracker.h"
#include "support/Gate.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

// The tap service with both engines on the simulated desktop: the user types on the simulated
// keyboard, the text editor is in front, and what it received and shows is what a real observer sees.
namespace EventTapServiceFixtures {

namespace Keys {
constexpr std::uint16_t shift = 56, command = 55, option = 58, control = 59;
constexpr std::uint16_t a = 0, c = 8, h = 4, y = 16, z = 6, e = 14, left = 123, right = 124, home = 115, end = 119;
}  // namespace Keys
constexpr EventFlags ctl = 0x40000, opt = 0x80000, cmd = 0x100000, sh = 0x20000;
constexpr EventFlags fn = 0x800000, keypad = 0x200000;
constexpr std::int64_t ownMarker = 0x546F7672616E6521;

// The modifiers of event flags as "⌃⌥⇧⌘", with a leading space when there are any.
std::string modifierMarks(EventFlags f)
{
    std::string mods;
    if (f & 0x40000) mods += "⌃";
    if (f & 0x80000) mods += "⌥";
    if (f & 0x20000) mods += "⇧";
    if (f & 0x100000) mods += "⌘";
    return mods.empty() ? mods : " " + mods;
}

// A scroll as a line: "scroll 3 3 30 | 0 0 0 continuous inverted ⌃ marked" (the vertical axis's line,
// fixed-point and point deltas, then the horizontal one's).
std::string scrollLine(const Event& e)
{
    const auto real = [](double v) {
        QString text = QString::number(v, 'g', 6);
        return text.toStdString();
    };
    std::string s = "scroll";
    s += " " + std::to_string(e.integerValueField(EventField::scrollWheelEventDeltaAxis1));
    s += " " + real(e.doubleValueField(EventField::scrollWheelEventFixedPtDeltaAxis1));
    s += " " + std::to_string(e.integerValueField(EventField::scrollWheelEventPointDeltaAxis1));
    s += " | " + std::to_string(e.integerValueField(EventField::scrollWheelEventDeltaAxis2));
    s += " " + real(e.doubleValueField(EventField::scrollWheelEventFixedPtDeltaAxis2));
    s += " " + std::to_string(e.integerValueField(EventField::scrollWheelEventPointDeltaAxis2));
    if (e.integerValueField(EventField::scrollWheelEventIsContinuous)) s += " continuous";
    if (e.integerValueField(EventField::scrollWheelEventInvertedFromDevice)) s += " inverted";
    return s + modifierMarks(e.flags());
}

// One received key event as a line: "down 123 ⌥ fn pad marked repeat"; a scroll as scrollLine();
// a press or release of another mouse button as "press 3" or "release 4", "marked" when it is.
std::string line(const Event& e)
{
    if (e.type() == EventType::scrollWheel || e.type() == EventType::otherMouseDown || e.type() == EventType::otherMouseUp) {
        std::string s = e.type() == EventType::scrollWheel
                            ? scrollLine(e)
                            : (e.type() == EventType::otherMouseDown ? "press " : "release ")
                                  + std::to_string(e.integerValueField(EventField::mouseEventButtonNumber));
        if (e.integerValueField(EventField::eventSourceUserData) == ownMarker) s += " marked";
        return s;
    }
    std::string s = e.type() == EventType::keyDown ? "down" : e.type() == EventType::keyUp ? "up" : "flags";
    s += " " + std::to_string(e.keyCode());
    const EventFlags f = e.flags();
    std::string mods;
    if (f & ctl) mods += "⌃";
    if (f & opt) mods += "⌥";
    if (f & sh) mods += "⇧";
    if (f & cmd) mods += "⌘";
    if (!mods.empty()) s += " " + mods;
    if (f & fn) s += " fn";
    if (f & keypad) s += " pad";
    if (e.integerValueField(EventField::eventSourceUserData) == ownMarker) s += " marked";
    if (e.integerValueField(EventField::keyboardEventAutorepeat)) s += " repeat";
    return s;
}

class TapScenario : public ::testing::Test {
public:
    TapScenario()
    {
        editor = sim->launch<SimTextEditor>();
        sim->desktop().activate(editor->pid());
        tracker.current.write(AppIdentity{SimTextEditor::defaultBundleID(), SimTextEditor::defaultName()});
        auto keyboard = std::make_unique<KeyboardEngine>(config, tracker, [this](const SystemCommand& c) {
            EXPECT_TRUE(QCoreApplication::instance()->thread() == QThread::currentThread());
            commands.push_back(c);
        });
        keyboard->onCopyOrCut = [this] {
            EXPECT_TRUE(QCoreApplication::instance()->thread() == QThread::currentThread());
            ++copyReports;
        };
        // As the delegate builds it: the layout of the keyboard in use, commands on the main thread.
        auto mouse = std::make_unique<MouseEngine>(
            config, tracker, [this] { return config.read().keyboard.layoutFor(service->keyboard().devices->activeDevice()); },
            [this](const SystemCommand& c) {
                EXPECT_TRUE(QCoreApplication::instance()->thread() == QThread::currentThread());
                mouseCommands.push_back(c);
                if (onMouseCommand) onMouseCommand(c);
            });
        service = std::make_unique<EventTapService>(std::move(keyboard), std::move(mouse));
        service->onStateChanged = [this](bool running) { states.push_back(running); };
    }
    ~TapScenario() override { service.reset(); }

    SimEventSystem& events() { return sim->events(); }
    void chord(const std::vector<std::uint16_t>& modifiers, std::uint16_t key)
    {
        for (auto m : modifiers) events().press(m);
        events().press(key);
        events().release(key);
        for (auto m : modifiers) events().release(m);
    }
    // Lets the stream and then the main queue finish.
    void settle()
    {
        ASSERT_TRUE(events().settle());
        QCoreApplication::processEvents();
    }
    // The key events the editor received since the last call, modifier changes left out.
    std::vector<std::string> keysReceived()
    {
        settle();
        std::vector<std::string> lines;
        for (const auto& e : events().received(editor->pid()))
            if (e.type() != EventType::flagsChanged) lines.push_back(line(e));
        events().clearReceived(editor->pid());
        return lines;
    }
    std::pair<QString, TextRange> editorText()
    {
        settle();
        Accessibility& ax = Host::current().accessibility();
        AXAnyValue value, range;
        ax.copyAttributeValue(*editor->field(), QStringLiteral("AXValue"), value);
        ax.copyAttributeValue(*editor->field(), QStringLiteral("AXSelectedTextRange"), range);
        TextRange r{-1, -1};
        if (range.value()) range.value()->get(r);
        return {value.string() ? *value.string() : QString(), r};
    }
    void type(const char* letters)
    {
        // a s d f h g z x c v and the space bar, enough for the scenarios
        static const std::string keys = "asdfhgzxcv";
        for (const char* p = letters; *p; ++p) chord({}, *p == ' ' ? std::uint16_t(49) : std::uint16_t(keys.find(*p)));
    }

    SimHost::Scope sim;
    std::shared_ptr<SimTextEditor> editor;
    Locked<AppConfig> config;
    FrontAppTracker tracker;
    std::vector<SystemCommand> commands;
    std::vector<SystemCommand> mouseCommands;
    std::function<void(const SystemCommand&)> onMouseCommand;  // what the delegate does with them
    int copyReports = 0;
    std::vector<bool> states;
    std::unique_ptr<EventTapService> service;
};

}  // namespace EventTapServiceFixtures

using namespace EventTapServiceFixtures;

TEST_F(TapScenario, StartFollowsAccessibilityAndPublishesOnlyChanges)
{
    service->stop();  // before any start: nothing
    sim->simPermissions().setAccessibility(false);
    {
        LogCapture log;
        EXPECT_FALSE(service->start());
        EXPECT_EQ(log.count(QStringLiteral("无法建立事件拦截，可能还没有辅助功能权限")), 1);
    }
    chord({Keys::control}, Keys::c);
    EXPECT_EQ(keysReceived(), (std::vector<std::string>{"down 8 ⌃", "up 8 ⌃"}));

    sim->simPermissions().setAccessibility(true);
    {
        LogCapture log;
        EXPECT_TRUE(service->start());
        EXPECT_TRUE(service->start());
        EXPECT_EQ(log.count(QStringLiteral("事件拦截已启动")), 1);
    }
    settle();
    EXPECT_EQ(states, std::vector<bool>{true});
    EXPECT_TRUE(service->isRunning());

    service->stop();
    settle();
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    chord({Keys::control}, Keys::c);
    EXPECT_EQ(keysReceived(), (std::vector<std::string>{"down 8 ⌃", "up 8 ⌃"}));

    EXPECT_TRUE(service->start());
    chord({Keys::control}, Keys::c);
    EXPECT_EQ(keysReceived(), (std::vector<std::string>{"down 8 ⌘ marked", "up 8 ⌘ marked"}));
    EXPECT_EQ(states, (std::vector<bool>{true, false, true}));
}

TEST_F(TapScenario, KeysReachTheEditorAsTheMappingTurnsThem)
{
    ASSERT_TRUE(service->start());
    struct Case {
        const char* name;
        std::function<void(TapScenario&)> keys;
        std::vector<std::string> received;
    };
    const std::vector<Case> cases{
        {"Ctrl+C", [](auto& t) { t.chord({Keys::control}, Keys::c); }, {"down 8 ⌘ marked", "up 8 ⌘ marked"}},
        {"Ctrl+Y", [](auto& t) { t.chord({Keys::control}, Keys::y); }, {"down 6 ⇧⌘ marked", "up 6 ⇧⌘ marked"}},
        {"Ctrl+Shift+Y",
         [](auto& t) {
             t.chord({Keys::control, Keys::shift}, Keys::y);
         },
         {"down 16 ⇧⌘ marked", "up 16 ⇧⌘ marked"}},
        {"Ctrl+H", [](auto& t) { t.chord({Keys::control}, Keys::h); }, {"down 4 ⌃", "up 4 ⌃"}},
        {"Home", [](auto& t) { t.chord({}, Keys::home); }, {"down 123 ⌘ fn pad marked", "up 123 ⌘ fn pad marked"}},
        {"Shift+Home",
         [](auto& t) { t.chord({Keys::shift}, Keys::home); },
         {"down 123 ⇧⌘ fn pad marked", "up 123 ⇧⌘ fn pad marked"}},
        {"Ctrl+End",
         [](auto& t) { t.chord({Keys::control}, Keys::end); },
         {"down 125 ⌘ fn pad marked", "up 125 ⌘ fn pad marked"}},
        {"Ctrl+Left held for four repeats",
         [](auto& t) {
             t.events().press(Keys::control);
             t.events().press(Keys::left);
             for (int i = 0; i < 4; ++i) t.events().press(Keys::left, true);
             t.events().release(Keys::left);
             t.events().release(Keys::control);
         },
         {"down 123 ⌥ fn pad marked", "down 123 ⌥ fn pad marked repeat", "down 123 ⌥ fn pad marked repeat",
          "down 123 ⌥ fn pad marked repeat", "down 123 ⌥ fn pad marked repeat", "up 123 ⌥ fn pad marked"}},
        {"Win+E gives its command only", [](auto& t) { t.chord({Keys::command}, Keys::e); }, {}},
    };
    for (const auto& c : cases) {
        keysReceived();
        c.keys(*this);
        EXPECT_EQ(keysReceived(), c.received) << c.name;
    }
    EXPECT_EQ(commands, std::vector<SystemCommand>{SystemCommand::openFinder()});
    EXPECT_EQ(copyReports, 1);

    // What the user sees: typing, then Ctrl+Left twice and Shift+End select the last word.
    type("dad fad gad");
    chord({Keys::control}, Keys::left);
    chord({Keys::control}, Keys::left);
    chord({Keys::shift}, Keys::end);
    EXPECT_EQ(editorText(), (std::pair<QString, TextRange>{QStringLiteral("dad fad gad"), TextRange{4, 7}}));
    chord({Keys::control}, Keys::a);
    EXPECT_EQ(editorText().second, (TextRange{0, 11}));
}

TEST_F(TapScenario, TheFrontApplicationAndTheSettingsDecideWhatAKeyBecomes)
{
    ASSERT_TRUE(service->start());
    auto terminal = sim->launch<SimTerminal>();
    auto browser = sim->launch<SimBrowser>();
    int front = editor->pid();
    const auto bringToFront = [&](int pid, const QString& bundleID) {
        front = pid;
        sim->desktop().activate(pid);
        tracker.current.write(AppIdentity{bundleID, bundleID});
    };
    constexpr std::uint16_t f5 = 96, v = 9, s = 1, l = 37, d = 2, space = 49, x = 7;
    const WinShortcut shiftF5{f5, WinModifiers::shift};
    const WinShortcut ctrlShiftV{v, WinModifiers::ctrl | WinModifiers::shift};
    // Holds the Windows key (Command on a Windows-layout keyboard, Option on a Mac one) while the
    // key repeats three times.
    const auto held = [](std::uint16_t key) {
        return [key](TapScenario& t) {
            const bool mac = t.config.read().keyboard.layout == KeyboardLayoutKind::mac;
            const std::uint16_t win = mac ? Keys::option : Keys::command;
            t.events().press(win);
            t.events().press(key);
            for (int i = 0; i < 3; ++i) t.events().press(key, true);
            t.events().release(key);
            t.events().release(win);
        };
    };
    const auto keys = [](std::vector<std::uint16_t> modifiers, std::uint16_t key) {
        return [modifiers, key](TapScenario& t) { t.chord(modifiers, key); };
    };
    const auto both = [](std::function<void(TapScenario&)> a, std::function<void(TapScenario&)> b) {
        return [a, b](TapScenario& t) {
            a(t);
            b(t);
        };
    };
    const auto layoutMac = [](TapScenario& t) {
        t.config.withLock([](AppConfig& c) { c.keyboard.layout = KeyboardLayoutKind::mac; });
    };
    const auto captureAndClipboardShortcuts = [&](TapScenario& t) {
        t.config.withLock([&](AppConfig& c) {
            c.keyboard.captureShortcut = shiftF5;
            c.clipboard.openShortcut = ctrlShiftV;
        });
    };
    const auto capture = SystemCommand::capture(CaptureMode::image);
    struct Case {
        const char* name;
        std::function<void(TapScenario&)> setup;
        std::function<void(TapScenario&)> keys;
        std::vector<std::string> received;
        std::vector<SystemCommand> commands;
    };
    const std::vector<Case> cases{
        {"terminal: Ctrl+C passes, Ctrl+Shift+C copies, Win+E opens Finder",
         [&](TapScenario&) { bringToFront(terminal->pid(), SimTerminal::defaultBundleID()); },
         [&](TapScenario& t) {
             t.chord({Keys::control}, Keys::c);
             t.chord({Keys::control, Keys::shift}, Keys::c);
             t.chord({Keys::command}, Keys::e);
         },
         {"down 8 ⌃", "up 8 ⌃", "down 8 ⌘ marked", "up 8 ⌘ marked"},
         {SystemCommand::openFinder()}},
        {"an excluded application: the capture shortcut passes too",
         [&](TapScenario& t) {
             captureAndClipboardShortcuts(t);
             t.config.withLock([](AppConfig& c) { c.keyboard.excludedApps = {SimTextEditor::defaultBundleID()}; });
         },
         both(keys({Keys::shift}, f5), keys({Keys::control}, Keys::c)),
         {"down 96 ⇧ fn", "up 96 ⇧ fn", "down 8 ⌃", "up 8 ⌃"},
         {}},
        {"remapping off: capture, clipboard and window shortcuts still act, Ctrl+C passes",
         [&](TapScenario& t) {
             captureAndClipboardShortcuts(t);
             t.config.withLock([](AppConfig& c) { c.keyboard.enabled = false; });
         },
         [](TapScenario& t) {
             t.chord({Keys::shift}, f5);
             t.chord({Keys::control, Keys::shift}, v);
             t.chord({Keys::command}, Keys::left);
             t.chord({Keys::control}, Keys::c);
         },
         {"down 8 ⌃", "up 8 ⌃"},
         {capture, SystemCommand::clipboardHistory(), SystemCommand::window(WindowShortcut::snap(WindowLayout::Key::left))}},
        {"Win+E held, Windows keyboard", nullptr, held(Keys::e), {}, {SystemCommand::openFinder()}},
        {"Win+E held, Mac keyboard", layoutMac, held(Keys::e), {}, {SystemCommand::openFinder()}},
        {"Win+S held, Windows keyboard", nullptr, held(s), {}, {SystemCommand::spotlight()}},
        {"Win+S held, Mac keyboard", layoutMac, held(s), {}, {SystemCommand::spotlight()}},
        {"Win+L held, Windows keyboard", nullptr, held(l), {}, {SystemCommand::lockScreen()}},
        {"Win+L held, Mac keyboard", layoutMac, held(l), {}, {SystemCommand::lockScreen()}},
        {"Win+V held, Windows keyboard", nullptr, held(v), {}, {SystemCommand::clipboardHistory()}},
        {"Win+V held, Mac keyboard", layoutMac, held(v), {}, {SystemCommand::clipboardHistory()}},
        {"Win+D held, Windows keyboard", nullptr, held(d), {}, {SystemCommand::showDesktop()}},
        {"Win+D held, Mac keyboard", layoutMac, held(d), {}, {SystemCommand::showDesktop()}},
        {"Win+Space held, Windows keyboard", nullptr, held(space), {}, {SystemCommand::switchInputSource()}},
        {"Win+Space held, Mac keyboard", layoutMac, held(space), {}, {SystemCommand::switchInputSource()}},
        {"Win+V with a clipboard shortcut of the user's own: a plain ⌘V",
         captureAndClipboardShortcuts,
         keys({Keys::command}, v),
         {"down 9 ⌘", "up 9 ⌘"},
         {}},
        {"Win+X is no command: the editor receives ⌘X", nullptr, keys({Keys::command}, x), {"down 7 ⌘", "up 7 ⌘"}, {}},
        {"a browser with no focused element: Home passes, Ctrl+End becomes End",
         [&](TapScenario&) { bringToFront(browser->pid(), SimBrowser::defaultBundleID()); },
         both(keys({}, Keys::home), keys({Keys::control}, Keys::end)),
         {"down 115 fn", "up 115 fn", "down 119 fn marked", "up 119 fn marked"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config.write(AppConfig{});
        bringToFront(editor->pid(), SimTextEditor::defaultBundleID());
        if (c.setup) c.setup(*this);
        settle();
        events().clearReceived(front);
        commands.clear();
        c.keys(*this);
        settle();
        std::vector<std::string> lines;
        for (const auto& e : events().received(front))
            if (e.type() != EventType::flagsChanged) lines.push_back(line(e));
        EXPECT_EQ(lines, c.received);
        EXPECT_EQ(commands, c.commands);
    }
}

TEST_F(TapScenario, AMarkedEventPassesUntouched)
{
    ASSERT_TRUE(service->start());
    keysReceived();
    auto marked = events().createKeyboardEvent(nullptr, Keys::c, true);
    ASSERT_TRUE(marked);
    marked->setFlags(ctl);
    marked->setIntegerValueField(EventField::eventSourceUserData, ownMarker);
    events().post(EventTapLocation::hid, *marked);
    EXPECT_EQ(keysReceived(), std::vector<std::string>{"down 8 ⌃ marked"});
    EXPECT_EQ(copyReports, 0);
}

TEST_F(TapScenario, TheTapComesBackAfterTheSystemSwitchesItOff)
{
    ASSERT_TRUE(service->start());
    settle();
    const std::function<void(SimEventSystem&)> switchOffs[] = {
        [](SimEventSystem& e) { e.disableTapsForUserInput(); },
        [](SimEventSystem& e) { e.disableTapsForTimeout(); },
    };
    for (const auto& switchOff : switchOffs) {
        keysReceived();
        LogCapture log;
        events().press(Keys::control);
        events().press(Keys::left);
        ASSERT_TRUE(events().settle());
        switchOff(events());
        EXPECT_EQ(keysReceived(), (std::vector<std::string>{"down 123 ⌥ fn pad marked", "up 123 ⌥ fn pad marked"}));
        EXPECT_EQ(log.count(QStringLiteral("事件拦截被系统暂停，已重新启用")), 1);
        // The key state is gone: the hardware release passes as it is.
        events().release(Keys::left);
        events().release(Keys::control);
        EXPECT_EQ(keysReceived(), std::vector<std::string>{"up 123 ⌃ fn pad"});
        // Running again, with no call from outside.
        chord({Keys::control}, Keys::c);
        EXPECT_EQ(keysReceived(), (std::vector<std::string>{"down 8 ⌘ marked", "up 8 ⌘ marked"}));
    }
    EXPECT_EQ(states, std::vector<bool>{true});
}

TEST_F(TapScenario, ATapThatStaysOffIsRebuiltOrItsFailurePublished)
{
    ASSERT_TRUE(service->start());
    settle();
    {
        LogCapture log;
        events().press(Keys::control);
        events().press(Keys::left);
        ASSERT_TRUE(events().settle());
        events().disableTapsBeyondRepair();
        EXPECT_EQ(keysReceived(), (std::vector<std::string>{"down 123 ⌥ fn pad marked", "up 123 ⌥ fn pad marked"}));
        EXPECT_EQ(log.count(QStringLiteral("事件拦截已启动")), 1);  // a new tap
        EXPECT_EQ(log.count(QStringLiteral("事件拦截被系统暂停，已重新启用")), 1);
        events().release(Keys::left);
        events().release(Keys::control);
        chord({Keys::control}, Keys::c);
        EXPECT_EQ(keysReceived(), (std::vector<std::string>{"up 123 ⌃ fn pad", "down 8 ⌘ marked", "up 8 ⌘ marked"}));
    }
    // Without Accessibility the new tap cannot be made: the failure is logged and false published.
    sim->simPermissions().setAccessibility(false);
    {
        LogCapture log;
        events().disableTapsBeyondRepair();
        settle();
        EXPECT_EQ(log.count(QStringLiteral("事件拦截被系统暂停，且重新启用或重建失败")), 1);
        EXPECT_EQ(log.count(QStringLiteral("事件拦截被系统暂停，已重新启用")), 0);
    }
    chord({Keys::control}, Keys::c);
    EXPECT_EQ(keysReceived(), (std::vector<std::string>{"down 8 ⌃", "up 8 ⌃"}));
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_FALSE(service->isRunning());
}

TEST_F(TapScenario, VerifyActiveRebuildsADeadTapAndPublishesAFailure)
{
    ASSERT_TRUE(service->start());
    // verifyActive() does not wait: the test waits for what it publishes (work of the tap queue).
    const auto waitForStates = [this](std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (states.size() < count && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents();
            std::this_thread::yield();
        }
        return states.size() >= count;
    };
    ASSERT_TRUE(waitForStates(1));

    // A dead tap that cannot be rebuilt (no Accessibility): the failure is logged and false published.
    sim->simPermissions().setAccessibility(false);
    events().invalidateTaps();
    chord({Keys::control}, Keys::c);
    EXPECT_EQ(keysReceived(), (std::vector<std::string>{"down 8 ⌃", "up 8 ⌃"}));
    {
        LogCapture log;
        service->verifyActive();
        ASSERT_TRUE(waitForStates(2));
        EXPECT_EQ(log.count(QStringLiteral("无法建立事件拦截，可能还没有辅助功能权限")), 1);
    }
    EXPECT_FALSE(service->isRunning());

    sim->simPermissions().setAccessibility(true);
    service->verifyActive();
    ASSERT_TRUE(waitForStates(3));
    EXPECT_EQ(states, (std::vector<bool>{true, false, true}));
    chord({Keys::control}, Keys::c);
    EXPECT_EQ(keysReceived(), (std::vector<std::string>{"down 8 ⌘ marked", "up 8 ⌘ marked"}));
}

namespace EventTapServiceFixtures {
// The ids of this process's threads named after the tap queue (Linux keeps 15 bytes of a name).
// A service destroyed by an earlier test may still be ending its thread, so a test compares the
// ids it saw before it started with those after.
QSet<QString> tapThreads()
{
    QSet<QString> ids;
    for (const auto& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "Tovrane.EventTa") ids.insert(task);
    }
    return ids;
}
}  // namespace EventTapServiceFixtures

TEST_F(TapScenario, ABlockedTapQueueBoundsStartAndStopAndTheServiceWaitsForItsEnd)
{
    using std::chrono::steady_clock;
    const QSet<QString> before = tapThreads();
    ASSERT_TRUE(service->start());
    ASSERT_TRUE(service->start());
    const QSet<QString> started = tapThreads() - before;
    EXPECT_EQ(started.size(), 1);

    // The engine's read of the front application waits while another thread holds that cell, so the
    // tap queue is busy with the key's callback.
    Gate gate;
    std::thread holder([&] { tracker.current.withLock([&](AppIdentity&) { gate.pass(); }); });
    gate.awaitArrival();
    events().press(Keys::c);
    EXPECT_FALSE(events().settle(0.2));
    {
        LogCapture log;
        const auto begun = steady_clock::now();
        EXPECT_TRUE(service->start());  // the last published state
        EXPECT_LT(steady_clock::now() - begun, std::chrono::seconds(3));
        EXPECT_EQ(log.count(QStringLiteral("启动事件拦截超时，拦截线程可能暂时繁忙")), 1);
    }
    {
        const auto begun = steady_clock::now();
        service->stop();  // returns all the same; its teardown waits behind the callback
        EXPECT_LT(steady_clock::now() - begun, std::chrono::seconds(3));
        EXPECT_FALSE(service->isRunning());
    }
    // Destroying the service waits for the callback under way: past stop()'s bound it says so and
    // goes on waiting, so that the engines are let go only once nothing runs them. The callback is
    // let go once the release says so, or once it has come back without waiting.
    const QString waiting = QStringLiteral("事件拦截线程还在处理一个事件：等它处理完再结束");
    LogCapture log;
    std::atomic<bool> releaseReturned{false}, openedAfterRelease{false};
    std::thread opener([&] {
        while (!releaseReturned && log.count(waiting) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        openedAfterRelease = releaseReturned.load();
        gate.open();
    });
    service.reset();
    releaseReturned = true;
    opener.join();
    holder.join();
    EXPECT_FALSE(openedAfterRelease) << "the service went while its tap queue was still in the key's callback";
    EXPECT_EQ(log.count(waiting), 1);
    events().release(Keys::c);
    EXPECT_TRUE(events().settle());
    // The late teardown ran and the tap thread ended.
    const auto deadline = steady_clock::now() + std::chrono::seconds(10);
    while (tapThreads().intersects(started) && steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_FALSE(tapThreads().intersects(started));
}

TEST_F(TapScenario, TheProgramsOwnModesDecideBeforeTheMapping)
{
    ASSERT_TRUE(service->start());
    struct Case {
        const char* name;
        std::function<void(TapScenario&)> mode;
        std::vector<std::uint16_t> modifiers;
        std::uint16_t key;
        std::vector<std::string> received;
        std::vector<SystemCommand> commands;
    };
    const auto scrolling = [](TapScenario& t) { t.tracker.scrollingCaptureActive.write(true); };
    const std::vector<Case> cases{
        {"scrolling capture: Return finishes", scrolling, {}, 36, {}, {SystemCommand::finishScrollingCapture()}},
        {"scrolling capture: keypad Enter finishes", scrolling, {}, 76, {}, {SystemCommand::finishScrollingCapture()}},
        {"scrolling capture: Esc cancels", scrolling, {}, 53, {}, {SystemCommand::cancelScrollingCapture()}},
        {"scrolling capture: Shift+Return maps as usual", scrolling, {Keys::shift}, 36, {"down 36 ⇧", "up 36 ⇧"}, {}},
        {"the shortcut recorder listens",
         [](TapScenario& t) { t.tracker.recordingShortcut.write(true); },
         {Keys::control},
         Keys::c,
         {"down 8 ⌃", "up 8 ⌃"},
         {}},
        {"a capture runs",
         [](TapScenario& t) { t.tracker.captureActive.write(true); },
         {Keys::control},
         Keys::c,
         {"down 8 ⌃", "up 8 ⌃"},
         {}},
        {"F3 with the clipboard panel active",
         [](TapScenario& t) { t.tracker.clipboardPanelActive.write(true); },
         {},
         99,
         {"down 99 fn", "up 99 fn"},
         {}},
        {"an excluded application",
         [](TapScenario& t) {
             t.config.withLock([](AppConfig& c) { c.keyboard.excludedApps = {SimTextEditor::defaultBundleID()}; });
         },
         {Keys::control},
         Keys::c,
         {"down 8 ⌃", "up 8 ⌃"},
         {}},
    };
    for (const auto& c : cases) {
        keysReceived();
        commands.clear();
        tracker.scrollingCaptureActive.write(false);
        tracker.recordingShortcut.write(false);
        tracker.captureActive.write(false);
        tracker.clipboardPanelActive.write(false);
        config.write(AppConfig{});
        c.mode(*this);
        chord(c.modifiers, c.key);
        EXPECT_EQ(keysReceived(), c.received) << c.name;
        EXPECT_EQ(commands, c.commands) << c.name;
    }
}

TEST_F(TapScenario, AltTabRunsTheSystemSwitcherUnderASyntheticCommand)
{
    ASSERT_TRUE(service->start());
    const auto allReceived = [this] {
        settle();
        std::vector<std::string> lines;
        for (const auto& e : events().received(editor->pid())) lines.push_back(line(e));
        events().clearReceived(editor->pid());
        return lines;
    };
    constexpr std::uint16_t tab = 48, esc = 53;
    allReceived();
    // The program turns Option into a marked Command for as long as Option is held: the system's
    // switcher takes the Tab presses, and the front application sees only the modifiers.
    sim->desktop().launch(QStringLiteral("com.example.other"), QStringLiteral("Other"));
    sim->desktop().activate(editor->pid());
    events().press(Keys::option);
    chord({}, tab);
    settle();
    EXPECT_TRUE(sim->simSystem().switcher().has_value()) << "the switcher did not open";
    chord({}, tab);
    chord({Keys::shift}, tab);
    events().release(Keys::option);
    EXPECT_EQ(allReceived(), (std::vector<std::string>{"flags 58 ⌥", "flags 55 ⌘ marked", "flags 56 ⇧⌘", "flags 56 ⌘"}));
    EXPECT_FALSE(sim->simSystem().switcher().has_value());
    // Releasing the marked Command chose an application of the switcher's.
    EXPECT_NE(sim->desktop().frontApplication()->pid, editor->pid());

    // Escape closes the switcher and nothing changes.
    sim->desktop().activate(editor->pid());
    allReceived();
    events().press(Keys::option);
    chord({}, tab);
    chord({}, esc);
    events().release(Keys::option);
    allReceived();
    EXPECT_FALSE(sim->simSystem().switcher().has_value());
    EXPECT_EQ(sim->desktop().frontApplication()->pid, editor->pid());
    EXPECT_TRUE(commands.empty());
}

TEST_F(TapScenario, ADoubleTapOfControlOpensFileSearchWithinItsTimes)
{
    ASSERT_TRUE(service->start());
    using Step = std::function<void(TapScenario&)>;
    const auto down = [](TapScenario& t) { t.events().press(Keys::control); };
    const auto up = [](TapScenario& t) { t.events().release(Keys::control); };
    const auto wait = [](double s) { return [s](TapScenario& t) { t.sim->clock().advance(s); }; };
    const auto mouse = [](EventType type) {
        return [type](TapScenario& t) {
            auto e = type == EventType::scrollWheel ? t.events().createScrollWheelEvent(nullptr, 1, 0)
                                                    : t.events().createMouseEvent(nullptr, type, Point{300, 300}, 2);
            t.events().hardware(*e);
        };
    };
    const auto key = [](TapScenario& t) { t.chord({}, Keys::a); };
    // A quick double tap (presses of 0.05 s by the events' own times) whose events are each handled
    // 0.4 s after the one before, as on a busy machine.
    const auto lateTaps = [](TapScenario& t) {
        const auto happened = std::chrono::duration_cast<std::chrono::nanoseconds>(Host::current().scheduler().uptime());
        const std::vector<std::pair<double, bool>> moves{{0.0, true}, {0.05, false}, {0.15, true}, {0.2, false}};
        for (const auto& [offset, press] : moves) {
            Event e(EventType::flagsChanged);
            e.setFlags(press ? EventFlag::control : 0);
            e.setIntegerValueField(EventField::keyboardEventKeycode, Keys::control);
            e.setTimestamp(std::uint64_t(happened.count()) + std::uint64_t(offset * 1e9));
            t.events().hardware(e);
            t.settle();
            t.sim->clock().advance(0.4);
        }
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::size_t fired;
        std::function<void(TapScenario&)> setup = nullptr;
    };
    const std::vector<Case> cases{
        {"two quick taps", {down, wait(0.1), up, wait(0.3), down, wait(0.34), up}, 1},
        {"a first press of 0.36 s", {down, wait(0.36), up, wait(0.1), down, wait(0.1), up}, 0},
        {"a second press of 0.36 s", {down, wait(0.1), up, wait(0.1), down, wait(0.36), up}, 0},
        {"a gap of 0.41 s", {down, wait(0.1), up, wait(0.41), down, wait(0.1), up}, 0},
        {"a click during the second press",
         {down, wait(0.1), up, wait(0.1), down, wait(0.05), mouse(EventType::leftMouseDown), mouse(EventType::leftMouseUp),
          wait(0.05), up},
         0},
        {"a scroll between the taps", {down, wait(0.1), up, mouse(EventType::scrollWheel), down, wait(0.1), up}, 0},
        {"an other-button press between", {down, wait(0.1), up, mouse(EventType::otherMouseDown), down, wait(0.1), up}, 0},
        {"an other-button release between", {down, wait(0.1), up, mouse(EventType::otherMouseUp), down, wait(0.1), up}, 1},
        {"a key between", {down, wait(0.1), up, key, down, wait(0.1), up}, 0},
        {"Shift held",
         {[](TapScenario& t) { t.events().press(Keys::shift); }, down, up, down, up,
          [](TapScenario& t) { t.events().release(Keys::shift); }},
         0},
        {"three taps fire once", {down, up, down, up, down, up}, 1},
        {"two quick taps handled late", {lateTaps}, 1},
        {"an excluded application",
         {down, up, down, up},
         0,
         [](TapScenario& t) {
             t.config.withLock([](AppConfig& c) { c.keyboard.excludedApps = {SimTextEditor::defaultBundleID()}; });
         }},
        {"a capture running", {down, up, down, up}, 0, [](TapScenario& t) { t.tracker.captureActive.write(true); }},
        {"file search switched off",
         {down, up, down, up},
         0,
         [](TapScenario& t) { t.config.withLock([](AppConfig& c) { c.fileSearch.enabled = false; }); }},
    };
    for (const auto& c : cases) {
        config.write(AppConfig{});
        tracker.captureActive.write(false);
        if (c.setup) c.setup(*this);
        sim->clock().advance(1.0);  // apart from the case before
        commands.clear();
        for (const auto& step : c.steps) {
            step(*this);
            settle();
        }
        EXPECT_EQ(commands, std::vector<SystemCommand>(c.fired, SystemCommand::fileSearch())) << c.name;
    }
}

namespace EventTapServiceFixtures {

// Keys typed on a chosen simulated keyboard: the device reports each press as HID input before the
// key enters the stream, so the keyboard monitor's active device follows the typing hand.
class LayoutLearning : public TapScenario {
public:
    LayoutLearning()
    {
        service->keyboard().onLayoutLearned = [this](const std::optional<InputDevice>& device, KeyboardLayoutKind layout) {
            EXPECT_TRUE(QCoreApplication::instance()->thread() == QThread::currentThread());
            // The snapshot holds the decision before the main thread hears of it.
            const KeyboardConfig snapshot = config.read().keyboard;
            EXPECT_EQ(device ? snapshot.layouts.at(device->key) : snapshot.layout, layout);
            learned.emplace_back(device ? device->key : QStringLiteral("-"), layout);
        };
    }
    // Starts the tap and waits (boundedly) until the keyboard monitor has seen every connected keyboard.
    void startWith(std::size_t keyboards)
    {
        std::size_t known = 0;
        service->keyboard().devices->onDevicesChanged = [&known](const std::vector<InputDevice>& d, const auto&) {
            known = d.size();
        };
        ASSERT_TRUE(service->start());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (known < keyboards && std::chrono::steady_clock::now() < deadline) QCoreApplication::processEvents();
        ASSERT_EQ(known, keyboards);
    }
    HIDDeviceRef plugIn(const char* name, int vendor, int product)
    {
        const HIDDeviceRef ref = sim->devices().connect(SimInputDevices::Device{1, 6, QString::fromUtf8(name), vendor, product});
        keys[ref] = QStringLiteral("%1:%2:%3").arg(vendor).arg(product).arg(QString::fromUtf8(name));
        return ref;
    }
    // A chord on `keyboard` (nullptr: on no keyboard the monitor knows).
    void chordOn(HIDDeviceRef* keyboard, const std::vector<std::uint16_t>& modifiers, std::uint16_t key)
    {
        if (keyboard) {
            sim->devices().input(*keyboard, 7, 4);
            // The report reaches the monitor on the tap thread; wait (boundedly) until it has.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!isActive(*keyboard) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            ASSERT_TRUE(isActive(*keyboard));
        }
        chord(modifiers, key);
        settle();
    }
    bool isActive(HIDDeviceRef keyboard)
    {
        const auto active = service->keyboard().devices->activeDevice();
        return active && active->key == keys.at(keyboard);
    }
    std::optional<KeyboardLayoutKind> entry(const char* key)
    {
        const auto layouts = config.read().keyboard.layouts;
        const auto it = layouts.find(QString::fromUtf8(key));
        return it == layouts.end() ? std::nullopt : std::optional(it->second);
    }

    std::vector<std::pair<QString, KeyboardLayoutKind>> learned;
    std::map<HIDDeviceRef, QString> keys;
};

constexpr std::uint16_t tabKey = 48, f4Key = 118;

}  // namespace EventTapServiceFixtures

TEST_F(LayoutLearning, TellingChordsSwitchTheKeyboardThatTypedThem)
{
    HIDDeviceRef alpha = plugIn("Alpha Keyboard", 1, 1);
    HIDDeviceRef beta = plugIn("Beta Keyboard", 2, 2);
    HIDDeviceRef apple = plugIn("Apple Keyboard", 1452, 3);
    startWith(3);
    const auto mac = KeyboardLayoutKind::mac, windows = KeyboardLayoutKind::windows;

    // Option+E, Option+Tab (what a Windows keyboard sends for Alt+Tab), Option+E: no decision.
    chordOn(&alpha, {Keys::option}, Keys::e);
    chordOn(&alpha, {Keys::option}, tabKey);
    chordOn(&alpha, {Keys::option}, Keys::e);
    // Presses from two keyboards do not add up: Beta's restarts the count.
    chordOn(&beta, {Keys::option}, Keys::e);
    chordOn(&alpha, {Keys::option}, Keys::e);
    EXPECT_TRUE(learned.empty());
    EXPECT_EQ(entry("1:1:Alpha Keyboard"), std::nullopt);

    // The second in a row from Alpha decides, and that very press is Win+E on a Mac keyboard.
    commands.clear();
    chordOn(&alpha, {Keys::option}, Keys::e);
    EXPECT_EQ(entry("1:1:Alpha Keyboard"), mac);
    EXPECT_EQ(entry("2:2:Beta Keyboard"), std::nullopt);
    EXPECT_EQ(learned, (std::vector<std::pair<QString, KeyboardLayoutKind>>{{"1:1:Alpha Keyboard", mac}}));
    EXPECT_EQ(commands, std::vector{SystemCommand::openFinder()});
    EXPECT_EQ(tracker.keyboardLayout.read(), mac);
    commands.clear();
    chordOn(&alpha, {Keys::option}, Keys::left);
    EXPECT_EQ(commands, std::vector{SystemCommand::window(WindowShortcut::snap(WindowLayout::Key::left))});

    // Command+F4 switches Beta at once; an Apple keyboard is never relearned.
    chordOn(&beta, {Keys::command}, f4Key);
    EXPECT_EQ(entry("2:2:Beta Keyboard"), mac);
    chordOn(&apple, {Keys::option}, f4Key);
    chordOn(&apple, {Keys::option}, f4Key);
    EXPECT_EQ(entry("1452:3:Apple Keyboard"), std::nullopt);
    EXPECT_EQ(learned.size(), 2u);

    // Neither with automatic detection off nor while learning is switched off.
    config.withLock([](AppConfig& c) { c.keyboard.autoDetectLayout = false; });
    chordOn(&beta, {Keys::option}, f4Key);
    config.withLock([](AppConfig& c) { c.keyboard.autoDetectLayout = true; });
    service->keyboard().learningEnabled.write(false);
    chordOn(&beta, {Keys::option}, f4Key);
    EXPECT_EQ(entry("2:2:Beta Keyboard"), mac);
    service->keyboard().learningEnabled.write(true);
    chordOn(&beta, {Keys::option}, f4Key);
    EXPECT_EQ(entry("2:2:Beta Keyboard"), windows);
    EXPECT_EQ(learned.size(), 3u);
    EXPECT_EQ(config.read().keyboard.layout, windows);  // the global layout stays
}

TEST_F(LayoutLearning, WithNoKeyboardKnownTheGlobalLayoutChanges)
{
    ASSERT_TRUE(service->start());
    chordOn(nullptr, {Keys::option}, Keys::e);
    chordOn(nullptr, {Keys::option}, Keys::e);
    EXPECT_EQ(config.read().keyboard.layout, KeyboardLayoutKind::mac);
    EXPECT_TRUE(config.read().keyboard.layouts.empty());
    EXPECT_EQ(learned, (std::vector<std::pair<QString, KeyboardLayoutKind>>{{"-", KeyboardLayoutKind::mac}}));
}

TEST_F(LayoutLearning, AnExcludedApplicationTeachesNothing)
{
    config.withLock([](AppConfig& c) { c.keyboard.excludedApps = {SimTextEditor::defaultBundleID()}; });
    ASSERT_TRUE(service->start());
    chordOn(nullptr, {Keys::command}, f4Key);
    EXPECT_EQ(config.read().keyboard.layout, KeyboardLayoutKind::windows);
    EXPECT_TRUE(learned.empty());
}

namespace EventTapServiceFixtures {

// Finder in front, its file list focused, on a folder "src" holding a.txt and b.txt and an empty "dst".
class FinderCutPaste : public TapScenario {
public:
    FinderCutPaste()
    {
        finder = sim->launch<SimFinder>();
        sim->desktop().activate(finder->pid());
        tracker.current.write(AppIdentity{SimFinder::defaultBundleID(), SimFinder::defaultName()});
    }
    // A new pair of folders with Finder showing "src".
    void freshFolders()
    {
        folder = std::make_unique<TempFolder>();
        QDir root(folder->path());
        root.mkpath(QStringLiteral("src"));
        root.mkpath(QStringLiteral("dst"));
        for (const char* name : {"src/a.txt", "src/b.txt"}) {
            QFile file(root.filePath(QString::fromUtf8(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        finder->setCopyDelay(SimFinder::defaultCopyDelay);
        finder->show(path("src"));
    }
    QString path(const char* relative) const { return folder->file(QString::fromUtf8(relative)); }
    QStringList entries(const char* relative) const
    {
        return QDir(path(relative)).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Lets the stream, the main queue and what they post in turn finish.
    void settleAll()
    {
        for (int i = 0; i < 3; ++i) settle();
    }
    void wait(double s)
    {
        sim->clock().advance(s);
        settleAll();
    }
    void press(std::initializer_list<std::uint16_t> modifiers, std::uint16_t key)
    {
        chord(modifiers, key);
        settleAll();
    }
    // The key events Finder received since the last call.
    std::vector<std::string> finderReceived()
    {
        settleAll();
        std::vector<std::string> lines;
        for (const auto& e : events().received(finder->pid()))
            if (e.type() != EventType::flagsChanged) lines.push_back(line(e));
        events().clearReceived(finder->pid());
        return lines;
    }

    std::shared_ptr<SimFinder> finder;
    std::unique_ptr<TempFolder> folder;
};

namespace FinderKeys {
constexpr std::uint16_t x = 7, v = 9, f2 = 120;
}  // namespace FinderKeys

}  // namespace EventTapServiceFixtures

TEST_F(FinderCutPaste, CtrlXThenCtrlVMovesWhatTheCopyPutOnThePasteboard)
{
    ASSERT_TRUE(service->start());
    using namespace FinderKeys;
    using Step = std::function<void(FinderCutPaste&)>;
    const auto select = [](const char* name) {
        return [name](FinderCutPaste& t) { t.finder->select({QString::fromUtf8(name)}); };
    };
    const Step cut = [](FinderCutPaste& t) { t.press({Keys::control}, x); };
    const Step toDst = [](FinderCutPaste& t) { t.finder->show(t.path("dst")); };
    const Step paste = [](FinderCutPaste& t) { t.press({Keys::control}, v); };
    const auto wait = [](double s) { return [s](FinderCutPaste& t) { t.wait(s); }; };
    const auto copyDelay = [](double s) { return [s](FinderCutPaste& t) { t.finder->setCopyDelay(seconds(s)); }; };
    const std::string copy = "down 8 ⌘ marked", copied = "up 8 ⌘ marked";
    const std::string moveDown = "down 9 ⌥⌘ marked", moveUp = "up 9 ⌥⌘ marked";
    const std::string pasteDown = "down 9 ⌘ marked", pasteUp = "up 9 ⌘ marked";
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> received;
        QStringList src, dst;
    };
    const std::vector<Case> cases{
        {"a paste a second later moves",
         {select("a.txt"), cut, wait(1), toDst, paste},
         {copy, copied, moveDown, moveUp},
         {"b.txt"},
         {"a.txt"}},
        // The second copy starts before the cut's own has landed, and lands after it.
        {"⌘C on another file right after the cut: that file is copied",
         {select("a.txt"), cut, wait(0.02), select("b.txt"), [](FinderCutPaste& t) { t.press({Keys::command}, Keys::c); },
          wait(1), toDst, paste},
         {copy, copied, "down 8 ⌘", "up 8 ⌘", pasteDown, pasteUp},
         {"a.txt", "b.txt"},
         {"b.txt"}},
        {"Ctrl+C on another file right after the cut: that file is copied",
         {select("a.txt"), cut, wait(0.02), select("b.txt"), [](FinderCutPaste& t) { t.press({Keys::control}, Keys::c); },
          wait(1), toDst, paste},
         {copy, copied, copy, copied, pasteDown, pasteUp},
         {"a.txt", "b.txt"},
         {"b.txt"}},
        {"a paste 0.02 s after the cut waits for the copy and moves",
         {select("a.txt"), cut, wait(0.02), toDst, paste, wait(0.04),
          [&](FinderCutPaste& t) {
              EXPECT_EQ(t.finderReceived(), (std::vector<std::string>{copy, copied}));
          },
          wait(1)},
         {moveDown, moveUp},
         {"b.txt"},
         {"a.txt"}},
        {"a copy that never lands in time: the paste copies",
         {copyDelay(0.5), select("a.txt"), cut, wait(0.02), toDst, paste, wait(0.09),
          [&](FinderCutPaste& t) {
              EXPECT_EQ(t.finderReceived(), (std::vector<std::string>{copy, copied}));
          },
          wait(0.01),
          [&](FinderCutPaste& t) {
              EXPECT_EQ(t.finderReceived(), (std::vector<std::string>{pasteDown, pasteUp}));
          },
          wait(1)},
         {},
         {"a.txt", "b.txt"},
         {}},
        {"holding Ctrl+V moves once, every repeat pastes",
         {select("a.txt"), cut, wait(1), toDst,
          [](FinderCutPaste& t) {
              t.events().press(Keys::control);
              t.events().press(v);
              t.events().press(v, true);
              t.events().press(v, true);
              t.events().release(v);
              t.events().release(Keys::control);
              t.settleAll();
          }},
         {copy, copied, moveDown, moveUp, pasteDown, pasteUp, pasteDown, pasteUp},
         {"b.txt"},
         {"a.txt"}},
        {"a second cut replaces the first",
         {select("a.txt"), cut, wait(1), select("b.txt"), cut, wait(1), toDst, paste},
         {copy, copied, copy, copied, moveDown, moveUp},
         {"a.txt"},
         {"b.txt"}},
        {"the checks of a replaced cut do nothing",
         // Nothing selected: the first copy never lands and its last check falls due at 0.6 s; the
         // second cut starts at 0.55 s, its copy lands at 0.62 s, and the paste at 0.605 s waits for it.
         {cut, wait(0.55), select("b.txt"), copyDelay(0.07), cut, wait(0.055), toDst, paste, wait(1)},
         {copy, copied, copy, copied, moveDown, moveUp},
         {"a.txt"},
         {"b.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshFolders();
        wait(2);
        finderReceived();
        for (const auto& step : c.steps) step(*this);
        EXPECT_EQ(finderReceived(), c.received);
        EXPECT_EQ(entries("src"), c.src);
        EXPECT_EQ(entries("dst"), c.dst);
    }
}

TEST_F(FinderCutPaste, CtrlXWhileRenamingCutsTheNamesText)
{
    ASSERT_TRUE(service->start());
    freshFolders();
    finder->select({QStringLiteral("a.txt")});
    press({}, FinderKeys::f2);  // F2 renames: Finder receives Return
    press({Keys::control}, FinderKeys::x);
    wait(1);
    EXPECT_EQ(finderReceived(), (std::vector<std::string>{"down 36 marked", "up 36 marked", "down 7 ⌘ marked", "up 7 ⌘ marked"}));
    EXPECT_EQ(sim->simPasteboard().string(), QStringLiteral("a"));
    EXPECT_EQ(copyReports, 1);
    press({}, 36);
    EXPECT_EQ(entries("src"), (QStringList{".txt", "b.txt"}));
}

TEST_F(FinderCutPaste, StepsStillDueWhenTheEngineGoesDoNothing)
{
    ASSERT_TRUE(service->start());
    freshFolders();
    finder->select({QStringLiteral("a.txt")});
    finder->setCopyDelay(seconds(0.5));
    press({Keys::control}, FinderKeys::x);  // its pasteboard checks are due
    finder->show(path("dst"));
    press({Keys::control}, FinderKeys::v);  // it waits for the copy
    service.reset();
    wait(1);
    EXPECT_EQ(finderReceived(), (std::vector<std::string>{"down 8 ⌘ marked", "up 8 ⌘ marked"}));
    EXPECT_EQ(entries("src"), (QStringList{"a.txt", "b.txt"}));
}

namespace EventTapServiceFixtures {

// The user at the mouse, with the tap running: what the front application received is compared
// line by line, flag changes of the keyboard left out.
class MouseScenario : public TapScenario {
public:
    SimMouse& mouse() { return sim->simMouse(); }
    std::vector<std::string> receivedBy(const SimApplication& app)
    {
        settle();
        std::vector<std::string> lines;
        for (const auto& e : events().received(app.pid()))
            if (e.type() != EventType::flagsChanged) lines.push_back(line(e));
        events().clearReceived(app.pid());
        return lines;
    }
    HIDDeviceRef plugInMouse(const char* name, int vendor, int product)
    {
        return sim->devices().connect(SimInputDevices::Device{1, 2, QString::fromUtf8(name), vendor, product});
    }
    std::shared_ptr<SimBrowser> browserInFront()
    {
        auto browser = sim->launch<SimBrowser>();
        sim->desktop().activate(browser->pid());
        tracker.current.write(AppIdentity{SimBrowser::defaultBundleID(), SimBrowser::defaultName()});
        return browser;
    }
    void click(std::int64_t button)
    {
        mouse().press(std::nullopt, button);
        mouse().release(std::nullopt, button);
    }
    // Runs the side-button replays to their end on the fake clock, 4 ms at a time.
    void finishReplays()
    {
        for (int i = 0; i < 40; ++i) {
            ASSERT_TRUE(SideButtons::playQueue().sync([] {}, std::chrono::seconds(5)));
            settle();
            sim->clock().advance(std::chrono::milliseconds(4));
        }
        settle();
    }
};

}  // namespace EventTapServiceFixtures

TEST_F(MouseScenario, WheelsAndTrackpadsScrollAsTheSettingsOfTheMouseInHandSay)
{
    ASSERT_TRUE(service->start());
    // No mouse known: the defaults, with natural scrolling on (as on a Mac).
    mouse().wheel(std::nullopt, {1});
    EXPECT_EQ(receivedBy(*editor), std::vector<std::string>{"scroll 3 3 30 | 0 0 0 inverted"});
    // A fast turn reported as six lines down is one step of three.
    mouse().wheel(std::nullopt, {-6});
    EXPECT_EQ(receivedBy(*editor), std::vector<std::string>{"scroll -3 -3 -30 | 0 0 0 inverted"});

    const HIDDeviceRef trackpad = sim->devices().connect(
        SimInputDevices::Device{1, 2, QStringLiteral("Magic Trackpad"), 1452, 613});
    mouse().swipe(trackpad, 25, -4);
    EXPECT_EQ(receivedBy(*editor), std::vector<std::string>{"scroll -2 -2.5 -25 | 0 0.4 4 continuous inverted"});

    const HIDDeviceRef alpha = plugInMouse("Alpha Mouse", 1133, 1);
    const HIDDeviceRef beta = plugInMouse("Beta Mouse", 1133, 2);
    config.withLock([](AppConfig& c) {
        MouseDeviceSettings own;
        own.linearScroll = false;
        c.mouse.devices[QStringLiteral("1133:2:Beta Mouse")] = own;
    });
    mouse().wheel(alpha, {1});
    mouse().wheel(beta, {2, 2.5, 25});
    mouse().wheel(beta, {0, 0, 0}, {-1});
    mouse().wheel(alpha, {0}, {-1});
    EXPECT_EQ(receivedBy(*editor),
              (std::vector<std::string>{"scroll 3 3 30 | 0 0 0 inverted", "scroll 2 2.5 25 | 0 0 0 inverted",
                                        "scroll 0 0 0 | -1 -1 -10 inverted", "scroll 0 0 0 | -3 -3 -30 inverted"}));

    // With natural scrolling off the system leaves the deltas as the wheel turned.
    mouse().setNaturalScrolling(false);
    mouse().wheel(beta, {2, 2.5, 25});
    mouse().wheel(alpha, {-1});
    EXPECT_EQ(receivedBy(*editor), (std::vector<std::string>{"scroll 2 2.5 25 | 0 0 0", "scroll -3 -3 -30 | 0 0 0"}));
}

TEST_F(MouseScenario, ControlWithTheWheelZoomsTheBrowser)
{
    auto browser = browserInFront();
    ASSERT_TRUE(service->start());
    events().press(Keys::control);
    mouse().wheel(std::nullopt, {1});
    events().release(Keys::control);
    EXPECT_EQ(receivedBy(*browser), (std::vector<std::string>{"down 24 ⌘ marked", "up 24 ⌘ marked"}));
    EXPECT_EQ(browser->zoomLevel(), 1);
    events().press(Keys::control);
    mouse().wheel(std::nullopt, {-1});
    mouse().wheel(std::nullopt, {-1});
    events().release(Keys::control);
    settle();
    EXPECT_EQ(browser->zoomLevel(), -1);
}

TEST_F(MouseScenario, SideButtonsThroughTheTap)
{
    auto browser = browserInFront();
    ASSERT_TRUE(service->start());
    const auto inEditor = [this] {
        sim->desktop().activate(editor->pid());
        tracker.current.write(AppIdentity{SimTextEditor::defaultBundleID(), SimTextEditor::defaultName()});
    };
    const auto inBrowser = [this, &browser] {
        sim->desktop().activate(browser->pid());
        tracker.current.write(AppIdentity{SimBrowser::defaultBundleID(), SimBrowser::defaultName()});
    };
    const auto setBack = [this](SideButtonAction action) {
        config.withLock([&](AppConfig& c) { c.mouse.backButton = {action, std::nullopt}; });
    };
    struct Row {
        const char* name;
        std::function<void()> arrange;
        std::int64_t button;
        bool toBrowser;
        std::vector<std::string> received;
        std::optional<SystemCommand> command = {};
    };
    using A = SideButtonAction;
    const std::vector<Row> rows{
        {"back in the editor", [&] { setBack(A::back); }, 3, false, {"down 33 ⌘ marked", "up 33 ⌘ marked"}},
        {"forward in the editor", [] {}, 4, false, {"down 30 ⌘ marked", "up 30 ⌘ marked"}},
        {"back in the browser", [] {}, 3, true, {"press 3", "release 3"}},
        {"back set to forward in the browser", [&] { setBack(A::forward); }, 3, true, {"press 4", "release 4"}},
        {"forward in the browser", [] {}, 4, true, {"press 4", "release 4"}},
        {"copy", [&] { setBack(A::copy); }, 3, false, {"down 8 ⌘ marked", "up 8 ⌘ marked"}},
        {"copy in the browser", [] {}, 3, true, {"down 8 ⌘ marked", "up 8 ⌘ marked"}},
        {"paste", [&] { setBack(A::paste); }, 3, false, {"down 9 ⌘ marked", "up 9 ⌘ marked"}},
        {"paste in the browser", [] {}, 3, true, {"down 9 ⌘ marked", "up 9 ⌘ marked"}},
        {"close tab", [&] { setBack(A::closeTab); }, 3, false, {"down 13 ⌘ marked", "up 13 ⌘ marked"}},
        {"close tab in the browser", [] {}, 3, true, {"down 13 ⌘ marked", "up 13 ⌘ marked"}},
        {"refresh", [&] { setBack(A::refresh); }, 3, false, {"down 15 ⌘ marked", "up 15 ⌘ marked"}},
        {"refresh in the browser", [] {}, 3, true, {"down 15 ⌘ marked", "up 15 ⌘ marked"}},
        {"task view", [&] { setBack(A::taskView); }, 3, true, {}, SystemCommand::missionControl()},
        {"show desktop", [&] { setBack(A::showDesktop); }, 3, false, {}, SystemCommand::showDesktop()},
        {"clipboard history", [&] { setBack(A::clipboardHistory); }, 3, false, {}, SystemCommand::clipboardHistory()},
        {"file search", [&] { setBack(A::fileSearch); }, 3, true, {}, SystemCommand::fileSearch()},
        {"none", [&] { setBack(A::none); }, 3, false, {"press 3", "release 3"}},
        {"an excluded application",
         [&] {
             setBack(A::copy);
             config.withLock([](AppConfig& c) { c.keyboard.excludedApps = {SimTextEditor::defaultBundleID()}; });
         },
         3,
         false,
         {"press 3", "release 3"}},
        {"the mouse feature off",
         [&] {
             config.withLock([](AppConfig& c) {
                 c.keyboard.excludedApps.clear();
                 c.mouse.enabled = false;
             });
         },
         3,
         false,
         {"press 3", "release 3"}},
        {"a capture running",
         [&] {
             config.withLock([](AppConfig& c) { c.mouse.enabled = true; });
             tracker.captureActive.write(true);
         },
         3,
         false,
         {"press 3", "release 3"}},
        {"the middle button", [&] { tracker.captureActive.write(false); }, 2, false, {"press 2", "release 2"}},
        {"button 5", [] {}, 5, true, {"press 5", "release 5"}},
    };
    browser->open(QStringLiteral("Page A"));
    browser->open(QStringLiteral("Page B"));
    for (const auto& r : rows) {
        r.arrange();
        r.toBrowser ? inBrowser() : inEditor();
        mouseCommands.clear();
        const int reloads = browser->reloads();
        click(r.button);
        EXPECT_EQ(receivedBy(r.toBrowser ? static_cast<SimApplication&>(*browser) : *editor), r.received) << r.name;
        EXPECT_EQ(mouseCommands, r.command ? std::vector<SystemCommand>{*r.command} : std::vector<SystemCommand>{}) << r.name;
        const std::string name = r.name;
        if (name == "back in the browser") {
            EXPECT_EQ(browser->page(), QStringLiteral("Page A"));
        } else if (name == "back set to forward in the browser") {
            EXPECT_EQ(browser->page(), QStringLiteral("Page B"));
        } else if (name == "refresh in the browser") {
            EXPECT_EQ(browser->reloads(), reloads + 1);
        }
    }
}

TEST_F(MouseScenario, SideButtonCommandsRunTheSystemActions)
{
    onMouseCommand = [](const SystemCommand& c) {
        if (c.kind() == SystemCommand::Case::missionControl) SystemActions::missionControl();
        if (c.kind() == SystemCommand::Case::showDesktop) SystemActions::showDesktop();
    };
    const auto editorOnScreen = [this] {
        for (const auto& w : sim->simWindows().onScreenWindows())
            if (w.number == editor->windowNumber()) return true;
        return false;
    };
    ASSERT_TRUE(service->start());
    config.withLock([](AppConfig& c) { c.mouse.backButton = {SideButtonAction::taskView, std::nullopt}; });
    click(3);
    EXPECT_TRUE(receivedBy(*editor).empty());
    settle();
    EXPECT_TRUE(sim->simSystem().missionControlOpen());
    sim->simSystem().trigger(SimSystem::Function::missionControl);  // the user closes it
    settle();

    ASSERT_TRUE(editorOnScreen());
    config.withLock([](AppConfig& c) { c.mouse.forwardButton = {SideButtonAction::showDesktop, std::nullopt}; });
    click(4);
    settle();
    EXPECT_FALSE(editorOnScreen());
    EXPECT_EQ(mouseCommands, (std::vector<SystemCommand>{SystemCommand::missionControl(), SystemCommand::showDesktop()}));
}

TEST_F(MouseScenario, AReleaseFollowsWhatItsPressDid)
{
    auto browser = browserInFront();
    ASSERT_TRUE(service->start());

    // Switched off between a swallowed press and its release: the release is swallowed too.
    sim->desktop().activate(editor->pid());
    tracker.current.write(AppIdentity{SimTextEditor::defaultBundleID(), SimTextEditor::defaultName()});
    mouse().press(std::nullopt, 3);
    settle();
    config.withLock([](AppConfig& c) { c.mouse.enabled = false; });
    mouse().release(std::nullopt, 3);
    EXPECT_EQ(receivedBy(*editor), (std::vector<std::string>{"down 33 ⌘ marked", "up 33 ⌘ marked"}));
    config.withLock([](AppConfig& c) { c.mouse.enabled = true; });

    // The system switches the tap off between press and release: the release passes unchanged.
    mouse().press(std::nullopt, 3);
    settle();
    events().disableTapsForUserInput();
    settle();
    mouse().release(std::nullopt, 3);
    EXPECT_EQ(receivedBy(*editor), (std::vector<std::string>{"down 33 ⌘ marked", "up 33 ⌘ marked", "release 3"}));

    // The setting changed between a remapped press and its release: the release is rewritten as its press was.
    sim->desktop().activate(browser->pid());
    tracker.current.write(AppIdentity{SimBrowser::defaultBundleID(), SimBrowser::defaultName()});
    config.withLock([](AppConfig& c) { c.mouse.backButton = {SideButtonAction::forward, std::nullopt}; });
    mouse().press(std::nullopt, 3);
    settle();
    config.withLock([](AppConfig& c) { c.mouse.backButton = {SideButtonAction::none, std::nullopt}; });
    mouse().release(std::nullopt, 3);
    EXPECT_EQ(receivedBy(*browser), (std::vector<std::string>{"press 4", "release 4"}));
}

TEST_F(MouseScenario, ACustomShortcutIsTypedAsTheKeyboardWould)
{
    ASSERT_TRUE(service->start());
    struct Row {
        const char* name;
        WinShortcut shortcut;
        KeyboardLayoutKind layout;
        std::function<void(MouseScenario&)> arrange;
        std::vector<std::string> received;
    };
    const std::uint16_t a = 0, c = 8;
    const std::vector<Row> rows{
        {"Win+A on a Windows keyboard", {a, WinModifiers::win}, KeyboardLayoutKind::windows, {}, {"down 0 ⌘", "up 0 ⌘"}},
        {"Alt+A on a Mac keyboard", {a, WinModifiers::alt}, KeyboardLayoutKind::mac, {}, {"down 0 ⌘", "up 0 ⌘"}},
        {"Ctrl+C in the text field",
         {c, WinModifiers::ctrl},
         KeyboardLayoutKind::windows,
         {},
         {"down 8 ⌘ marked", "up 8 ⌘ marked"}},
    };
    for (const auto& r : rows) {
        config.withLock([&](AppConfig& cfg) {
            cfg.keyboard.layout = r.layout;
            cfg.mouse.forwardButton = {SideButtonAction::shortcut, r.shortcut};
        });
        click(4);
        finishReplays();
        EXPECT_EQ(receivedBy(*editor), r.received) << r.name;
    }
    // What the user sees: Win+A selected all of the text typed before.
    type("asdf");
    config.withLock([&](AppConfig& cfg) {
        cfg.keyboard.layout = KeyboardLayoutKind::windows;
        cfg.mouse.forwardButton = {SideButtonAction::shortcut, WinShortcut{a, WinModifiers::win}};
    });
    click(4);
    finishReplays();
    EXPECT_EQ(editorText().second, (TextRange{0, 4}));
}

namespace EventTapServiceFixtures {

// A replay as the application in front receives it, without the tap: "flags 59 ⌃ @0" with the
// milliseconds since the first event.
class SideButtonReplay : public MouseScenario {
public:
    std::vector<std::string> replayed()
    {
        finishReplays();
        std::vector<std::string> lines;
        const auto all = events().received(editor->pid());
        events().clearReceived(editor->pid());
        if (all.empty()) return lines;
        const std::uint64_t start = all.front().timestamp();
        for (const auto& e : all) {
            std::string s = line(e);
            s += " @" + std::to_string((e.timestamp() - start) / 1'000'000);
            lines.push_back(s);
            flagsSeen.push_back(e.flags());
        }
        return lines;
    }
    std::vector<EventFlags> flagsSeen;
};

}  // namespace EventTapServiceFixtures

TEST_F(SideButtonReplay, ModifiersGoDownInOrderAndComeUpInReverseEveryFourMilliseconds)
{
    const WinShortcut ctrlAltT{17, WinModifiers::ctrl | WinModifiers::alt};
    SideButtons::play(ctrlAltT, KeyboardLayoutKind::windows);
    EXPECT_EQ(replayed(), (std::vector<std::string>{"flags 59 ⌃ @0", "flags 58 ⌃⌥ @4", "down 17 ⌃⌥ @8", "up 17 ⌃⌥ @12",
                                                    "flags 58 ⌃ @16", "flags 59 @20"}));
    SideButtons::play(ctrlAltT, KeyboardLayoutKind::mac);
    EXPECT_EQ(replayed(), (std::vector<std::string>{"flags 59 ⌃ @0", "flags 55 ⌃⌘ @4", "down 17 ⌃⌘ @8", "up 17 ⌃⌘ @12",
                                                    "flags 55 ⌃ @16", "flags 59 @20"}));
    // An arrow carries Fn and the numeric pad.
    SideButtons::play(WinShortcut{123, WinModifiers::shift}, KeyboardLayoutKind::windows);
    EXPECT_EQ(replayed(),
              (std::vector<std::string>{"flags 56 ⇧ @0", "down 123 ⇧ fn pad @4", "up 123 ⇧ fn pad @8", "flags 56 @12"}));

    // Caps Lock on: every event carries it.
    events().press(57);
    settle();
    events().clearReceived(editor->pid());
    flagsSeen.clear();
    SideButtons::play(ctrlAltT, KeyboardLayoutKind::windows);
    EXPECT_EQ(replayed().size(), 6u);
    for (const EventFlags f : flagsSeen) EXPECT_TRUE(f & 0x10000) << std::hex << f;
    events().press(57);
    settle();
    events().clearReceived(editor->pid());

    // Two replays in a row follow one another.
    SideButtons::play(WinShortcut{0, WinModifiers::ctrl}, KeyboardLayoutKind::windows);
    SideButtons::play(WinShortcut{11, WinModifiers::win}, KeyboardLayoutKind::windows);
    EXPECT_EQ(replayed(), (std::vector<std::string>{"flags 59 ⌃ @0", "down 0 ⌃ @4", "up 0 ⌃ @8", "flags 59 @12", "flags 55 ⌘ @16",
                                                    "down 11 ⌘ @20", "up 11 ⌘ @24", "flags 55 @28"}));
}

TEST(SideButtonReplayLifetime, AReplayStillRunningWhenTheHostEndsTouchesNothing)
{
    SimHost::Scope sim;
    auto editor = sim->launch<SimTextEditor>();
    sim->desktop().activate(editor->pid());
    SideButtons::play(WinShortcut{17, WinModifiers::ctrl | WinModifiers::alt}, KeyboardLayoutKind::windows);
    SideButtons::play(WinShortcut{17, WinModifiers::ctrl}, KeyboardLayoutKind::windows);
    ASSERT_TRUE(SideButtons::playQueue().sync([] {}));
    sim->clock().advance(std::chrono::milliseconds(4));
    // The host ends here with steps queued and due later.
}

// Input of a real window system: what already reached its application is only seen (its double
// Control still counts, its commands and replacement keys do not run); a held press runs the
// program's command and is kept from its application, and one the engines pass comes back unchanged.
TEST_F(TapScenario, RealInputIsSeenOrHeldAsTheWindowSystemDeliveredIt)
{
    ASSERT_TRUE(service->start());
    AppConfig c = config.read();
    c.mouse.backButton = {SideButtonAction::clipboardHistory, std::nullopt};
    config.write(c);
    const auto key = [](EventType type, std::uint16_t code, EventFlags flags, bool delivered) {
        Event e(type);
        e.setIntegerValueField(EventField::keyboardEventKeycode, code);
        e.setFlags(flags);
        if (delivered) e.setIntegerValueField(EventField::alreadyDelivered, 1);
        return e;
    };
    const auto back = [](bool delivered) {
        Event e(EventType::otherMouseDown);
        e.setIntegerValueField(EventField::mouseEventButtonNumber, 3);
        if (delivered) e.setIntegerValueField(EventField::alreadyDelivered, 1);
        return e;
    };
    std::vector<std::optional<Event>> answers;
    const auto feed = [&](const Event& e) {
        events().realInput(e, [&answers](std::optional<Event> answer) { answers.push_back(std::move(answer)); });
        settle();
    };

    // Seen only: Win+V, Ctrl+Left (a text-navigation remap) and the back button change nothing.
    feed(key(EventType::keyDown, 9, cmd, true));
    feed(key(EventType::keyUp, 9, cmd, true));
    feed(key(EventType::keyDown, Keys::left, ctl | fn | keypad, true));
    feed(key(EventType::keyUp, Keys::left, ctl | fn | keypad, true));
    feed(back(true));
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(mouseCommands.empty());
    EXPECT_TRUE(keysReceived().empty());
    EXPECT_EQ(answers.size(), 5u);

    // A double tap of Control from raw modifier changes alone.
    for (int i = 0; i < 2; ++i) {
        feed(key(EventType::flagsChanged, Keys::control, ctl | 0x1, true));
        feed(key(EventType::flagsChanged, Keys::control, 0, true));
    }
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], SystemCommand::fileSearch());

    // Held: Win+V runs the clipboard history and is swallowed; A passes back unchanged.
    answers.clear();
    feed(key(EventType::keyDown, 9, cmd, false));
    feed(key(EventType::keyDown, Keys::a, sh, false));
    feed(back(false));
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_FALSE(answers[0]);
    ASSERT_TRUE(answers[1]);
    EXPECT_EQ(answers[1]->keyCode(), Keys::a);
    EXPECT_EQ(answers[1]->flags(), sh);
    EXPECT_FALSE(answers[2]);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1], SystemCommand::clipboardHistory());
    ASSERT_EQ(mouseCommands.size(), 1u);
    EXPECT_EQ(mouseCommands[0], SystemCommand::clipboardHistory());
    EXPECT_TRUE(keysReceived().empty());  // the window system delivers, not the simulated desktop
}

// The combinations and buttons claimed for the engines follow the configuration, and stop()
// lets go of them.
TEST_F(TapScenario, TheProgramsOwnCommandsAreClaimedAsTheConfigurationSays)
{
    using K = RawInput::KeyCombination;
    const std::vector<K> windowKeys{{123, cmd},      {124, cmd},      {126, cmd},     {125, cmd},
                                    {123, cmd | sh}, {124, cmd | sh}, {126, cmd | sh}};
    const auto with = [](std::vector<K> first, const std::vector<K>& rest) {
        first.insert(first.end(), rest.begin(), rest.end());
        return first;
    };
    struct Case {
        const char* name;
        std::function<void(AppConfig&)> change;
        KeyboardLayoutKind layout;
        EventTapService::Claims claims;
    };
    const std::vector<Case> cases{
        {"defaults", [](AppConfig&) {}, KeyboardLayoutKind::windows, {with({{9, cmd}}, windowKeys), {3, 4}}},
        {"on a Mac keyboard Win is Option",
         [](AppConfig& c) { c.window.enabled = false; },
         KeyboardLayoutKind::mac,
         {{{9, opt}}, {3, 4}}},
        {"a recorded shortcut replaces Win+V, with paste as plain text and the captures",
         [](AppConfig& c) {
             c.window.enabled = false;
             c.clipboard.openShortcut = WinShortcut{Keys::c, WinModifiers::ctrl | WinModifiers::shift};
             c.clipboard.pastePlainShortcut = WinShortcut{9, WinModifiers::ctrl | WinModifiers::alt};
             c.keyboard.captureShortcut = WinShortcut{Keys::a, WinModifiers::alt | WinModifiers::shift};
             c.keyboard.captureTextShortcut = WinShortcut{Keys::a, 0};  // cannot start a capture
         },
         KeyboardLayoutKind::windows,
         {{{Keys::c, ctl | sh}, {9, ctl | opt}, {Keys::a, opt | sh}}, {3, 4}}},
        {"the clipboard off, buttons without an action",
         [](AppConfig& c) {
             c.clipboard.enabled = false;
             c.window.enabled = false;
             c.mouse.backButton = {SideButtonAction::none, std::nullopt};
             c.mouse.forwardButton = {SideButtonAction::shortcut, std::nullopt};
         },
         KeyboardLayoutKind::windows,
         {}},
        {"the mouse off",
         [](AppConfig& c) { c.mouse.enabled = false; },
         KeyboardLayoutKind::windows,
         {with({{9, cmd}}, windowKeys), {}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        AppConfig c;
        k.change(c);
        EXPECT_EQ(EventTapService::commandClaims(c, k.layout), k.claims);
    }

    auto& raw = static_cast<SimRawInput&>(Host::current().rawInput());
    service->claimCommands(AppConfig());
    EXPECT_EQ(service->heldClaims(), EventTapService::commandClaims(AppConfig(), KeyboardLayoutKind::windows));
    service->claimCommands(AppConfig());
    EXPECT_EQ(raw.liveClaims(), 1);
    service->stop();
    EXPECT_EQ(raw.liveClaims(), 0);
    EXPECT_EQ(service->heldClaims(), EventTapService::Claims{});
}
