#include "X11Fixture.h"

#include "SuperKeyGrab.h"

#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Platform/Linux/X11EventMonitors.h"
#include "Platform/Linux/X11EventTap.h"
#include "Platform/Linux/X11Input.h"
#include "support/LogCapture.h"

#include <QRegularExpression>
#include <QThread>

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>

namespace x11tests {

// What the tap handed on, and how the test answers held events.
struct Received {
    Event event;
    bool delivered = false;
};

class X11EventTapTest : public X11Fixture {
protected:
    enum class Reply { pass, swallow, never, fail };

    void SetUp() override
    {
        X11Fixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_tap = X11EventTap::open(s_server->display());
        ASSERT_TRUE(m_tap) << "no XInput 2 on the test's server";
        m_tap->setSink([this](const Event& event, X11EventTap::Answer answer) {
            Reply reply;
            {
                std::lock_guard guard(m_mutex);
                m_received.push_back({event, isAlreadyDelivered(event)});
                reply = m_reply;
            }
            if (isAlreadyDelivered(event)) return;
            switch (reply) {
            case Reply::pass: answer(event); break;
            case Reply::swallow: answer(std::nullopt); break;
            case Reply::never: break;
            case Reply::fail: throw std::runtime_error("the taps failed");
            }
        });
    }

    std::vector<Received> received()
    {
        std::lock_guard guard(m_mutex);
        return m_received;
    }
    void clear()
    {
        std::lock_guard guard(m_mutex);
        m_received.clear();
    }
    void reply(Reply r)
    {
        std::lock_guard guard(m_mutex);
        m_reply = r;
    }
    // The sink records every event as delivered and holds the tap's reader at each key press
    // until letTheReaderGo(), at most 10 s.
    void holdTheReaderAtKeyPresses()
    {
        m_tap->setSink([this](const Event& event, X11EventTap::Answer) {
            if (event.type() == EventType::keyDown) {
                std::unique_lock lock(m_gate);
                m_readerHeld = true;
                m_gateChanged.notify_all();
                m_gateChanged.wait_for(lock, std::chrono::seconds(10), [&] { return m_readerLetGo; });
            }
            std::lock_guard guard(m_mutex);
            m_received.push_back({event, true});
        });
    }
    bool readerHeld()
    {
        std::lock_guard lock(m_gate);
        return m_readerHeld;
    }
    void letTheReaderGo()
    {
        {
            std::lock_guard lock(m_gate);
            m_readerLetGo = true;
        }
        m_gateChanged.notify_all();
    }

    // An xterm running `cat > file`, in front.
    QString startCat()
    {
        const QString file = m_data.file(QStringLiteral("typed.txt"));
        const int term = s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-e"), QStringLiteral("sh"),
                                          QStringLiteral("-c"), QStringLiteral("exec cat > '%1'").arg(file)});
        const auto window = windowOf(term);
        EXPECT_TRUE(window);
        EXPECT_TRUE(waitUntil([&] {
            if (m_desktop->activeWindow() == window) return true;
            m_desktop->activate(window);
            return false;
        }));
        return file;
    }
    static QString contents(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    std::mutex m_mutex;
    std::vector<Received> m_received;
    std::mutex m_gate;
    std::condition_variable m_gateChanged;
    bool m_readerHeld = false;
    bool m_readerLetGo = false;
    Reply m_reply = Reply::pass;
    std::unique_ptr<X11EventTap> m_tap;
};

// The user's keys arrive as a Mac reads a PC keyboard on the Windows layout, already delivered:
// Super is Command, Alt is Option, Control is Control, each as a modifier change around the key.
TEST_F(X11EventTapTest, RawKeysArriveAsMacKeysWithTheModifiersHeld)
{
    struct Case {
        const char* keys;
        std::uint16_t modifierKey;
        EventFlags flag;
    };
    const Case cases[] = {
        {"super+v", 55, EventFlag::command},
        {"alt+v", 58, EventFlag::option},
        {"ctrl+v", 59, EventFlag::control},
        {"shift+v", 56, EventFlag::shift},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        clear();
        s_server->xdotool({QStringLiteral("key"), QString::fromLatin1(c.keys)});
        // xdotool may touch the modifier more than once; what matters is the order and the flags.
        const auto keyUpSeen = [&] {
            const auto got = received();
            return std::any_of(got.begin(), got.end(), [](const Received& r) { return r.event.type() == EventType::keyUp; });
        };
        ASSERT_TRUE(waitUntil([&] { return keyUpSeen() && !(received().back().event.flags() & EventFlag::modifierKeys); }));
        const auto got = received();
        for (const auto& r : got) EXPECT_TRUE(r.delivered);
        EXPECT_EQ(got.front().event.type(), EventType::flagsChanged);
        EXPECT_EQ(got.front().event.keyCode(), c.modifierKey);
        EXPECT_TRUE(got.front().event.flags() & c.flag);
        const auto down = std::find_if(got.begin(), got.end(),
                                       [](const Received& r) { return r.event.type() == EventType::keyDown; });
        ASSERT_NE(down, got.end());
        EXPECT_EQ(down->event.keyCode(), 9);
        EXPECT_EQ(down->event.flags() & EventFlag::modifierKeys, c.flag);
        EXPECT_EQ(got.back().event.flags() & EventFlag::modifierKeys, 0u);
    }

    // Observers hear the same keys on the main thread, with no connection of their own.
    std::vector<Event> observed;
    const Subscription subscription = m_tap->addObserver([&](const Event& e) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        observed.push_back(e);
    });
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("b")});
    EXPECT_TRUE(waitUntil([&] {
        return std::any_of(observed.begin(), observed.end(),
                           [](const Event& e) { return e.type() == EventType::keyUp && e.keyCode() == 11; });
    }));

    // Buttons and the wheel: the back button is Mac button 3, a wheel click one line.
    clear();
    s_server->xdotool({QStringLiteral("click"), QStringLiteral("8")});
    s_server->xdotool({QStringLiteral("click"), QStringLiteral("5")});
    ASSERT_TRUE(waitUntil([&] { return received().size() >= 3; }));
    const auto got = received();
    EXPECT_EQ(got[0].event.type(), EventType::otherMouseDown);
    EXPECT_EQ(got[0].event.integerValueField(EventField::mouseEventButtonNumber), 3);
    EXPECT_EQ(got[1].event.type(), EventType::otherMouseUp);
    EXPECT_EQ(got[2].event.type(), EventType::scrollWheel);
    EXPECT_EQ(got[2].event.integerValueField(EventField::scrollWheelEventDeltaAxis1), -1);
}

// A left press on a window's title bar names the managed window (not the window manager's frame);
// while the button is held the pointer's motion reaches the monitors as drags with its place,
// also while openbox moves the window and holds the pointer; the pointer state says the button is
// held. Nothing moves the monitors when the button is up.
TEST_F(X11EventTapTest, ADragOfATitleBarReachesTheMonitorsStepByStep)
{
    const int clock = s_server->spawn({QStringLiteral("xclock"), QStringLiteral("-geometry"), QStringLiteral("200x200+300+200")});
    const auto window = windowOf(clock);
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitUntil([&] {
        const auto c = m_desktop->client(window);
        return c && !c->bounds.isEmpty();
    }));
    const auto client = *m_desktop->client(window);
    std::shared_ptr<X11EventTap> tap = std::move(m_tap);
    X11EventMonitors monitors(tap, [&](std::uint32_t w) -> std::optional<int> {
        const auto c = m_desktop->client(w);
        return c ? std::optional<int>(c->pid) : std::nullopt;
    });
    std::vector<Event> global, local;
    const std::uint64_t mask = EventMonitors::supportedMask;
    const Subscription g = monitors.addGlobalMonitor(mask, [&](const Event& e) { global.push_back(e); });
    const Subscription l = monitors.addLocalMonitor(mask, [&](const Event& e) { local.push_back(e); });

    // The pointer moves as a mouse moves it (XTEST relative motion, without acceleration); a warp
    // (xdotool mousemove) is no device motion and makes no raw event.
    s_server->run({QStringLiteral("xset"), QStringLiteral("m"), QStringLiteral("1"), QStringLiteral("1")});
    const auto pointer = [&] {
        const QString out = s_server->xdotool({QStringLiteral("getmouselocation")});
        const auto m = QRegularExpression(QStringLiteral("x:(-?\\d+) y:(-?\\d+)")).match(out);
        return Point(m.captured(1).toInt(), m.captured(2).toInt());
    };
    const int titleY = int(client.bounds.minY() + client.frameTop / 2);
    const int x = int(client.bounds.minX() + 60);
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(titleY)});
    s_server->xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("3"), QStringLiteral("0")});  // up: not reported
    const Point grab = pointer();
    s_server->xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return !global.empty() && global.back().type() == EventType::leftMouseDown; }));
    EXPECT_EQ(global.back().integerValueField(EventField::windowUnderPointer), std::int64_t(window));
    EXPECT_EQ(global.back().location(), grab);
    EXPECT_TRUE(monitors.leftButtonPressed());
    for (int step = 1; step <= 5; ++step) {
        s_server->xdotool(
            {QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("-40"), QStringLiteral("20")});
        const Point now = pointer();
        ASSERT_TRUE(waitUntil([&] { return global.back().location() == now; })) << step;
        EXPECT_EQ(global.back().type(), EventType::leftMouseDragged);
    }
    // openbox has moved the window with the pointer meanwhile.
    EXPECT_TRUE(waitUntil([&] { return m_desktop->client(window)->bounds.minX() < client.bounds.minX() - 150; }));
    s_server->xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return global.back().type() == EventType::leftMouseUp; }));
    EXPECT_FALSE(monitors.leftButtonPressed());
    // Times are the host's up-time at receipt, in order.
    for (std::size_t i = 1; i < global.size(); ++i) EXPECT_GE(global[i].timestamp(), global[i - 1].timestamp());
    EXPECT_GT(global.back().timestamp(), 0u);
    EXPECT_TRUE(local.empty());
    // Moves without the button: nothing (the first motions above were not reported either).
    const std::size_t seen = global.size();
    s_server->xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("30"), QStringLiteral("30")});
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("b")});
    ASSERT_TRUE(waitUntil([&] { return global.back().type() == EventType::keyDown; }));
    for (std::size_t i = seen; i < global.size(); ++i) EXPECT_NE(global[i].type(), EventType::leftMouseDragged);
    EXPECT_EQ(std::count_if(global.begin(), global.end(), [](const Event& e) { return e.type() == EventType::leftMouseDragged; }),
              5);
}

// On a busy machine the tap may read a press only after the hand has moved on: the press is
// still placed where it happened, the moves the server took meanwhile taken back. The tap is kept
// busy here with a key of its own sink until the press and the moves after it have reached the server.
TEST_F(X11EventTapTest, APressReadAfterTheHandMovedOnIsPlacedWhereItHappened)
{
    holdTheReaderAtKeyPresses();
    s_server->xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("300")});
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("b")});
    ASSERT_TRUE(waitUntil([&] { return readerHeld(); }));
    s_server->xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    s_server->xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("30"), QStringLiteral("20")});
    s_server->xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("25"), QStringLiteral("-10")});
    letTheReaderGo();
    const auto down = [&]() -> std::optional<Event> {
        for (const auto& r : received())
            if (r.event.type() == EventType::leftMouseDown) return r.event;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return down().has_value(); }));
    EXPECT_EQ(down()->location(), Point(400, 300));
    s_server->xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return !received().empty() && received().back().event.type() == EventType::leftMouseUp; }));
    EXPECT_NE(received().back().event.location(), Point(400, 300));
}

// The events carry when the hand moved, not when the reader got to them: a key tapped while the
// reader is held up half a second (a busy computer) still comes as a tap of a few milliseconds,
// both its events stamped before the reader went on.
TEST_F(X11EventTapTest, AKeyReadLateKeepsTheTimeItWasTyped)
{
    holdTheReaderAtKeyPresses();
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("c")});
    ASSERT_TRUE(waitUntil([&] { return readerHeld(); }));
    // The reader stays held up for half a second after the tap had ended.
    const auto uptime = [] { return Scheduler::system().uptime().count(); };
    const std::int64_t since = uptime();
    ASSERT_TRUE(waitUntil([&] { return uptime() - since >= 500'000'000; }));
    const std::int64_t letGo = uptime();
    letTheReaderGo();
    const auto of = [&](EventType type) -> std::optional<Event> {
        for (const auto& r : received())
            if (r.event.type() == type) return r.event;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return of(EventType::keyUp).has_value(); }));
    const std::int64_t down = std::int64_t(of(EventType::keyDown)->timestamp());
    const std::int64_t up = std::int64_t(of(EventType::keyUp)->timestamp());
    EXPECT_GT(down, 0);
    EXPECT_LT(up, letGo) << "the release was stamped when it was read";
    EXPECT_GE(up, down);
    EXPECT_LT(up - down, 300'000'000) << "a tap of " << (up - down) / 1'000'000 << " ms";
}

// A claimed combination is held until the taps answer: passed on unchanged it reaches the
// terminal as typed; swallowed it never does; a tap that does not answer in time or fails lets it
// through unchanged. Keys nobody claims reach the terminal and the taps see them as delivered.
TEST_F(X11EventTapTest, AClaimedKeyIsReplayedOrKeptAndTheKeyboardNeverStaysFrozen)
{
    const QString file = startCat();
    const auto claim = m_tap->claim({{0, EventFlag::shift}});  // Shift+A
    ASSERT_EQ(claim->heldKeys().size(), 1u);

    struct Case {
        Reply reply;
        const char* typed;
    };
    const Case cases[] = {{Reply::pass, "A"}, {Reply::swallow, ""}, {Reply::never, "A"}, {Reply::fail, "A"}};
    QString expected;
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        clear();
        reply(c.reply);
        s_server->xdotool({QStringLiteral("key"), QStringLiteral("shift+a"), QStringLiteral("b"), QStringLiteral("Return")});
        expected += QString::fromLatin1(c.typed) + QStringLiteral("b\n");
        EXPECT_TRUE(waitUntil([&] { return contents(file) == expected; })) << contents(file).toStdString();
        const auto got = received();
        const auto held = std::count_if(got.begin(), got.end(), [](const Received& r) { return !r.delivered; });
        EXPECT_EQ(held, 1);  // Shift+A only: B, Return and the releases were never held
    }
    EXPECT_EQ(log.count(QStringLiteral("没有得到处理")), 1);

    // Presses of a claimed key while the program's own grab holds the keyboard are brought by that
    // grab: none of them counts as taken by another program.
    reply(Reply::never);
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("shift+a"), QStringLiteral("shift+a"), QStringLiteral("Return")});
    expected += QStringLiteral("AA\n");
    EXPECT_TRUE(waitUntil([&] { return contents(file) == expected; })) << contents(file).toStdString();
    EXPECT_EQ(log.count(QStringLiteral("没有到本程序")), 0);
    EXPECT_FALSE(m_tap->claimTakenByAnotherClient({0, EventFlag::shift}));

    // Once the claim is gone the combination is free again: not held, typed as it is.
    reply(Reply::swallow);
    clear();
    const_cast<std::unique_ptr<RawInput::Claim>&>(claim).reset();
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("shift+a"), QStringLiteral("Return")});
    expected += QStringLiteral("A\n");
    EXPECT_TRUE(waitUntil([&] { return contents(file) == expected; })) << contents(file).toStdString();
    for (const auto& r : received()) EXPECT_TRUE(r.delivered);
}

// A claimed mouse button: `xdotool click 8` arrives held as the back button (Mac button 3).
TEST_F(X11EventTapTest, AClaimedSideButtonArrivesHeld)
{
    const auto claim = m_tap->claim({}, {3});
    ASSERT_EQ(claim->heldButtons(), std::vector<std::int64_t>{3});
    reply(Reply::swallow);
    s_server->xdotool({QStringLiteral("click"), QStringLiteral("8")});
    const bool arrived = waitUntil([&] { return received().size() >= 2; }, std::chrono::seconds(3));
    const auto got = received();
    std::string seen;
    for (const auto& r : got) seen += std::to_string(int(r.event.type())) + (r.delivered ? "d " : "h ");
    ASSERT_TRUE(arrived) << seen;
    EXPECT_FALSE(got[0].delivered);
    EXPECT_EQ(got[0].event.type(), EventType::otherMouseDown);
    EXPECT_EQ(got[0].event.integerValueField(EventField::mouseEventButtonNumber), 3);
    EXPECT_TRUE(got[1].delivered);
    EXPECT_EQ(got[1].event.type(), EventType::otherMouseUp);
    // The pointer is not left frozen: a later click still arrives (of a button openbox leaves alone
    // on the desktop: a middle click there would open its window list, which keeps the keyboard).
    s_server->xdotool({QStringLiteral("click"), QStringLiteral("9")});
    EXPECT_TRUE(waitUntil([&] { return received().size() >= 4; }));
}

// A combination another program holds is logged once by its name and skipped.
TEST_F(X11EventTapTest, ACombinationAnotherProgramHoldsIsSkippedAndLoggedOnce)
{
    auto other = X11EventTap::open(s_server->display());
    ASSERT_TRUE(other);
    // V, and the left arrow (a key without a character) with Alt.
    const EventFlags commandOption = EventFlag::command | EventFlag::option;
    const auto theirs = other->claim({{9, EventFlag::command}, {123, commandOption}});
    ASSERT_EQ(theirs->heldKeys().size(), 2u);

    LogCapture log;
    const auto first = m_tap->claim({{9, EventFlag::command}, {11, EventFlag::command}, {123, commandOption}});
    const auto second = m_tap->claim({{9, EventFlag::command}});
    EXPECT_EQ(first->heldKeys(), (std::vector<RawInput::KeyCombination>{{11, EventFlag::command}}));
    EXPECT_TRUE(second->heldKeys().empty());
    EXPECT_EQ(log.count(QStringLiteral("Super+V 已被其他程序占用")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Super+Alt+← 已被其他程序占用")), 1);
    // Every press of them goes to the other program: answered as taken by it.
    EXPECT_TRUE(m_tap->claimTakenByAnotherClient({9, EventFlag::command}));
    EXPECT_TRUE(m_tap->claimTakenByAnotherClient({123, commandOption}));
    EXPECT_FALSE(m_tap->claimTakenByAnotherClient({11, EventFlag::command}));
}

// A desktop that keeps the bare Super key for itself (a passive grab of Super alone, core or
// XInput 2, as the desktops with an overview on Super hold) has the keyboard from the moment Super
// goes down, so a claimed Super combination never reaches the program's grab: the tap finds that
// grab, says so once, by name, and answers for the combination; once the grab is gone the
// combination arrives held again.
TEST_F(X11EventTapTest, ACombinationTakenByAnotherClientsKeyboardGrabIsToldOnce)
{
    for (const auto kind : {SuperKeyGrab::Kind::core, SuperKeyGrab::Kind::xinput2}) {
        SCOPED_TRACE(kind == SuperKeyGrab::Kind::core ? "core grab" : "XInput 2 grab");
        auto tap = X11EventTap::open(s_server->display());
        ASSERT_TRUE(tap);
        std::vector<Received> got;
        std::mutex mutex;
        tap->setSink([&](const Event& event, X11EventTap::Answer answer) {
            {
                std::lock_guard guard(mutex);
                got.push_back({event, isAlreadyDelivered(event)});
            }
            if (!isAlreadyDelivered(event)) answer(std::nullopt);
        });
        auto seen = [&] {
            std::lock_guard guard(mutex);
            return got;
        };
        std::optional<SuperKeyGrab> desktop(std::in_place, s_server->display(), kind);
        ASSERT_TRUE(desktop->held());
        EXPECT_TRUE(tap->commandKeyHeldByAnotherProgram());
        LogCapture log;
        const auto claim = tap->claim({{9, EventFlag::command}});  // Super+V
        ASSERT_EQ(claim->heldKeys().size(), 1u);
        EXPECT_EQ(log.count(QStringLiteral("桌面把单按 Super 键留给了自己")), 1);
        const auto vReleased = [&] {
            const auto all = seen();
            return std::count_if(all.begin(), all.end(),
                                 [](const Received& r) { return r.event.type() == EventType::keyUp && r.event.keyCode() == 9; });
        };
        for (int round = 1; round <= 2; ++round) {
            s_server->xdotool({QStringLiteral("key"), QStringLiteral("super+v")});
            ASSERT_TRUE(waitUntil([&] { return vReleased() == round; }));
            ASSERT_TRUE(waitUntil([&] { return tap->claimTakenByAnotherClient({9, EventFlag::command}); }));
        }
        for (const auto& r : seen()) EXPECT_TRUE(r.delivered) << int(r.event.type());
        EXPECT_EQ(log.count(QStringLiteral("Super+V 没有到本程序")), 1);
        EXPECT_FALSE(tap->claimTakenByAnotherClient({11, EventFlag::command}));

        desktop.reset();
        EXPECT_TRUE(waitUntil([&] { return !tap->commandKeyHeldByAnotherProgram(); }));
        s_server->xdotool({QStringLiteral("key"), QStringLiteral("super+v")});
        ASSERT_TRUE(waitUntil([&] { return vReleased() == 3; }));
        const auto all = seen();
        EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const Received& r) { return !r.delivered; }), 1);
    }
}

// A key the server's keyboard map gives no symbol is still named by the key at its place, never
// by its raw code.
TEST_F(X11EventTapTest, AHeldCombinationOfAKeyWithoutASymbolIsNamedByItsPlace)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xmodmap")).isEmpty()) GTEST_SKIP() << "xmodmap is not installed";
    auto other = X11EventTap::open(s_server->display());
    ASSERT_TRUE(other);
    // ← and A with modifiers the window manager binds nothing to: its grabs follow the keyboard map,
    // these stay with their key codes.
    const EventFlags commandShift = EventFlag::command | EventFlag::option | EventFlag::shift;
    const auto theirs = other->claim({{123, commandShift}, {0, commandShift}});
    ASSERT_EQ(theirs->heldKeys().size(), 2u);
    s_server->run({QStringLiteral("xmodmap"), QStringLiteral("-e"), QStringLiteral("keycode 113 ="), QStringLiteral("-e"),
                   QStringLiteral("keycode 38 =")});
    auto unnamed = X11EventTap::open(s_server->display());
    s_server->run({QStringLiteral("xmodmap"), QStringLiteral("-e"), QStringLiteral("keycode 113 = Left"), QStringLiteral("-e"),
                   QStringLiteral("keycode 38 = a A")});
    ASSERT_TRUE(unnamed);
    LogCapture log;
    const auto mine = unnamed->claim({{123, commandShift}, {0, commandShift}});
    EXPECT_TRUE(mine->heldKeys().empty());
    EXPECT_EQ(log.count(QStringLiteral("Super+Alt+Shift+← 已被其他程序占用")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Super+Alt+Shift+A 已被其他程序占用")), 1);
    EXPECT_EQ(log.count(QStringLiteral("键码")), 0);
}

// What the program sends through XTEST comes back as raw events and is recognised as its own:
// the taps never see it (no loop), while the user's next key is seen.
TEST_F(X11EventTapTest, TheProgramsOwnPostsNeverReachTheTaps)
{
    std::shared_ptr<X11Connection> poster = X11Connection::open(s_server->display());
    ASSERT_TRUE(poster && poster->hasXTest());
    X11EventTap* tap = m_tap.get();
    poster->setFakeInputObserver([tap](std::uint8_t type, std::uint8_t detail) { tap->ownInputSent(type, detail); });
    const auto output = makeX11EventOutput(poster);
    for (const bool down : {true, false}) {
        Event key(down ? EventType::keyDown : EventType::keyUp);
        key.setIntegerValueField(EventField::keyboardEventKeycode, 9);
        key.setFlags(EventFlag::command);  // goes out as Control+V
        output(key);
    }
    Event click(EventType::otherMouseDown);
    click.setIntegerValueField(EventField::mouseEventButtonNumber, 3);
    output(click);
    click.setType(EventType::otherMouseUp);
    output(click);
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("b")});
    ASSERT_TRUE(waitUntil([&] { return received().size() >= 2; }));
    const auto got = received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].event.keyCode(), 11);
    EXPECT_EQ(got[1].event.keyCode(), 11);
}

// The slave keyboards and pointers, as `xinput list` shows them; devices a new master brings are
// reported as matched, and as removed with it, through the HID manager facility, except the XTEST
// pointers.
TEST_F(X11EventTapTest, TheDeviceListFollowsXinput)
{
    const auto slaves = [&] {
        std::set<std::pair<QString, bool>> found;
        static const QRegularExpression line(QStringLiteral("^\\W*(.+?)\\s+id=\\d+\\s+\\[slave\\s+(keyboard|pointer)"));
        for (const QString& l : s_server->run({QStringLiteral("xinput"), QStringLiteral("list")}).split(QLatin1Char('\n'))) {
            const auto m = line.match(l);
            if (m.hasMatch()) found.insert({m.captured(1).trimmed(), m.captured(2) == QLatin1String("keyboard")});
        }
        return found;
    };
    const auto listed = [&] {
        std::set<std::pair<QString, bool>> found;
        for (const auto& d : m_tap->devices()) found.insert({d.name, d.keyboard});
        return found;
    };
    ASSERT_FALSE(slaves().empty());
    EXPECT_EQ(listed(), slaves());

    auto devices = m_tap->makeInputDevices();
    auto manager = devices->createManager();
    SerialQueue queue(QStringLiteral("Tovrane.Test.Devices"));
    std::mutex mutex;
    std::vector<std::pair<QString, bool>> reports;
    manager->setDeviceMatching({{{QStringLiteral("DeviceUsagePage"), 1}, {QStringLiteral("DeviceUsage"), 6}},
                                {{QStringLiteral("DeviceUsagePage"), 1}, {QStringLiteral("DeviceUsage"), 2}}});
    HIDManager* m = manager.get();
    manager->registerCallbacks({
        [&, m](HIDDeviceRef ref) {
            std::lock_guard guard(mutex);
            reports.push_back({m->deviceProperty(ref, QStringLiteral("Product")).toString(), true});
        },
        [&, m](HIDDeviceRef ref) {
            std::lock_guard guard(mutex);
            reports.push_back({m->deviceProperty(ref, QStringLiteral("Product")).toString(), false});
        },
        {},
    });
    manager->schedule(queue);
    ASSERT_EQ(manager->open(), HIDReturn::success);
    const auto count = [&](const QString& name, bool added) {
        std::lock_guard guard(mutex);
        return std::count(reports.begin(), reports.end(), std::pair<QString, bool>{name, added});
    };
    // Every slave but the XTEST pointers, which programs move and no one holds.
    const auto reported = [&] {
        std::multiset<QString> out;
        for (const auto& [name, keyboard] : slaves())
            if (keyboard || !name.contains(QLatin1String("XTEST"))) out.insert(name);
        return out;
    };
    const auto reportedNow = [&] {
        std::lock_guard guard(mutex);
        std::multiset<QString> out;
        for (const auto& [name, added] : reports)
            if (added) out.insert(name);
        return out;
    };
    EXPECT_TRUE(waitUntil([&] { return reportedNow() == reported(); }));
    EXPECT_EQ(count(QStringLiteral("Virtual core XTEST pointer"), true), 0);

    s_server->run({QStringLiteral("xinput"), QStringLiteral("create-master"), QStringLiteral("Extra")});
    EXPECT_TRUE(waitUntil([&] { return count(QStringLiteral("Extra XTEST keyboard"), true) == 1; }));
    EXPECT_EQ(listed(), slaves());

    // The new master pointer's id, from the list.
    static const QRegularExpression master(QStringLiteral("Extra pointer\\s+id=(\\d+)"));
    const auto id = master.match(s_server->run({QStringLiteral("xinput"), QStringLiteral("list")})).captured(1);
    ASSERT_FALSE(id.isEmpty());
    s_server->run({QStringLiteral("xinput"), QStringLiteral("remove-master"), id});
    EXPECT_TRUE(waitUntil([&] { return count(QStringLiteral("Extra XTEST keyboard"), false) == 1; }));
    EXPECT_EQ(listed(), slaves());
    // The queue has run all that was handed to it: the new XTEST pointer came and went unreported.
    ASSERT_TRUE(queue.sync([] {}));
    EXPECT_EQ(count(QStringLiteral("Extra XTEST pointer"), true), 0);
    EXPECT_EQ(count(QStringLiteral("Extra XTEST pointer"), false), 0);
    manager->unregisterCallbacks();
    manager->close();
}

}  // namespace x11tests

namespace x11tests {

// A key the program holds down through XTEST when its output ends (the program stops) is released,
// so that it does not stay pressed in another program.
TEST_F(X11EventTapTest, KeysTheProgramHoldsAreReleasedWhenItsOutputEnds)
{
    std::shared_ptr<X11Connection> poster = X11Connection::open(s_server->display());
    ASSERT_TRUE(poster && poster->hasXTest());
    const auto downKeys = [&] {
        const QString state = s_server->run(
            {QStringLiteral("xinput"), QStringLiteral("query-state"), QStringLiteral("Virtual core XTEST keyboard")});
        return state.count(QStringLiteral("=down"));
    };
    auto output = makeX11EventOutput(poster);
    Event key(EventType::keyDown);
    key.setIntegerValueField(EventField::keyboardEventKeycode, 0);
    key.setFlags(EventFlag::command);  // Control and A go down
    output(key);
    ASSERT_TRUE(waitUntil([&] { return downKeys() == 2; }));
    output = {};
    EXPECT_TRUE(waitUntil([&] { return downKeys() == 0; }));
}

}  // namespace x11tests

namespace x11tests {

// A key the user presses is reported as input of the keyboard it came from, so that the keyboards
// typed on are known; what the program posts itself is not.
TEST_F(X11EventTapTest, APressIsInputOfItsKeyboardButTheProgramsOwnPostsAreNot)
{
    auto devices = m_tap->makeInputDevices();
    auto manager = devices->createManager();
    SerialQueue queue(QStringLiteral("Tovrane.Test.Input"));
    std::mutex mutex;
    std::map<HIDDeviceRef, QString> keyboards;
    std::vector<QString> inputs;
    HIDManager* m = manager.get();
    manager->setDeviceMatching({{{QStringLiteral("DeviceUsagePage"), 1}, {QStringLiteral("DeviceUsage"), 6}}});
    manager->registerCallbacks({
        [&, m](HIDDeviceRef ref) {
            std::lock_guard guard(mutex);
            keyboards[ref] = m->deviceProperty(ref, QStringLiteral("Product")).toString();
        },
        {},
        [&](const HIDValue& value) {
            std::lock_guard guard(mutex);
            inputs.push_back(keyboards.count(value.device) ? keyboards[value.device] : QStringLiteral("?"));
        },
    });
    manager->schedule(queue);
    ASSERT_EQ(manager->open(), HIDReturn::success);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard guard(mutex);
        return !keyboards.empty();
    }));

    std::shared_ptr<X11Connection> poster = X11Connection::open(s_server->display());
    ASSERT_TRUE(poster && poster->hasXTest());
    X11EventTap* tap = m_tap.get();
    poster->setFakeInputObserver([tap](std::uint8_t type, std::uint8_t detail) { tap->ownInputSent(type, detail); });
    const auto output = makeX11EventOutput(poster);
    Event key(EventType::keyDown);
    key.setIntegerValueField(EventField::keyboardEventKeycode, 0);
    output(key);
    key.setType(EventType::keyUp);
    output(key);
    // The server delivers in order and the tap reads in order: once the user's key has reached the
    // taps and the manager's queue has run what was handed to it, the program's own key has been
    // read too.
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("b")});
    ASSERT_TRUE(waitUntil([&] {
        const auto got = received();
        if (!std::any_of(got.begin(), got.end(), [](const Received& r) { return r.event.keyCode() == 11; })) return false;
        std::lock_guard guard(mutex);
        return !inputs.empty();
    }));
    ASSERT_TRUE(queue.sync([] {}));
    std::lock_guard guard(mutex);
    ASSERT_EQ(inputs.size(), 1u) << "the program's own key is no input";
    EXPECT_EQ(inputs.front(), QStringLiteral("Virtual core XTEST keyboard"));
    manager->unregisterCallbacks();
    manager->close();
}

// A tap connected on another thread (as the program does while the toolkit starts) and opened
// later on this one reads keys from then on; no server, no tap.
TEST_F(X11EventTapTest, ATapConnectedOnAnotherThreadReadsOnceOpened)
{
    const QString display = s_server->display();
    X11EventTap::Connected connected = std::async(std::launch::async, [display] { return X11EventTap::connect(display); }).get();
    ASSERT_TRUE(connected.core);
    const std::unique_ptr<X11EventTap> tap = X11EventTap::open(std::move(connected));
    ASSERT_TRUE(tap);
    std::mutex mutex;
    std::vector<Event> got;
    tap->setSink([&](const Event& event, X11EventTap::Answer answer) {
        {
            std::lock_guard guard(mutex);
            got.push_back(event);
        }
        answer(event);
    });
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("b")});
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard guard(mutex);
        return std::any_of(got.begin(), got.end(),
                           [](const Event& e) { return e.type() == EventType::keyUp && e.keyCode() == 11; });
    }));
    tap->setSink({});

    X11EventTap::Connected none = X11EventTap::connect(QStringLiteral(":9999"));
    EXPECT_FALSE(none.core);
    EXPECT_FALSE(X11EventTap::open(std::move(none)));
}

}  // namespace x11tests
