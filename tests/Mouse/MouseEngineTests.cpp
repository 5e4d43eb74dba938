#include "Mouse/MouseEngine.h"
#include "Mouse/ScrollTransform.h"
#include "Mouse/SideButtons.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/AppBundle.h"
#include "Shared/AppCatalog.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/Localization.h"
#include "Shared/ScreenPinRecords.h"
#include "support/TestPaths.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace MouseEngineFixtures {

using Axis = ScrollTransform::Axis;
constexpr EventFlags ctl = 0x40000, sh = 0x20000;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// A wheel event as the system hands it to the tap: only the given fields are set.
struct Wheel {
    std::optional<Axis> vertical;
    std::optional<Axis> horizontal;
    bool continuous = false;
    bool inverted = false;
    EventFlags flags = 0;

    Event make() const
    {
        Event e(EventType::scrollWheel);
        e.setFlags(flags);
        if (vertical) {
            e.setIntegerValueField(11, vertical->line);
            e.setDoubleValueField(93, vertical->fixedPoint);
            e.setIntegerValueField(96, vertical->point);
        }
        if (horizontal) {
            e.setIntegerValueField(12, horizontal->line);
            e.setDoubleValueField(94, horizontal->fixedPoint);
            e.setIntegerValueField(97, horizontal->point);
        }
        if (continuous) e.setIntegerValueField(88, 1);
        if (inverted) e.setIntegerValueField(137, 1);
        return e;
    }
};

std::string axes(const Event& e)
{
    const auto n = [](double v) { return QString::number(v, 'g', 6).toStdString(); };
    return std::to_string(e.integerValueField(11)) + " " + n(e.doubleValueField(93)) + " "
           + std::to_string(e.integerValueField(96)) + " | " + std::to_string(e.integerValueField(12)) + " "
           + n(e.doubleValueField(94)) + " " + std::to_string(e.integerValueField(97));
}

std::string keyLine(const Event& e)
{
    std::string s = e.type() == EventType::keyDown ? "down " : "up ";
    s += std::to_string(e.keyCode());
    if (e.flags() & 0x100000) s += " ⌘";
    if (e.integerValueField(EventField::eventSourceUserData) == 0x546F7672616E6521) s += " marked";
    return s;
}

// The mouse engine called as the tap calls it, with the text editor in front.
class MouseEngineTest : public ::testing::Test {
public:
    MouseEngineTest()
    {
        editor = sim->launch<SimTextEditor>();
        sim->desktop().activate(editor->pid());
        tracker.current.write(AppIdentity{SimTextEditor::defaultBundleID(), SimTextEditor::defaultName()});
        engine = std::make_unique<MouseEngine>(
            config, tracker, [] { return KeyboardLayoutKind(); }, [](const SystemCommand&) {});
    }

    // What the editor received since the last call.
    std::vector<std::string> keysPosted()
    {
        EXPECT_TRUE(sim->events().settle());
        std::vector<std::string> lines;
        for (const auto& e : sim->events().received(editor->pid())) lines.push_back(keyLine(e));
        sim->events().clearReceived(editor->pid());
        return lines;
    }

    SimHost::Scope sim;
    std::shared_ptr<SimTextEditor> editor;
    Locked<AppConfig> config;
    FrontAppTracker tracker;
    std::unique_ptr<MouseEngine> engine;
};

}  // namespace MouseEngineFixtures

using namespace MouseEngineFixtures;

TEST(ScrollTransform, TheFirstMovingDeltaTellsTheWayTheWheelTurned)
{
    struct Row {
        Axis axis;
        bool inverted;
        std::optional<bool> up;
    };
    const Row rows[] = {
        {{1, 1.0, 10}, false, true},        {{-1, -1.0, -10}, false, false},     {{1, 1.0, 10}, true, false},
        {{-1, -1.0, -10}, true, true},      {{0, 0.1, 0}, false, true},  // a fraction of a line counts
        {{5, -0.5, 7}, false, false},  // the fixed-point delta decides over the others
        {{-2, 0, 9}, false, false},  // then the line delta
        {{0, 0, 4}, false, true},  // then the point delta
        {{0, 0, -4}, true, true},           {{3, notANumber, 10}, false, false},  // NaN counts as negative
        {{3, notANumber, 10}, true, true},  {{0, 0, 0}, false, std::nullopt},  // no movement
        {{0, -0.0, 0}, true, std::nullopt},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ScrollTransform::isPhysicallyUp(r.axis, r.inverted), r.up)
            << r.axis.line << " " << r.axis.fixedPoint << " " << r.axis.point << " inverted " << r.inverted;
}

TEST(SideButtons, DecisionsForEveryActionButtonAndApplication)
{
    using D = SideButtons::Decision;
    constexpr EventFlags cmd = 0x100000;
    const WinShortcut ctrlAltT{17, WinModifiers::ctrl | WinModifiers::alt};
    struct Row {
        SideButtonSetting setting;
        D elsewhere;  // either button, in an application that does not handle side buttons
        D nativeBack;  // button 3 in one that does
        D nativeForward;  // button 4 in one that does
    };
    const Row rows[] = {
        {{SideButtonAction::back, {}}, D::send({33, cmd}), D::pass(), D::remap(3)},
        {{SideButtonAction::forward, {}}, D::send({30, cmd}), D::remap(4), D::pass()},
        {{SideButtonAction::copy, {}}, D::send({8, cmd}), D::send({8, cmd}), D::send({8, cmd})},
        {{SideButtonAction::paste, {}}, D::send({9, cmd}), D::send({9, cmd}), D::send({9, cmd})},
        {{SideButtonAction::closeTab, {}}, D::send({13, cmd}), D::send({13, cmd}), D::send({13, cmd})},
        {{SideButtonAction::refresh, {}}, D::send({15, cmd}), D::send({15, cmd}), D::send({15, cmd})},
        {{SideButtonAction::taskView, {}},
         D::command(SystemCommand::missionControl()),
         D::command(SystemCommand::missionControl()),
         D::command(SystemCommand::missionControl())},
        {{SideButtonAction::showDesktop, {}},
         D::command(SystemCommand::showDesktop()),
         D::command(SystemCommand::showDesktop()),
         D::command(SystemCommand::showDesktop())},
        {{SideButtonAction::clipboardHistory, {}},
         D::command(SystemCommand::clipboardHistory()),
         D::command(SystemCommand::clipboardHistory()),
         D::command(SystemCommand::clipboardHistory())},
        {{SideButtonAction::fileSearch, {}},
         D::command(SystemCommand::fileSearch()),
         D::command(SystemCommand::fileSearch()),
         D::command(SystemCommand::fileSearch())},
        {{SideButtonAction::shortcut, ctrlAltT}, D::play(ctrlAltT), D::play(ctrlAltT), D::play(ctrlAltT)},
        {{SideButtonAction::shortcut, {}}, D::pass(), D::pass(), D::pass()},
        {{SideButtonAction::none, {}}, D::pass(), D::pass(), D::pass()},
    };
    for (const auto& r : rows) {
        const std::string name = r.setting.action.rawValue().toStdString();
        for (const std::int64_t button : {3, 4}) {
            const D native = button == 3 ? r.nativeBack : r.nativeForward;
            EXPECT_EQ(SideButtons::decide(button, r.setting, false, false), r.elsewhere) << name << " " << button;
            EXPECT_EQ(SideButtons::decide(button, r.setting, true, false), native)
                << name << " " << button
                << " native: " << SideButtons::decide(button, r.setting, true, false).description().toStdString();
            for (const bool nativeApp : {false, true})
                EXPECT_EQ(SideButtons::decide(button, r.setting, nativeApp, true), D::pass()) << name << " excluded";
        }
    }
}

TEST(SideButtonActionTitles, ChineseAndEnglishInListOrder)
{
    SimHost::Scope sim;
    const QStringList chinese{"后退",
                              "前进",
                              "复制（⌘C）",
                              "粘贴（⌘V）",
                              "关闭标签页（⌘W）",
                              "刷新（F5）",
                              "任务视图（Win+Tab）",
                              "显示桌面（Win+D）",
                              "剪贴板历史（Win+V）",
                              "文件搜索（连按两下 Ctrl）",
                              "自定义快捷键…",
                              "不处理（交给系统或其他鼠标软件）"};
    const QStringList english{"Back",
                              "Forward",
                              "Copy (⌘C)",
                              "Paste (⌘V)",
                              "Close tab (⌘W)",
                              "Refresh (F5)",
                              "Task view (Win+Tab)",
                              "Show desktop (Win+D)",
                              "Clipboard history (Win+V)",
                              "File search (double-press Ctrl)",
                              "Custom shortcut…",
                              "Leave it to the system or other mouse software"};
    const auto titles = [] {
        QStringList list;
        for (const auto c : SideButtonAction::allCases) list << SideButtonAction(c).title();
        return list;
    };
    EXPECT_EQ(titles(), chinese);
    Localization::settle({QStringLiteral("en")}, AppBundle::at(TestPaths::bundle()).resourcePath(QStringLiteral("i18n")));
    EXPECT_EQ(titles(), english);
    Localization::settle({QStringLiteral("zh-Hans")}, QString());

    // The hash follows the raw value.
    EXPECT_EQ(std::hash<SideButtonAction>()(SideButtonAction::copy), std::hash<std::string_view>()("copy"));
}

TEST_F(MouseEngineTest, ScrollEventsComeOutAsTheSettingsSay)
{
    const AppIdentity remote{QStringLiteral("com.microsoft.rdc.macos"), QStringLiteral("Microsoft Remote Desktop"),
                             AppCatalog::computeIsRemoteOrVM(QStringLiteral("com.microsoft.rdc.macos"), std::nullopt)};
    const AppIdentity editorApp = tracker.current.read();
    const auto settings = [](bool direction, bool linear, int lines) {
        return [=](AppConfig& c) {
            c.mouse.defaults.windowsScrollDirection = direction;
            c.mouse.defaults.linearScroll = linear;
            c.mouse.defaults.scrollLines = lines;
        };
    };
    const std::function<void(AppConfig&)> defaults = [](AppConfig&) {};
    const std::function<void(AppConfig&)> directionOnly = settings(true, false, 3);
    const std::function<void(AppConfig&)> nothingOn = settings(false, false, 3);

    // `out`: the axes passed on; "untouched": the very event that came in; "swallowed".
    struct Row {
        const char* name;
        Wheel in;
        std::function<void(AppConfig&)> configure;
        std::string out;
        std::vector<std::string> posted = {};
        std::function<void(MouseEngineTest&)> arrange = {};
    };
    const Axis notchUp{1, 1.0, 10}, naturalNotch{-1, -1.0, -10};
    const std::vector<Row> rows{
        {"defaults, natural scrolling on", {naturalNotch, Axis{}, false, true}, defaults, "3 3 30 | 0 0 0"},
        {"defaults, natural scrolling off", {notchUp, Axis{}}, defaults, "3 3 30 | 0 0 0"},
        {"continuous with every option on", {Axis{0, 0.4, 4}, Axis{}, true, true}, defaults, "untouched"},
        {"natural on, direction on, line steps off",
         {Axis{-2, -2.5, -25}, Axis{1, 0.5, 5}, false, true},
         directionOnly,
         "2 2.5 25 | -1 -0.5 -5"},
        {"natural off, nothing to change", {Axis{-2, -2.5, -25}, Axis{1, 0.5, 5}}, directionOnly, "untouched"},
        {"natural on, every option off", {naturalNotch, std::nullopt, false, true}, nothingOn, "untouched"},
        {"accelerated turn", {Axis{7, 7.0, 70}, Axis{}}, defaults, "3 3 30 | 0 0 0"},
        {"down", {Axis{-1, -1.0, -10}, Axis{}}, defaults, "-3 -3 -30 | 0 0 0"},
        {"accelerated down", {Axis{-7, -6.5, -65}, Axis{}}, defaults, "-3 -3 -30 | 0 0 0"},
        {"horizontal only", {Axis{}, Axis{-2, -2.0, -20}}, defaults, "0 0 0 | -3 -3 -30"},
        {"a fraction of a line", {Axis{0, 0.1, 1}, Axis{}}, defaults, "3 3 30 | 0 0 0"},
        {"one line a notch", {notchUp, Axis{}}, settings(true, true, 1), "1 1 10 | 0 0 0"},
        {"twenty lines a notch", {naturalNotch, Axis{}, false, true}, settings(true, true, 20), "20 20 200 | 0 0 0"},
        {"mouse feature off", {naturalNotch, Axis{}, false, true}, [](AppConfig& c) { c.mouse.enabled = false; }, "untouched"},
        {"Control+wheel up zooms in",
         {notchUp, Axis{}, false, false, ctl},
         defaults,
         "swallowed",
         {"down 24 ⌘ marked", "up 24 ⌘ marked"}},
        {"Control+wheel down zooms out",
         {Axis{-1, -1.0, -10}, Axis{}, false, false, ctl},
         defaults,
         "swallowed",
         {"down 27 ⌘ marked", "up 27 ⌘ marked"}},
        {"Control+wheel up with natural scrolling",
         {naturalNotch, Axis{}, false, true, ctl},
         defaults,
         "swallowed",
         {"down 24 ⌘ marked", "up 24 ⌘ marked"}},
        {"Control+Shift+wheel scrolls", {notchUp, Axis{}, false, false, ctl | sh}, defaults, "3 3 30 | 0 0 0"},
        {"Control+wheel in a user-excluded application",
         {notchUp, Axis{}, false, false, ctl},
         [](AppConfig& c) { c.keyboard.excludedApps = {SimTextEditor::defaultBundleID()}; },
         "3 3 30 | 0 0 0"},
        {"Control+wheel in a remote desktop",
         {notchUp, Axis{}, false, false, ctl},
         defaults,
         "3 3 30 | 0 0 0",
         {},
         [&](MouseEngineTest& t) { t.tracker.current.write(remote); }},
        {"Control+wheel while a capture runs",
         {notchUp, Axis{}, false, false, ctl},
         defaults,
         "3 3 30 | 0 0 0",
         {},
         [](MouseEngineTest& t) { t.tracker.captureActive.write(true); }},
        {"Control with a horizontal-only scroll", {Axis{}, Axis{1, 1.0, 10}, false, true, ctl}, defaults, "0 0 0 | -3 -3 -30"},
        {"Control+wheel with zoom off",
         {notchUp, Axis{}, false, false, ctl},
         [](AppConfig& c) { c.mouse.ctrlWheelZoom = false; },
         "3 3 30 | 0 0 0"},
        {"Control+wheel when no key event can be made",
         {notchUp, Axis{}, false, false, ctl},
         defaults,
         "swallowed",
         {},
         [](MouseEngineTest& t) { t.sim->events().setEventCreationFails(true); }},
    };
    for (const auto& r : rows) {
        config.write(AppConfig{});
        config.withLock(r.configure);
        tracker.current.write(editorApp);
        tracker.captureActive.write(false);
        sim->events().setEventCreationFails(false);
        if (r.arrange) r.arrange(*this);

        const Event in = r.in.make();
        Event event = in;
        const auto out = engine->handle(EventType::scrollWheel, event, EventTapProxy{});
        if (r.out == "swallowed")
            EXPECT_FALSE(out) << r.name;
        else if (r.out == "untouched")
            EXPECT_TRUE(out && *out == in) << r.name << ": " << (out ? axes(*out) : "swallowed");
        else if (!out)
            ADD_FAILURE() << r.name << ": swallowed";
        else {
            EXPECT_EQ(axes(*out), r.out) << r.name;
            EXPECT_EQ(out->integerValueField(88), in.integerValueField(88)) << r.name;
            EXPECT_EQ(out->integerValueField(137), in.integerValueField(137)) << r.name;
            EXPECT_EQ(out->flags(), in.flags()) << r.name;
            // An axis that did not move is not written: a horizontal-only event keeps no vertical fields.
            if (!r.in.vertical) {
                EXPECT_EQ(out->integerValueField(11), 0);
            }
        }
        EXPECT_EQ(keysPosted(), r.posted) << r.name;
    }
}

TEST_F(MouseEngineTest, AnAxisWithoutMovementIsNotWritten)
{
    Event event = Wheel{std::nullopt, Axis{2, 2.0, 20}}.make();
    const auto out = engine->handle(EventType::scrollWheel, event, EventTapProxy{});
    ASSERT_TRUE(out);
    Event expected = Wheel{std::nullopt, Axis{3, 3.0, 30}}.make();
    EXPECT_TRUE(*out == expected) << axes(*out);  // no vertical fields were added
}

TEST_F(MouseEngineTest, AWheelOverAPinnedPictureReachesItRaw)
{
    // Two displays: the primary 1440 × 900, a taller one to its right. The pin frames are in
    // bottom-left coordinates of the primary display, so the flip is by 900, not by 1200.
    sim->simDisplays().setDisplays(
        {SimDisplays::make(1, Rect(0, 0, 1440, 900), true), SimDisplays::make(2, Rect(1440, -300, 1920, 1200))});
    ScreenPinRecords& pins = ScreenPinRecords::shared();
    const Point pointer{1600, 100};  // top-left coordinates; bottom-left (1600, 800)
    struct Row {
        const char* name;
        std::set<std::uint32_t> hovered;
        std::map<std::uint32_t, Rect> frames;
        bool raw;
    };
    const Row rows[] = {
        {"pointer inside the hovered pin", {7}, {{7, Rect(1500, 700, 200, 200)}}, true},
        {"one of two hovered pins holds it", {3, 7}, {{3, Rect(0, 0, 10, 10)}, {7, Rect(1550, 750, 100, 100)}}, true},
        {"on the frame's max edge", {7}, {{7, Rect(1500, 700, 100, 100)}}, false},
        {"hovered without a frame", {7}, {{8, Rect(1500, 700, 200, 200)}}, false},
        {"a frame that is not hovered", {}, {{7, Rect(1500, 700, 200, 200)}}, false},
        {"flipped by the wrong display's height", {7}, {{7, Rect(1500, 1050, 200, 100)}}, false},
    };
    for (const auto& r : rows) {
        pins.hovered.write(r.hovered);
        pins.frames.write(r.frames);
        Event in = Wheel{Axis{-1, -1.0, -10}, Axis{}, false, true}.make();
        in.setLocation(pointer);
        Event event = in;
        const auto out = engine->handle(EventType::scrollWheel, event, EventTapProxy{});
        ASSERT_TRUE(out) << r.name;
        if (r.raw)
            EXPECT_TRUE(*out == in) << r.name << ": " << axes(*out);
        else
            EXPECT_EQ(axes(*out), "3 3 30 | 0 0 0") << r.name;
    }
}

TEST_F(MouseEngineTest, ACommandOnItsWayToTheMainThreadIsDroppedWhenTheEngineHasGone)
{
    config.withLock([](AppConfig& c) { c.mouse.backButton = {SideButtonAction::taskView, std::nullopt}; });
    std::vector<SystemCommand> commands;
    engine = std::make_unique<MouseEngine>(
        config, tracker, [] { return KeyboardLayoutKind(); }, [&commands](const SystemCommand& c) { commands.push_back(c); });
    Event press(EventType::otherMouseDown);
    press.setIntegerValueField(EventField::mouseEventButtonNumber, 3);
    EXPECT_FALSE(engine->handle(EventType::otherMouseDown, press, EventTapProxy{}));
    QCoreApplication::processEvents();
    EXPECT_EQ(commands, std::vector<SystemCommand>{SystemCommand::missionControl()});

    EXPECT_FALSE(engine->handle(EventType::otherMouseDown, press, EventTapProxy{}));
    engine.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(commands.size(), 1u);
}
