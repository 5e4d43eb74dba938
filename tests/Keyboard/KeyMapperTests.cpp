#include "Keyboard/KeyMapper.h"

#include "Platform/Sim/SimHost.h"
#include "Shared/AppBundle.h"
#include "Shared/Localization.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

void PrintTo(const KeyAction& action, std::ostream* os) { *os << action.description().toStdString(); }

namespace KeyMapperTesting {

// Key codes of an ANSI Mac keyboard and the event flags, written out here rather than taken from
// the mapper.
enum : std::uint16_t {
    kA = 0,
    kS = 1,
    kD = 2,
    kH = 4,
    kG = 5,
    kZ = 6,
    kX = 7,
    kC = 8,
    kV = 9,
    kQ = 12,
    kE = 14,
    kY = 16,
    k3 = 20,
    k4 = 21,
    kL = 37,
    kM = 46,
    kPeriod = 47,
    kTab = 48,
    kSpace = 49,
    kBackspace = 51,
    kReturn = 36,
    kEnter = 76,
    kHome = 115,
    kEnd = 119,
    kFwdDelete = 117,
    kLeft = 123,
    kRight = 124,
    kDown = 125,
    kUp = 126,
    kF2 = 120,
    kF4 = 118,
    kF5 = 96,
};
constexpr std::uint64_t sh = 0x20000, ctl = 0x40000, opt = 0x80000, cmd = 0x100000;
constexpr std::int64_t wCtrl = 1, wAlt = 2, wWin = 4, wShift = 8;
const KeyboardLayoutKind win = KeyboardLayoutKind::windows, mac = KeyboardLayoutKind::mac;

KeyAction send(std::uint16_t key, std::uint64_t flags) { return KeyAction::send(key, flags); }
KeyAction cmdOf(SystemCommand c) { return KeyAction::command(c); }
KeyAction snap(WindowLayout::Key k) { return cmdOf(SystemCommand::window(WindowShortcut::snap(k))); }
const KeyAction pass = KeyAction::pass();

struct Row {
    const char* name;
    std::uint16_t key;
    std::uint64_t flags;
    KeyboardLayoutKind layout;
    KeyAction expected;
    std::function<void(KeyboardConfig&, KeyContext&)> setup = nullptr;
    FocusKind focus = FocusKind::text;
};

void withTerminal(KeyboardConfig&, KeyContext& c) { c.appKind = AppKind::terminal; }
void withFinder(KeyboardConfig&, KeyContext& c) { c.appKind = AppKind::finder; }
void withBrowser(KeyboardConfig&, KeyContext& c) { c.isBrowser = true; }
void withExcluded(KeyboardConfig& k, KeyContext& c)
{
    c.appKind = AppKind::excluded;
    k.captureShortcut = WinShortcut{kS, wCtrl | wAlt};
}
void remappingOff(KeyboardConfig& k, KeyContext& c)
{
    k.enabled = false;
    k.captureShortcut = WinShortcut{kS, wCtrl | wAlt};
    c.clipboardEnabled = true;
    c.clipboardOpenShortcut = WinShortcut{kV, wCtrl | wShift};
    c.clipboardPastePlainShortcut = WinShortcut{kV, wCtrl | wAlt | wShift};
}

void runRows(const std::vector<Row>& rows)
{
    for (const auto& row : rows) {
        KeyMapper mapper;
        mapper.config.layout = row.layout;
        KeyContext context;
        context.windowShortcuts = true;
        context.clipboardEnabled = true;
        context.focus = [focus = row.focus] { return focus; };
        if (row.setup) row.setup(mapper.config, context);
        EXPECT_EQ(mapper.action(row.key, row.flags, context), row.expected) << row.name;
    }
}

TEST(KeyMapper, ControlAsCommandTextNavigationAndTerminals)
{
    using WindowLayout::Key;
    runRows({
        {"Ctrl+C", kC, ctl, win, send(kC, cmd)},
        {"Ctrl+C on a Mac keyboard", kC, ctl, mac, send(kC, cmd)},
        {"Ctrl+Shift+C keeps Shift", kC, ctl | sh, win, send(kC, cmd | sh)},
        {"Ctrl+Y is redo", kY, ctl, win, send(kZ, cmd | sh)},
        {"Ctrl+Shift+Y", kY, ctl | sh, win, send(kY, cmd | sh)},
        {"Ctrl+H", kH, ctl, win, pass},
        {"Ctrl+M", kM, ctl, win, pass},
        {"Ctrl+Q", kQ, ctl, win, pass},
        {"Ctrl+3", k3, ctl, win, send(k3, cmd)},
        {"Ctrl+period", kPeriod, ctl, win, send(kPeriod, cmd)},
        {"Ctrl+period under the Sogou input method", kPeriod, ctl, win, pass,
         [](KeyboardConfig&, KeyContext& c) { c.inputSourceID = QStringLiteral("com.sogou.inputmethod.sogou.pinyin"); }},
        {"Ctrl+Alt+C is nobody's", kC, ctl | opt, win, pass},
        {"Ctrl as Command off", kC, ctl, win, pass, [](KeyboardConfig& k, KeyContext&) { k.ctrlAsCommand = false; }},
        {"Home in a text field", kHome, 0, win, send(kLeft, cmd)},
        {"Shift+Home", kHome, sh, win, send(kLeft, cmd | sh)},
        {"End", kEnd, 0, win, send(kRight, cmd)},
        {"Ctrl+End", kEnd, ctl, win, send(kDown, cmd)},
        {"Ctrl+Shift+Home", kHome, ctl | sh, win, send(kUp, cmd | sh)},
        {"Home, focus unknown outside a browser", kHome, 0, win, send(kLeft, cmd), nullptr, FocusKind::unknown},
        {"Home, focus unknown in a browser", kHome, 0, win, pass, withBrowser, FocusKind::unknown},
        {"Home on a list", kHome, 0, win, pass, nullptr, FocusKind::browsing},
        {"Ctrl+End in a browser page", kEnd, ctl, win, send(kEnd, 0), withBrowser, FocusKind::unknown},
        {"Ctrl+Shift+End on a list", kEnd, ctl | sh, win, send(kEnd, sh), nullptr, FocusKind::other},
        {"Ctrl+Left", kLeft, ctl, win, send(kLeft, opt)},
        {"Ctrl+Shift+Right", kRight, ctl | sh, win, send(kRight, opt | sh)},
        {"Ctrl+Backspace", kBackspace, ctl, win, send(kBackspace, opt)},
        {"Ctrl+Forward Delete", kFwdDelete, ctl, win, send(kFwdDelete, opt)},
        {"text navigation off", kHome, 0, win, pass, [](KeyboardConfig& k, KeyContext&) { k.textNavigation = false; }},
        {"terminal: Ctrl+C stays", kC, ctl, win, pass, withTerminal},
        {"terminal: Ctrl+Shift+C copies", kC, ctl | sh, win, send(kC, cmd), withTerminal},
        {"terminal: Ctrl+Shift+V pastes", kV, ctl | sh, win, send(kV, cmd), withTerminal},
        {"terminal: Ctrl+Left stays", kLeft, ctl, win, pass, withTerminal},
        {"terminal: Win+E still opens Finder", kE, cmd, win, cmdOf(SystemCommand::openFinder()), withTerminal},
        {"terminal: Win+Left still snaps", kLeft, cmd, win, snap(Key::left), withTerminal},
        {"excluded: the capture shortcut passes", kS, ctl | opt, win, pass, withExcluded},
        {"excluded: Ctrl+C passes", kC, ctl, win, pass, withExcluded},
        {"remapping off: Ctrl+C passes", kC, ctl, win, pass, remappingOff},
        {"remapping off: capture acts", kS, ctl | opt, win, cmdOf(SystemCommand::capture(CaptureMode::image)), remappingOff},
        {"remapping off: clipboard shortcut acts", kV, ctl | sh, win, cmdOf(SystemCommand::clipboardHistory()), remappingOff},
        {"remapping off: plain paste acts", kV, ctl | opt | sh, win, cmdOf(SystemCommand::pastePlainText()), remappingOff},
        {"remapping off: Win+Left acts", kLeft, cmd, win, snap(Key::left), remappingOff},
        {"remapping off: Win+E passes", kE, cmd, win, pass, remappingOff},
    });
}

TEST(KeyMapper, WindowsKeyAndAltShortcutsOnBothLayouts)
{
    using WindowLayout::Key;
    const auto noSystem = [](KeyboardConfig& k, KeyContext&) { k.systemShortcuts = false; };
    runRows({
        {"Win+E, PC keyboard", kE, cmd, win, cmdOf(SystemCommand::openFinder())},
        {"Win+E, Mac keyboard", kE, opt, mac, cmdOf(SystemCommand::openFinder())},
        {"Alt+E, PC keyboard", kE, opt, win, cmdOf(SystemCommand::openFinder())},
        {"Alt+E, Mac keyboard is Command+E", kE, cmd, mac, pass},
        {"Win+S", kS, cmd, win, cmdOf(SystemCommand::spotlight())},
        {"Win+L, Mac keyboard", kL, opt, mac, cmdOf(SystemCommand::lockScreen())},
        {"Win+D", kD, cmd, win, cmdOf(SystemCommand::showDesktop())},
        {"Win+D, Mac keyboard", kD, opt, mac, cmdOf(SystemCommand::showDesktop())},
        {"Alt+D is not show desktop", kD, opt, win, pass},
        {"Win+Space", kSpace, cmd, win, cmdOf(SystemCommand::switchInputSource())},
        {"Win+Space, Mac keyboard", kSpace, opt, mac, cmdOf(SystemCommand::switchInputSource())},
        {"Win+Shift+E is nothing", kE, cmd | sh, win, pass},
        {"Win+V", kV, cmd, win, cmdOf(SystemCommand::clipboardHistory())},
        {"Win+V, Mac keyboard", kV, opt, mac, cmdOf(SystemCommand::clipboardHistory())},
        {"Win+V with a custom opening shortcut", kV, cmd, win, pass,
         [](KeyboardConfig&, KeyContext& c) {
             c.clipboardOpenShortcut = WinShortcut{kV, wCtrl | wShift};
         }},
        {"Win+V with the clipboard off", kV, cmd, win, pass, [](KeyboardConfig&, KeyContext& c) { c.clipboardEnabled = false; }},
        {"Win+V without system shortcuts", kV, cmd, win, cmdOf(SystemCommand::clipboardHistory()), noSystem},
        {"Win+E without system shortcuts", kE, cmd, win, pass, noSystem},
        {"Alt+Tab, PC keyboard: app switcher", kTab, opt, win, KeyAction::appSwitcher(false)},
        {"Alt+Shift+Tab: backwards", kTab, opt | sh, win, KeyAction::appSwitcher(true)},
        {"Alt+Tab, Mac keyboard: system switcher", kTab, cmd, mac, pass},
        {"Win+Tab, PC keyboard: system switcher", kTab, cmd, win, pass},
        {"Win+Tab, Mac keyboard: app switcher", kTab, opt, mac, KeyAction::appSwitcher(false)},
        {"Ctrl+Alt+Tab is neither", kTab, ctl | opt, win, pass},
        {"Alt+F4", kF4, opt, win, send(kQ, cmd)},
        {"Win+F4", kF4, cmd, win, send(kQ, cmd)},
        {"Alt+F4, Mac keyboard", kF4, cmd, mac, send(kQ, cmd)},
        {"Win+F4, Mac keyboard", kF4, opt, mac, send(kQ, cmd)},
        {"Alt+Shift+F4 is nothing", kF4, opt | sh, win, pass},
        {"Win+Left", kLeft, cmd, win, snap(Key::left)},
        {"Win+Right, Mac keyboard", kRight, opt, mac, snap(Key::right)},
        {"Win+Up", kUp, cmd, win, snap(Key::up)},
        {"Win+Down", kDown, cmd, win, snap(Key::down)},
        {"Win+Shift+Left", kLeft, cmd | sh, win, cmdOf(SystemCommand::window(WindowShortcut::moveToDisplay(true)))},
        {"Win+Shift+Right", kRight, cmd | sh, win, cmdOf(SystemCommand::window(WindowShortcut::moveToDisplay(false)))},
        {"Win+Shift+Up", kUp, cmd | sh, win, cmdOf(SystemCommand::window(WindowShortcut::stretchVertically()))},
        {"Win+Shift+Down is nothing", kDown, cmd | sh, win, pass},
        {"Win+Left with snapping off", kLeft, cmd, win, pass, [](KeyboardConfig&, KeyContext& c) { c.windowShortcuts = false; }},
    });
}

TEST(KeyMapper, ShortcutsPanelsAndFinder)
{
    const auto capture = [](WinShortcut s) { return [s](KeyboardConfig& k, KeyContext&) { k.captureShortcut = s; }; };
    const auto searchPanel = [](KeyboardConfig& k, KeyContext& c) {
        c.searchPanelActive = true;
        k.ctrlAsCommand = false;
        c.clipboardPastePlainShortcut = WinShortcut{kV, wCtrl | wShift};
    };
    const auto screenshot = [](KeyboardConfig& k, KeyContext& c) {
        k.ctrlAsCommand = false;
        c.hasCopiedScreenshot = [] { return true; };
    };
    const KeyAction image = cmdOf(SystemCommand::capture(CaptureMode::image));
    runRows({
        {"capture on Shift+F5", kF5, sh, win, image, capture({kF5, wShift})},
        {"capture on Shift+G never", kG, sh, win, pass, capture({kG, wShift})},
        {"capture on what the layout makes Command+Shift+4", k4, cmd | sh, win, pass, capture({k4, wWin | wShift})},
        {"capture on Ctrl+Alt+S", kS, ctl | opt, win, image, capture({kS, wCtrl | wAlt})},
        {"capture on Ctrl+Alt+A is the system's", kA, ctl | opt, win, pass, capture({kA, wCtrl | wAlt})},
        {"capture on Alt+A, PC keyboard, is Option+A", kA, opt, win, pass, capture({kA, wAlt})},
        {"text capture", kA, ctl | sh, win, cmdOf(SystemCommand::capture(CaptureMode::text)),
         [](KeyboardConfig& k, KeyContext&) {
             k.captureTextShortcut = WinShortcut{kA, wCtrl | wShift};
         }},
        {"clipboard shortcut without a modifier is refused", kV, sh, win, pass,
         [](KeyboardConfig&, KeyContext& c) {
             c.clipboardOpenShortcut = WinShortcut{kV, wShift};
         }},
        {"clipboard shortcut on F3", 99, 0, win, cmdOf(SystemCommand::clipboardHistory()),
         [](KeyboardConfig&, KeyContext& c) {
             c.clipboardOpenShortcut = WinShortcut{99, 0};
         }},
        {"search panel: Ctrl+V is Command+V", kV, ctl, win, send(kV, cmd), searchPanel},
        {"search panel: no plain paste", kV, ctl | sh, win, pass, searchPanel},
        {"plain paste outside panels", kV, ctl | sh, win, cmdOf(SystemCommand::pastePlainText()),
         [](KeyboardConfig&, KeyContext& c) {
             c.clipboardPastePlainShortcut = WinShortcut{kV, wCtrl | wShift};
         }},
        {"file search panel keeps Ctrl+E", kE, ctl, win, pass,
         [](KeyboardConfig&, KeyContext& c) { c.fileSearchPanelActive = true; }},
        {"own screenshot: Ctrl+V pastes", kV, ctl, win, send(kV, cmd), screenshot},
        {"own screenshot: Ctrl+Shift+V does not", kV, ctl | sh, win, pass, screenshot},
        {"Finder: Ctrl+X on the list", kX, ctl, win, KeyAction::finderCut(), withFinder, FocusKind::browsing},
        {"Finder: Ctrl+V on the list", kV, ctl, win, KeyAction::finderPaste(), withFinder, FocusKind::browsing},
        {"Finder: Return opens", kReturn, 0, win, send(kDown, cmd), withFinder, FocusKind::browsing},
        {"Finder: Enter opens", kEnter, 0, win, send(kDown, cmd), withFinder, FocusKind::browsing},
        {"Finder: Backspace goes up", kBackspace, 0, win, send(kUp, cmd), withFinder, FocusKind::browsing},
        {"Finder: Delete trashes", kFwdDelete, 0, win, send(kBackspace, cmd), withFinder, FocusKind::browsing},
        {"Finder: F2 renames", kF2, 0, win, send(kReturn, 0), withFinder, FocusKind::browsing},
        {"Finder rename field: Ctrl+X is a plain cut", kX, ctl, win, send(kX, cmd), withFinder, FocusKind::text},
        {"Finder rename field: Return passes", kReturn, 0, win, pass, withFinder, FocusKind::text},
        {"Finder: Shift+Return is no Finder key", kReturn, sh, win, pass, withFinder, FocusKind::browsing},
        {"Finder shortcuts off", kX, ctl, win, send(kX, cmd),
         [](KeyboardConfig& k, KeyContext& c) {
             c.appKind = AppKind::finder;
             k.finderShortcuts = false;
         },
         FocusKind::browsing},
    });
}

TEST(KeyMapper, AsksTheProbesOnlyWhenARuleNeedsThem)
{
    struct Probe {
        const char* name;
        std::uint16_t key;
        std::uint64_t flags;
        AppKind app;
        int focusCalls;
        int screenshotCalls;
    };
    const Probe probes[] = {
        {"Ctrl+C", kC, ctl, AppKind::normal, 0, 0},
        {"Win+E", kE, cmd, AppKind::normal, 0, 0},
        {"Home", kHome, 0, AppKind::normal, 1, 0},
        {"Ctrl+End", kEnd, ctl, AppKind::normal, 1, 0},
        {"Home in Finder (Finder rules pass it on)", kHome, 0, AppKind::finder, 1, 0},
        {"Ctrl+X in Finder off the list then Ctrl as Command", kX, ctl, AppKind::finder, 1, 0},
        {"Ctrl+V falls through to the screenshot rule", kV, ctl, AppKind::normal, 0, 1},
        {"Ctrl+V in Finder off the list", kV, ctl, AppKind::finder, 1, 1},
        {"a letter", kA, 0, AppKind::normal, 0, 0},
        {"Ctrl+V in a terminal", kV, ctl, AppKind::terminal, 0, 0},
    };
    for (const auto& p : probes) {
        KeyMapper mapper;
        mapper.config.ctrlAsCommand = p.key != kV;  // lets Ctrl+V reach the last rule
        int focusCalls = 0, screenshotCalls = 0;
        KeyContext context;
        context.appKind = p.app;
        context.focus = [&] {
            ++focusCalls;
            return FocusKind::other;
        };
        context.hasCopiedScreenshot = [&] {
            ++screenshotCalls;
            return false;
        };
        mapper.action(p.key, p.flags, context);
        EXPECT_EQ(focusCalls, p.focusCalls) << p.name;
        EXPECT_EQ(screenshotCalls, p.screenshotCalls) << p.name;
    }
}

TEST(WinShortcutRules, TitlesNamesAndWhereAShortcutMayAct)
{
    SimHost::Scope sim;
    EXPECT_EQ((WinShortcut{kA, wCtrl | wAlt | wWin}.title()), QStringLiteral("Ctrl+Win+Alt+A"));
    EXPECT_EQ((WinShortcut{kV, wShift | wCtrl}.title()), QStringLiteral("Ctrl+Shift+V"));
    EXPECT_EQ((WinShortcut{kLeft, wWin}.title()), QStringLiteral("Win+\u2190"));
    EXPECT_EQ(WinShortcut::names().size(), 74u);
    EXPECT_EQ(WinShortcut::keyName(kEnter), QStringLiteral("Enter"));
    EXPECT_EQ(WinShortcut::keyName(111), QStringLiteral("F12"));
    EXPECT_EQ((WinShortcut{10, wCtrl}.title()), QStringLiteral("Ctrl+键 10"));
    Localization::settle({QStringLiteral("en")}, AppBundle::at(TestPaths::bundle()).resourcePath(QStringLiteral("i18n")));
    EXPECT_EQ(WinShortcut::keyName(10), QStringLiteral("Key 10"));
    Localization::settle({QStringLiteral("zh-Hans")}, QString());

    struct Row {
        WinShortcut shortcut;
        KeyboardLayoutKind layout;
        bool global;
        bool capture;
    };
    const Row rows[] = {
        {{kF5, wShift}, win, true, true},
        {{kF5, 0}, win, true, true},
        {{kG, wShift}, win, false, false},
        {{kG, 0}, mac, false, false},
        {{kG, wWin}, mac, true, true},
        {{kA, wAlt}, win, true, false},  // Option+A
        {{kA, wWin}, mac, true, false},  // Option+A on an Apple keyboard
        {{kA, wAlt}, mac, true, true},  // Command+A
        {{kA, wCtrl | wAlt}, win, true, false},  // Control+Option+A
        {{kA, wCtrl | wWin}, win, true, false},  // Control+Command+A
        {{kA, wCtrl | wShift}, win, true, true},
        {{k4, wWin | wShift}, win, true, false},  // Command+Shift+4
        {{k4, wAlt | wShift}, mac, true, false},  // Command+Shift+4 on an Apple keyboard
        {{k4, wCtrl | wWin | wShift}, win, true, false},
        {{k4, wAlt | wShift}, win, true, true},  // Option+Shift+4
        {{k3, wWin | wShift}, win, true, false},
    };
    for (const auto& row : rows) {
        const auto name = row.shortcut.title().toStdString() + (row.layout == mac ? " (mac)" : " (windows)");
        EXPECT_EQ(row.shortcut.canBeGlobalHotkey(row.layout), row.global) << name;
        EXPECT_EQ(row.shortcut.canStartCapture(row.layout), row.capture) << name;
    }
}

TEST(SystemCommandValues, EqualityFollowsCaseAndPayload)
{
    using WindowLayout::Key;
    EXPECT_EQ(SystemCommand::capture(CaptureMode::image), SystemCommand::capture(CaptureMode::image));
    EXPECT_NE(SystemCommand::capture(CaptureMode::image), SystemCommand::capture(CaptureMode::text));
    EXPECT_NE(SystemCommand::window(WindowShortcut::snap(Key::left)), SystemCommand::window(WindowShortcut::snap(Key::right)));
    EXPECT_NE(SystemCommand::window(WindowShortcut::moveToDisplay(true)),
              SystemCommand::window(WindowShortcut::moveToDisplay(false)));
    EXPECT_NE(SystemCommand::window(WindowShortcut::moveToDisplay(true)), SystemCommand::window(WindowShortcut::snap(Key::left)));
    EXPECT_NE(SystemCommand::spotlight(), SystemCommand::lockScreen());
    EXPECT_EQ(KeyAction::appSwitcher(true), KeyAction::appSwitcher(true));
    EXPECT_NE(KeyAction::appSwitcher(true), KeyAction::appSwitcher(false));
    EXPECT_NE(KeyAction::send(kC, cmd), KeyAction::send(kC, cmd | sh));
    EXPECT_EQ(SystemCommand::window(WindowShortcut::snap(Key::up)).description(), QStringLiteral("window(snap(up))"));
}

}  // namespace KeyMapperTesting
