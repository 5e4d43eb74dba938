// The self-test's spine on the simulated desktop: the run order and its report, the pasteboard
// around a run, the synthetic input as a tap and the applications see it, the test window taking
// that input, focus, waiting and the probes. Everything runs on the fake clock.
#include "App/SelfTest/SelfTest.h"

#include "App/SelfTest/SelfTestDetail.h"
#include "Base/Log.h"
#include "Base/SerialQueue.h"
#include "Platform/HostServices.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimApplicationControl.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Platform/SessionAbilities.h"
#include "Shared/Window/QtWindowFrame.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QWidget>
#include <gtest/gtest.h>

#include <mutex>

// A run whose groups only say that they ran.
class RecordingSelfTest final : public SelfTest {
public:
    using SelfTest::SelfTest;
    QStringList groups;
    // Called inside every group, as a group's own work would be.
    std::function<void()> during;

    void compositionTest(Next done) override { ran("composition", done); }
    void terminalPasteTest(Next done) override { ran("terminal", done); }
    void fileDialogTest(Next done) override { ran("fileDialog", done); }
    void windowTests(Next done) override { ran("window", done); }
    void systemSearchTest(Next done) override { ran("systemSearch", done); }
    void corvelAvatarTest(Next done) override { ran("corvel", done); }
    void fileSearchTest(Next done) override { ran("fileSearch", done); }
    void textTests(Next done) override { ran("text", done); }
    void clipboardPanelTest(Next done) override { ran("clipboardPanel", done); }
    void mouseTests(Next done) override { ran("mouse", done); }
    void pointerSpeedTest(Next done) override { ran("pointerSpeed", done); }
    void altF4Test(Next done) override { ran("altF4", done); }
    void winSpaceTest(Next done) override { ran("winSpace", done); }
    void altTabTest(Next done) override { ran("altTab", done); }
    void winETest(Next done) override { ran("winE", done); }
    void finderTests(Next done) override { ran("finder", done); }
    void spotlightTest(Next done) override { ran("spotlight", done); }
    void settingsWindowTest(Next done) override { ran("settingsWindow", done); }
    // With `sessionChecks`, the session's own checks run as they are.
    bool sessionChecks = false;
    void sessionTests(Next done) override
    {
        if (sessionChecks) return SelfTest::sessionTests(std::move(done));
        ran("session", done);
    }

private:
    void ran(const char* name, Next done)
    {
        groups << QString::fromLatin1(name);
        if (during) during();
        done();
    }
};

class SelfTestTest : public ::testing::Test {
protected:
    SimHost::Scope sim;
    LogCapture logs;
    std::unique_ptr<RecordingSelfTest> test;
    std::optional<int> failures;
    int folderRemovals = 0;
    qsizetype m_linesSeen = 0;

    // Forgets the lines said so far.
    void clearLines()
    {
        m_linesSeen = 0;
        m_linesSeen = lines().size();
    }

    SelfTestTest() { sim->deliverToOwnWindows(true); }
    ~SelfTestTest() override
    {
        test.reset();
        sim->deliverToOwnWindows(false);
    }

    RecordingSelfTest& make(const QStringList& arguments, KeyboardLayoutKind layout = KeyboardLayoutKind::windows)
    {
        SelfTest::Setup setup;
        setup.layout = layout;
        setup.arguments = QStringList{QStringLiteral("Tovrane")} + arguments;
        setup.removeHistoryFolder = [this] { ++folderRemovals; };
        test = std::make_unique<RecordingSelfTest>(std::move(setup));
        return *test;
    }
    // Moves the fake clock in small steps, letting the event stream and the main thread keep up.
    void pump(double seconds)
    {
        for (double left = seconds; left > 1e-9; left -= 0.005) {
            sim->clock().advance(std::min(0.005, left));
            sim->events().settle();
            for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        }
    }
    void runToEnd(double limit = 10)
    {
        test->run([this](int failed) { failures = failed; });
        for (double t = 0; t < limit && !failures; t += 0.05) pump(0.05);
    }
    QStringList lines() const
    {
        QStringList out;
        for (const Log::Record& r : logs.records())
            if (r.message.startsWith(QStringLiteral("自测："))) out << r.message.mid(3);
        return out.mid(m_linesSeen);
    }
    void focusWindow(SelfTest& run)
    {
        run.setUpWindow();
        bool focused = false;
        run.ensureFocus([&](bool f) { focused = f; });
        pump(0.1);
        ASSERT_TRUE(focused);
    }
};

namespace {
const QString opening = QStringLiteral("Tovrane 自测开始。键盘类型：Windows 键盘");
}  // namespace

// --- Run order and report ---

TEST_F(SelfTestTest, TheFirstMatchingSwitchDecidesWhichGroupsRun)
{
    const QStringList summary{QStringLiteral("自测结束：通过 0 项，失败 0 项"), QStringLiteral("0 passed, 0 failed")};
    auto expect = [&](const QStringList& arguments, bool accessibility, const QStringList& groups, const QStringList& said,
                      int failed) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        sim->simPermissions().setAccessibility(accessibility);
        clearLines();
        failures.reset();
        make(arguments);
        runToEnd();
        ASSERT_TRUE(failures);
        EXPECT_EQ(*failures, failed);
        EXPECT_EQ(test->groups, groups);
        EXPECT_EQ(lines(), said);
    };
    const QStringList started = QStringList{opening} + summary;
    expect({"--self-test", "--self-test-search"}, true, {"fileSearch"}, started, 0);
    expect({"--self-test-window", "--self-test-composition"}, true, {"composition"}, summary, 0);
    expect({"--self-test-terminal"}, false, {"terminal"}, summary, 0);
    expect({"--self-test-window"}, false, {},
           {opening, "❌ 权限：没有辅助功能权限", "自测结束：通过 0 项，失败 1 项", "0 passed, 1 failed"}, 1);
    expect({"--self-test-file-dialog", "--self-test-window"}, true, {"fileDialog"}, started, 0);
    expect({"--self-test-window"}, true, {"window"}, started, 0);
    expect({"--self-test-corvel", "--self-test-search"}, true, {"corvel"}, started, 0);
    expect({"--self-test-system-search", "--self-test-corvel"}, true, {"systemSearch"}, started, 0);
    expect({"--self-test-keyboard", "--self-test"}, true, {"text"}, started, 0);
}

TEST_F(SelfTestTest, SkippedChecksCountApartAndTheSummaryGivesTheirReasonsInTheOrderFirstGiven)
{
    RecordingSelfTest& run = make({"--self-test-corvel"});
    run.during = [&run] {
        run.skipCheck(QStringLiteral("甲"), QStringLiteral("原因一"));
        run.check(QStringLiteral("乙"), true, QString());
        run.skipCheck(QStringLiteral("丙"), QStringLiteral("原因二"));
        run.skipCheck(QStringLiteral("丁"), QStringLiteral("原因一"));
    };
    runToEnd();
    ASSERT_TRUE(failures);
    EXPECT_EQ(*failures, 0);
    EXPECT_EQ(run.skipped(), 3);
    EXPECT_EQ(lines(),
              (QStringList{opening, "⏭ 甲：跳过，原因一", "✅ 乙", "⏭ 丙：跳过，原因二", "⏭ 丁：跳过，原因一", "跳过 2 项：原因一",
                           "跳过 1 项：原因二", "自测结束：通过 1 项，失败 0 项，跳过 3 项", "1 passed, 0 failed, 3 skipped"}));
}

TEST_F(SelfTestTest, OnlyExactArgumentsAreSwitches)
{
    for (const char* argument : {"--self-test ", "--self-test=1", "--Self-Test", "--self-test-keyboard=1", "-self-test"})
        EXPECT_FALSE(SelfTest::isRequested({QStringLiteral("Tovrane"), QString::fromUtf8(argument)})) << argument;
    EXPECT_TRUE(
        SelfTest::isRequested({QStringLiteral("Tovrane"), QStringLiteral("x"), QStringLiteral("--self-test-composition")}));
}

TEST_F(SelfTestTest, AFullRunRunsEveryGroupInOrderWithTheInformationLines)
{
    make({QStringLiteral("--self-test")});
    runToEnd();
    ASSERT_TRUE(failures);
    EXPECT_EQ(*failures, 0);
    EXPECT_EQ(test->groups, (QStringList{"text", "clipboardPanel", "fileSearch", "mouse", "pointerSpeed", "altF4", "winSpace",
                                         "altTab", "winE", "finder", "spotlight", "settingsWindow", "corvel", "window"}));
    QStringList out = lines();
    ASSERT_EQ(out.size(), 5);
    EXPECT_TRUE(out[1].startsWith(QStringLiteral("Win+D（显示桌面）：程序坞接口")));
    EXPECT_TRUE(out[1].endsWith(QStringLiteral("，需要看屏幕确认")));
    EXPECT_TRUE(out[2].startsWith(QStringLiteral("Win+L（锁屏）：锁屏接口")));
    EXPECT_TRUE(out[2].endsWith(QStringLiteral("，没有自动测试")));
    EXPECT_EQ(folderRemovals, 1);
    EXPECT_FALSE(test->window()->isVisible());  // ordered out, not closed
}

// A Wayland session as the host describes it: only the program's own windows are real.
SessionAbilities waylandSession()
{
    using A = SessionAbilities::Ability;
    using R = SessionAbilities::Reason;
    SessionAbilities s;
    s.limited = true;
    s.sessionName = QStringLiteral("Wayland (sway)");
    s.rows = {{A::shortcuts, true, R::desktopBinding, {}},
              {A::windowSnapping, false, R::forbidden, {}},
              {A::keyHabits, false, R::forbidden, {}},
              {A::remapping, false, R::forbidden, {}}};
    return s;
}

TEST_F(SelfTestTest, OnALimitingSessionEveryGroupOnTheSimulatedDesktopIsSkippedWithItsReasonAndCounted)
{
    *sim->services().service<SessionAbilities>() = waylandSession();
    make({QStringLiteral("--self-test")});
    runToEnd();
    ASSERT_TRUE(failures);
    EXPECT_EQ(*failures, 0);
    // The session's own checks run; nothing else.
    EXPECT_EQ(test->groups, (QStringList{"session"}));
    const QStringList out = lines();
    const QString keys = QStringLiteral("Wayland 不让程序看到它没有绑定的按键，这组只能在模拟桌面上跑");
    const QString finder = QStringLiteral("这组要用模拟的 Finder，Wayland（sway） 上没有");
    const QString mouse = QStringLiteral("Wayland 不让程序改写别的程序收到的按键和鼠标事件，这组只能在模拟桌面上跑");
    const QString windows = QStringLiteral("Wayland 不让程序移动别的程序的窗口");
    EXPECT_TRUE(out.contains(QStringLiteral("⏭ 文字编辑按键：跳过，") + keys));
    EXPECT_TRUE(out.contains(QStringLiteral("⏭ 剪贴板历史（C1、C2）：跳过，") + keys));
    EXPECT_TRUE(out.contains(QStringLiteral("⏭ 窗口吸附：跳过，") + windows));
    EXPECT_EQ(test->skipped(), 14);
    // The summary's counts per reason, and no line about the simulated Mac's Dock or lock screen.
    EXPECT_TRUE(out.contains(QStringLiteral("跳过 6 项：") + keys));
    EXPECT_TRUE(out.contains(QStringLiteral("跳过 4 项：") + finder));
    EXPECT_TRUE(out.contains(QStringLiteral("跳过 3 项：") + mouse));
    EXPECT_TRUE(out.contains(QStringLiteral("跳过 1 项：") + windows));
    EXPECT_EQ(out.mid(out.size() - 2),
              (QStringList{"自测结束：通过 0 项，失败 0 项，跳过 14 项", "0 passed, 0 failed, 14 skipped"}));
    for (const QString& line : out)
        EXPECT_FALSE(line.startsWith(QStringLiteral("Win+D")) || line.startsWith(QStringLiteral("✅"))) << line.toStdString();
}

// The session's own checks run where the session allows them and are skipped with its reason where
// it does not: here the clipboard's round trip through the simulated pasteboard, and the still of the
// screen where the compositor offers no capture (the wayland tests take a real one).
TEST_F(SelfTestTest, TheSessionsChecksRunWhereItAllowsThemAndAreSkippedWithTheReasonElsewhere)
{
    using A = SessionAbilities::Ability;
    using R = SessionAbilities::Reason;
    for (const bool clipboard : {true, false}) {
        SCOPED_TRACE(clipboard ? "the clipboard offered" : "nothing offered");
        SessionAbilities session = waylandSession();
        session.rows.push_back({A::capture, false, R::noProtocol, QStringLiteral("wlr-screencopy")});
        session.rows.push_back(
            {A::clipboardHistory, clipboard, clipboard ? R::supported : R::noProtocol, QStringLiteral("wlr-data-control")});
        *sim->services().service<SessionAbilities>() = session;
        make({QStringLiteral("--self-test")});
        test->sessionChecks = true;
        runToEnd();
        ASSERT_TRUE(failures);
        EXPECT_EQ(*failures, 0);
        const QStringList out = lines();
        EXPECT_TRUE(out.contains(QStringLiteral("⏭ 截下整个屏幕：跳过，合成器没有 wlr-screencopy")))
            << out.join(u'\n').toStdString();
        const QString roundTrip = QStringLiteral("剪贴板经过合成器写入再读回");
        EXPECT_TRUE(
            clipboard ? out.contains(QStringLiteral("✅ ") + roundTrip)
                      : out.contains(QStringLiteral("⏭ ") + roundTrip
                                     + QStringLiteral("：跳过，合成器没有 wlr-data-control "
                                                      "协议：只记下本程序的窗口有焦点时剪贴板上的内容；要记下每次复制，需要 X11 "
                                                      "会话或桌面自己的剪贴板扩展")))
            << out.join(u'\n').toStdString();
        EXPECT_EQ(test->skipped(), clipboard ? 15 : 16);
        test.reset();
        failures.reset();
        clearLines();
    }
}

TEST_F(SelfTestTest, OnALimitingSessionAGroupAskedForAloneIsSkippedUnlessItDrivesOnlyTheProgramsOwnWindows)
{
    *sim->services().service<SessionAbilities>() = waylandSession();
    const struct {
        QStringList arguments;
        QStringList groups;
        int skipped;
    } cases[] = {
        {{"--self-test-window"}, {}, 1},
        {{"--self-test-keyboard"}, {}, 1},
        {{"--self-test-search"}, {}, 1},
        {{"--self-test-system-search"}, {}, 1},
        {{"--self-test-terminal"}, {}, 1},
        {{"--self-test-corvel"}, {}, 1},
        {{"--self-test-composition"}, {"composition"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        failures.reset();
        make(c.arguments);
        runToEnd();
        ASSERT_TRUE(failures);
        EXPECT_EQ(*failures, 0);
        EXPECT_EQ(test->groups, c.groups);
        EXPECT_EQ(test->skipped(), c.skipped);
    }
}

TEST_F(SelfTestTest, AFullRunWhoseWindowCannotTakeTheFocusSendsNothing)
{
    const auto other = sim->desktop().launch(QStringLiteral("com.example.editor"), QStringLiteral("Editor"));
    sim->desktop().activate(other.pid);
    sim->simApplication().setActivation({true, {}});
    sim->simAccessibility().refuseOwnFrontmost(AXError::cannotComplete);
    make({QStringLiteral("--self-test")});
    runToEnd();
    ASSERT_TRUE(failures);
    EXPECT_EQ(*failures, 1);
    EXPECT_TRUE(test->groups.isEmpty());
    const QStringList out = lines();
    ASSERT_EQ(out.size(), 6);
    EXPECT_EQ(out[0], opening);
    EXPECT_EQ(out[1], QStringLiteral("❌ 测试窗口：无法把测试窗口切到前台，没有继续，以免按键打到别的程序里"));
    EXPECT_TRUE(out[2].startsWith(QStringLiteral("Win+D（显示桌面）")));
    EXPECT_TRUE(out[3].startsWith(QStringLiteral("Win+L（锁屏）")));
    EXPECT_EQ(out[4], QStringLiteral("自测结束：通过 0 项，失败 1 项"));
    EXPECT_EQ(out[5], QStringLiteral("0 passed, 1 failed"));
    sim->events().settle();
    EXPECT_TRUE(sim->events().received(other.pid).empty());
}

TEST_F(SelfTestTest, CheckLinesAndTheirCounts)
{
    make({});
    test->check(QStringLiteral("甲"), true, QStringLiteral("ignored"));
    test->check(QStringLiteral("乙"), false, QString());
    test->fail(QStringLiteral("丙"), QStringLiteral("细节"));
    test->finish();
    EXPECT_EQ(lines(), (QStringList{"✅ 甲", "❌ 乙：", "❌ 丙：细节", "自测结束：通过 1 项，失败 2 项"}));
}

// --- The pasteboard around a run ---

TEST_F(SelfTestTest, EveryPasteboardItemComesBackAfterARun)
{
    auto before = [] {
        PasteboardItem image;
        image.setData(QByteArray("\x89PNG\r\n\x1a\n-picture", 17), PasteboardType::png);
        PasteboardItem first;
        first.setData(QByteArray("file:///home/u/a.txt"), PasteboardType::fileURL);
        first.setString(QStringLiteral("a.txt"));
        PasteboardItem second;
        second.setData(QByteArray("file:///home/u/b.txt"), PasteboardType::fileURL);
        return std::vector<PasteboardItem>{image, first, second};
    }();
    for (const char* run : {"--self-test", "--self-test-keyboard", "--self-test-search"}) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(sim->simPasteboard().write(before));
        make({QString::fromUtf8(run)});
        // The groups leave something else behind.
        test->during = [this] {
            PasteboardItem other;
            other.setString(QStringLiteral("left by a group"));
            sim->simPasteboard().write({other});
        };
        failures.reset();
        runToEnd();
        ASSERT_TRUE(failures);
        EXPECT_EQ(sim->simPasteboard().items(), before);
    }
}

TEST_F(SelfTestTest, ARestoreThatFailsIsCountedAndTheStatusFails)
{
    PasteboardItem item;
    item.setString(QStringLiteral("mine"));
    ASSERT_TRUE(sim->simPasteboard().write({item}));
    make({QStringLiteral("--self-test-keyboard")});
    test->during = [this] { sim->simPasteboard().setFailsWrites(true); };
    runToEnd();
    ASSERT_TRUE(failures);
    EXPECT_EQ(*failures, 1);
    const QStringList out = lines();
    EXPECT_TRUE(out.contains(QStringLiteral("❌ 剪贴板：没能恢复自测前的内容")));
    EXPECT_EQ(out.back(), QStringLiteral("0 passed, 1 failed"));
}

// --- Synthetic input ---

namespace {

struct Seen {
    EventType type;
    std::uint16_t key;
    EventFlags flags;
    std::uint64_t timestamp;
};

// A listen-only tap at the HID level that records what passes.
class HidRecorder {
public:
    explicit HidRecorder(SimHost& host) : m_queue(QStringLiteral("test.recorder"), host.clock())
    {
        const std::uint64_t mask = ~std::uint64_t(0);
        m_tap = host.events().createTap(EventTapLocation::hid, EventTapPlacement::headInsert, EventTapOptions::listenOnly, mask,
                                        [this](EventTapProxy, EventType type, Event& event) -> std::optional<Event> {
                                            std::lock_guard guard(m_mutex);
                                            m_events.push_back(event);
                                            (void)type;
                                            return event;
                                        });
        m_tap->addToLoop(m_queue);
        m_tap->setEnabled(true);
    }
    std::vector<Event> events()
    {
        std::lock_guard guard(m_mutex);
        return m_events;
    }

private:
    SerialQueue m_queue;
    std::unique_ptr<EventTap> m_tap;
    std::mutex m_mutex;
    std::vector<Event> m_events;
};

}  // namespace

TEST_F(SelfTestTest, APressIsModifiersDownTheKeyAndModifiersUpFifteenMillisecondsApart)
{
    HidRecorder recorder(sim.host());
    make({});
    bool done = false;
    test->press(0, {SelfTest::Mod::ctrl}, 250, [&] { done = true; });
    pump(0.305);
    EXPECT_FALSE(done);
    pump(0.01);
    EXPECT_TRUE(done);
    const std::vector<Event> seen = recorder.events();
    ASSERT_EQ(seen.size(), 4u);
    const std::vector<std::pair<EventType, EventFlags>> expected{{EventType::flagsChanged, 0x40000},
                                                                 {EventType::keyDown, 0x40000},
                                                                 {EventType::keyUp, 0x40000},
                                                                 {EventType::flagsChanged, 0}};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].type(), expected[i].first) << i;
        EXPECT_EQ(seen[i].flags() & 0xFFFFFF00, expected[i].second) << i;
        if (i > 0) {
            EXPECT_EQ(seen[i].timestamp() - seen[i - 1].timestamp(), 15'000'000u) << i;
        }
    }
    EXPECT_EQ(seen[0].keyCode(), 59);
    EXPECT_EQ(seen[1].keyCode(), 0);
}

TEST_F(SelfTestTest, ModifierKeysByKeyboardKindAndTheKeysOwnFlags)
{
    struct Case {
        KeyboardLayoutKind layout;
        std::uint16_t key;
        std::vector<SelfTest::Mod> mods;
        std::vector<std::uint16_t> modifierKeys;  // pressed in order
        EventFlags keyFlags;  // on the key's own events
        std::vector<EventFlags> releases;  // flags of the releases, in order
    };
    using M = SelfTest::Mod;
    const std::vector<Case> cases{
        {KeyboardLayoutKind::mac, 0, {M::alt}, {55}, 0x100000, {0}},
        {KeyboardLayoutKind::mac, 0, {M::win}, {58}, 0x80000, {0}},
        {KeyboardLayoutKind::windows, 0, {M::alt}, {58}, 0x80000, {0}},
        {KeyboardLayoutKind::windows, 0, {M::win}, {55}, 0x100000, {0}},
        {KeyboardLayoutKind::windows, 115, {}, {}, 0x800000, {}},
        {KeyboardLayoutKind::windows, 123, {}, {}, 0xA00000, {}},
        {KeyboardLayoutKind::windows, 4, {}, {}, 0, {}},
        {KeyboardLayoutKind::windows, 6, {M::ctrl, M::shift}, {59, 56}, 0x60000, {0x40000, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " mac " << (c.layout == KeyboardLayoutKind::mac));
        HidRecorder recorder(sim.host());
        make({}, c.layout);
        test->press(c.key, c.mods, 0, [] {});
        pump(0.2);
        const std::vector<Event> seen = recorder.events();
        ASSERT_EQ(seen.size(), 2 * c.mods.size() + 2);
        for (std::size_t i = 0; i < c.mods.size(); ++i) EXPECT_EQ(seen[i].keyCode(), c.modifierKeys[i]);
        const Event& down = seen[c.mods.size()];
        EXPECT_EQ(down.type(), EventType::keyDown);
        EXPECT_EQ(down.flags() & 0xFFFFFF00, c.keyFlags);
        for (std::size_t i = 0; i < c.releases.size(); ++i) {
            const Event& release = seen[c.mods.size() + 2 + i];
            EXPECT_EQ(release.keyCode(), c.modifierKeys[c.mods.size() - 1 - i]);
            EXPECT_EQ(release.flags() & 0xFFFFFF00, c.releases[i]);
        }
    }
}

TEST_F(SelfTestTest, MouseDeltasRoundHalfAwayFromZeroAndAClickKeepsTheSystemsClickState)
{
    HidRecorder recorder(sim.host());
    make({});
    test->postMouse(EventType::mouseMoved, {10, 10}, 2.5, -2.5);
    test->postClick({20, 20}, std::nullopt);
    test->postClick({20, 20}, 2);
    sim->events().settle();
    const std::vector<Event> seen = recorder.events();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].integerValueField(4), 3);
    EXPECT_EQ(seen[0].integerValueField(5), -3);
    const std::optional<Event> fresh = sim->events().createMouseEvent(nullptr, EventType::leftMouseDown, {20, 20}, 0);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(seen[1].integerValueField(1), fresh->integerValueField(1));
    EXPECT_EQ(seen[3].integerValueField(1), 2);
    EXPECT_EQ(seen[4].integerValueField(1), 2);
}

// --- The test window takes simulated input ---

TEST_F(SelfTestTest, KeysReachTheFocusedTestWindowAndItsViewEditsAsTheMacsDoes)
{
    make({});
    focusWindow(*test);
    QPlainTextEdit* view = test->textView();
    auto run = [&](std::uint16_t key, std::vector<SelfTest::Mod> mods) {
        test->press(key, std::move(mods), 20, [] {});
        pump(0.1);
    };
    // Typed letters appear.
    for (const std::uint16_t key : {4, 14, 37}) run(key, {});  // h e l
    EXPECT_EQ(view->toPlainText(), QStringLiteral("hel"));
    ASSERT_EQ(test->keyLog().size(), 1u);
    EXPECT_EQ(test->keyLog().front(), (SelfTest::KeyLogEntry{37, 0}));

    bool set = false;
    test->setText(QStringLiteral("hello world foo\nsecond line here"), 7, [&] { set = true; });
    pump(0.1);
    ASSERT_TRUE(set);
    run(0, {SelfTest::Mod::command});  // ⌘A
    EXPECT_EQ(test->keyLog().front(), (SelfTest::KeyLogEntry{0, 0x100000}));
    EXPECT_EQ(view->textCursor().selectionStart(), 0);
    EXPECT_EQ(view->textCursor().selectionEnd(), 32);

    test->setText(QStringLiteral("hello world foo\nsecond line here"), 7, [] {});
    pump(0.1);
    run(124, {SelfTest::Mod::command});  // ⌘→
    EXPECT_EQ(view->textCursor().position(), 15);
    run(123, {SelfTest::Mod::command, SelfTest::Mod::shift});  // ⇧⌘←
    EXPECT_EQ(view->textCursor().selectionStart(), 0);
    EXPECT_EQ(view->textCursor().selectionEnd(), 15);
    run(125, {SelfTest::Mod::command});  // ⌘↓
    EXPECT_EQ(view->textCursor().position(), 32);

    test->setText(QStringLiteral("hello world foo\nsecond line here"), 11, [] {});
    pump(0.1);
    run(51, {SelfTest::Mod::alt});  // ⌥⌫ on a Windows keyboard's Alt
    EXPECT_EQ(view->toPlainText(), QStringLiteral("hello  foo\nsecond line here"));
    run(6, {SelfTest::Mod::command});  // ⌘Z
    EXPECT_EQ(view->toPlainText(), QStringLiteral("hello world foo\nsecond line here"));
    run(6, {SelfTest::Mod::command, SelfTest::Mod::shift});  // ⌘⇧Z
    EXPECT_EQ(view->toPlainText(), QStringLiteral("hello  foo\nsecond line here"));

    test->setText(QStringLiteral("hello world"), 0, [] {});
    pump(0.1);
    run(124, {SelfTest::Mod::alt});  // ⌥→
    EXPECT_EQ(view->textCursor().position(), 5);

    // ⌘C and ⌘V through the general pasteboard.
    run(0, {SelfTest::Mod::command});
    run(8, {SelfTest::Mod::command});
    EXPECT_EQ(sim->simPasteboard().string(), QStringLiteral("hello world"));
    test->setText(QString(), 0, [] {});
    pump(0.1);
    run(9, {SelfTest::Mod::command});
    EXPECT_EQ(view->toPlainText(), QStringLiteral("hello world"));
}

TEST_F(SelfTestTest, ClicksWheelsAndSideButtonsReachTheWindowUnderThePointer)
{
    make({});
    focusWindow(*test);
    test->setText(QStringLiteral("one two"), 0, [] {});
    pump(0.1);
    const Point center = test->windowCenter();
    test->postClick(center, std::nullopt);
    test->postScroll(center, -3, 0);
    test->postOtherMouse(3, center);
    pump(0.1);
    EXPECT_EQ(test->scrollLog(), (std::vector<SelfTest::ScrollLogEntry>{{-3.0, false}}));
    EXPECT_EQ(test->buttonLog(), (std::vector<std::int64_t>{3}));
    EXPECT_TRUE(test->textView()->hasFocus());

    // The window goes away while its events are on their way: they are dropped.
    test->postClick(center, std::nullopt);
    test->putWindowAway();
    pump(0.1);
    EXPECT_FALSE(test->window()->isVisible());
}

// --- Key checks and probes ---

TEST_F(SelfTestTest, ExpectKeyComparesTheFirstKeyThatArrived)
{
    make({});
    test->expectKey(QStringLiteral("空"), 9, 0x100000);
    test->keyLog() = {{9, 0x100000}, {1, 0}};
    test->expectKey(QStringLiteral("对"), 9, 0x100000);
    test->expectKey(QStringLiteral("错"), 9, 0x40000);
    test->keyLog() = {{119, 0}};
    test->expectKey(QStringLiteral("无"), 124, 0x100000);
    EXPECT_EQ(lines(),
              (QStringList{"❌ 空：测试窗口没收到按键", "✅ 对", "❌ 错：收到键码 9，修饰键 ⌘", "❌ 无：收到键码 119，修饰键 无"}));
    EXPECT_EQ(test->passed(), 1);
    EXPECT_EQ(test->failed(), 3);
}

TEST_F(SelfTestTest, ModifierSymbolsAndDetailForms)
{
    const std::vector<std::pair<EventFlags, QString>> flags{{0x120000, "⇧⌘"}, {0x1E0000, "⌃⌥⇧⌘"}, {0x800000, "无"},
                                                            {0x10000, "无"},  {0, "无"},          {0x40000, "⌃"}};
    for (const auto& [f, text] : flags) EXPECT_EQ(SelfTest::describe(f), text) << f;

    EXPECT_EQ(SelfTestDetail::quoted(QStringLiteral("hello  foo\nsecond \"x\" \\ \t\r\x01")),
              QStringLiteral("\"hello  foo\\nsecond \\\"x\\\" \\\\ \\t\\r\\u{1}\""));
    EXPECT_EQ(SelfTestDetail::list({QStringLiteral("a"), QStringLiteral("b\"")}), QStringLiteral("[\"a\", \"b\\\"\"]"));
    EXPECT_EQ(SelfTestDetail::list({}), QStringLiteral("[]"));
    EXPECT_EQ(SelfTestDetail::range(3, 0), QStringLiteral("{3, 0}"));
    EXPECT_EQ(SelfTestDetail::rect(Rect(260.9, 138.2, 900.5, 600)), QStringLiteral("260,138 900×600"));
    EXPECT_EQ(SelfTestDetail::rect(Rect(-0.5, -3.7, 1, 1)), QStringLiteral("0,-3 1×1"));
    EXPECT_EQ(SelfTestDetail::rect(std::nullopt), QStringLiteral("?"));
    EXPECT_EQ(SelfTestDetail::number(-3), QStringLiteral("-3.0"));
    EXPECT_EQ(SelfTestDetail::number(1.15), QStringLiteral("1.15"));
    EXPECT_EQ(SelfTestDetail::number(0.1 + 0.2), QStringLiteral("0.30000000000000004"));
    EXPECT_EQ(SelfTestDetail::boolean(true), QStringLiteral("true"));
}

TEST_F(SelfTestTest, TheWindowCentreInEventCoordinates)
{
    EXPECT_EQ(SelfTest::windowCenter(Rect(100, 200, 560, 320), 900.0), (Point{380, 540}));
    EXPECT_EQ(SelfTest::windowCenter(Rect(100, 200, 560, 320), std::nullopt), (Point{380, 160}));
}

TEST_F(SelfTestTest, AMenuAboveAWindowIsOneOfOursInFrontAtTheSameOrAHigherLayer)
{
    make({});
    const int own = sim->desktop().ownApplication().pid;
    const auto other = sim->desktop().launch(QStringLiteral("com.example.other"), QStringLiteral("Other"));
    SimWindowServer& windows = sim->simWindows();
    const std::uint32_t panel = windows.addWindow(own, Rect(0, 0, 300, 300), QStringLiteral("panel"), 3);
    const std::uint32_t foreign = windows.addWindow(other.pid, Rect(0, 0, 100, 100), QStringLiteral("x"), 0);
    EXPECT_FALSE(test->menuAbove(panel));  // nothing of ours in front
    EXPECT_FALSE(test->menuAbove(foreign));  // not ours
    const std::uint32_t lower = windows.addWindow(own, Rect(0, 0, 50, 50), QStringLiteral("lower"), 0);
    (void)lower;
    EXPECT_FALSE(test->menuAbove(panel));
    windows.addWindow(own, Rect(0, 0, 50, 50), QStringLiteral("menu"), 101);
    EXPECT_TRUE(test->menuAbove(panel));
    EXPECT_FALSE(test->menuAbove(123456));
}

TEST_F(SelfTestTest, FinderProbesAnswerNothingWithoutAFinder)
{
    make({});
    for (const auto& app : sim->desktop().applications())
        if (app.bundleID == QStringLiteral("com.apple.finder")) sim->desktop().terminate(app.pid);
    EXPECT_FALSE(test->finderApplication());
    EXPECT_TRUE(test->finderWindows().empty());
    EXPECT_TRUE(test->finderWindowTitles().empty());
    EXPECT_FALSE(test->finderTitle());
    int asked = 0;
    test->closeFinderWindows([&](const QString&) { return ++asked > 0; });
    EXPECT_EQ(asked, 0);
}

// --- Waiting and focus ---

TEST_F(SelfTestTest, WaitUntilEvaluatesAtOnceEveryFiftyMillisecondsAndOnceMoreAtTheDeadline)
{
    make({});
    const Duration start = sim->clock().uptime();
    std::optional<bool> answer;
    test->waitUntil(
        1.0, [] { return true; }, [&](bool ok) { answer = ok; });
    ASSERT_TRUE(answer);
    EXPECT_TRUE(*answer);
    EXPECT_EQ(sim->clock().uptime(), start);

    answer.reset();
    std::vector<Duration> evaluations;
    test->waitUntil(
        1.0,
        [&] {
            evaluations.push_back(sim->clock().uptime() - start);
            return false;
        },
        [&](bool ok) { answer = ok; });
    sim->clock().advance(0.999);
    EXPECT_FALSE(answer);
    sim->clock().advance(0.002);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    EXPECT_GE(evaluations.size(), 20u);
    EXPECT_LE(evaluations.size(), 22u);
    EXPECT_GE(evaluations.back(), seconds(1.0));
}

TEST_F(SelfTestTest, FocusIsRefusedWithAnotherApplicationInFrontOrTheViewUnfocused)
{
    make({});
    focusWindow(*test);
    EXPECT_TRUE(test->isFocused());
    test->window()->setFocus();  // the window itself, not the view
    EXPECT_FALSE(test->isFocused());
    test->textView()->setFocus();
    EXPECT_TRUE(test->isFocused());

    // The activation request is refused: the second attempt asks for the front through accessibility.
    const auto other = sim->desktop().launch(QStringLiteral("com.example.editor"), QStringLiteral("Editor"));
    sim->desktop().activate(other.pid);
    sim->simApplication().setActivation({true, {}});
    pump(0.01);
    EXPECT_FALSE(test->isFocused());
    std::optional<bool> focused;
    Duration start = sim->clock().uptime();
    Duration answered{};
    auto ask = [&] {
        focused.reset();
        start = sim->clock().uptime();
        test->ensureFocus([&](bool f) {
            focused = f;
            answered = sim->clock().uptime();
        });
        pump(4.0);
    };
    ask();
    ASSERT_TRUE(focused);
    EXPECT_TRUE(*focused);
    EXPECT_GE(answered - start, seconds(0.5));

    // Both refused: no focus, after at most about 3.5 s.
    sim->desktop().activate(other.pid);
    sim->simAccessibility().refuseOwnFrontmost(AXError::cannotComplete);
    pump(0.01);
    ask();
    ASSERT_TRUE(focused);
    EXPECT_FALSE(*focused);
    EXPECT_GE(answered - start, seconds(3.5));
    EXPECT_LE(answered - start, seconds(3.55));
    EXPECT_GE(sim->simApplication().activationRequests(), 2);
}
