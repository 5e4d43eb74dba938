#include "Capture/CaptureAXProbe.h"

#include "Platform/ApplicationControl.h"
#include "Platform/Host.h"
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimSystem.h"
#include "support/Gate.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace {

using Answer = CaptureAXProbe::Answer;
using Request = CaptureAXProbe::Request;

// The simulated accessibility, with a hit test that can be held on a gate and a window-number call
// that can cost scripted time (the last call of a climb that ends at the window).
class ScriptedAccessibility final : public Accessibility {
public:
    ScriptedAccessibility(Accessibility& inner, Scheduler& clock) : m_inner(inner), m_clock(clock) { }
    std::shared_ptr<Gate> hitGate;
    std::atomic<Duration::rep> windowCost{0};
    AXUIElement costly;
    std::atomic<int> hitTests{0};
    // Runs on the probe's thread in the hit test, before it answers.
    std::function<void()> duringHitTest;
    // Set by a test once the probe's owner has let it go: every call after that is counted.
    std::atomic<bool> released{false};
    std::atomic<int> callsAfterRelease{0};

    AXUIElement systemWide() override { return m_inner.systemWide(); }
    AXUIElement application(int pid) override
    {
        callsAfterRelease += released;
        return m_inner.application(pid);
    }
    AXError copyAttributeValue(const AXUIElement& e, const QString& a, AXAnyValue& v) override
    {
        callsAfterRelease += released;
        return m_inner.copyAttributeValue(e, a, v);
    }
    AXError copyParameterizedAttributeValue(const AXUIElement& e, const QString& a, const AXAnyValue& p, AXAnyValue& v) override
    {
        return m_inner.copyParameterizedAttributeValue(e, a, p, v);
    }
    AXError setAttributeValue(const AXUIElement& e, const QString& a, const AXAnyValue& v) override
    {
        return m_inner.setAttributeValue(e, a, v);
    }
    AXError isAttributeSettable(const AXUIElement& e, const QString& a, bool& s) override
    {
        return m_inner.isAttributeSettable(e, a, s);
    }
    AXError performAction(const AXUIElement& e, const QString& a) override { return m_inner.performAction(e, a); }
    AXError elementAtPosition(const AXUIElement& root, float x, float y, AXUIElement& element) override
    {
        ++hitTests;
        if (auto gate = std::exchange(hitGate, nullptr)) gate->pass();
        if (duringHitTest) duringHitTest();
        return m_inner.elementAtPosition(root, x, y, element);
    }
    AXError pid(const AXUIElement& e, int& p) override { return m_inner.pid(e, p); }
    AXError windowNumber(const AXUIElement& e, std::uint32_t& n) override
    {
        callsAfterRelease += released;
        if (e == costly) m_clock.spend(Duration(windowCost.load()));
        return m_inner.windowNumber(e, n);
    }

private:
    Accessibility& m_inner;
    Scheduler& m_clock;
};

const Rect probeScreen(0, 0, 1440, 900);

Rect localOf(Rect r) { return Rect(r.minX(), probeScreen.maxY() - r.maxY(), r.width(), r.height()); }

// An application window (100, 100, 600 × 400) with a scroll area and a button that sticks out of it.
struct ProbeDesk {
    SimHost::Scope host;
    SimAccessibility& ax = host->simAccessibility();
    ScriptedAccessibility scripted{ax, host->clock()};
    int pid = host->desktop().launch(QStringLiteral("com.example.app"), QStringLiteral("App")).pid;
    const Rect windowFrame{100, 100, 600, 400};
    AXUIElement window = ax.addWindow(pid, windowFrame, QStringLiteral("Doc"));
    const Rect scrollFrame{150, 150, 300, 200};
    AXUIElement scroll = element(window, "AXScrollArea", scrollFrame);
    AXUIElement button = element(scroll, "AXButton", Rect(400, 200, 120, 40));
    std::vector<Answer> answers;
    std::shared_ptr<CaptureAXProbe> probe = CaptureAXProbe::make([this](const Answer& a) { answers.push_back(a); }, scripted,
                                                                 host->clock(), host->host().permissions());

    AXUIElement element(const AXUIElement& parent, const char* role, Rect frame)
    {
        return ax.addElement(parent, QString::fromLatin1(role),
                             {{QStringLiteral("AXPosition"), AXValue::point(frame.origin)},
                              {QStringLiteral("AXSize"), AXValue::size(frame.size)}});
    }
    CaptureWindowTarget target(const AXUIElement& w, Rect frame)
    {
        CaptureWindowTarget t;
        t.windowID = *ax.listedWindow(w);
        t.ownerPID = pid;
        t.axFrame = frame;
        t.localRect = localOf(frame);
        t.supportsAXProbe = true;
        return t;
    }
    Request request(Point at, const CaptureWindowTarget& t)
    {
        Request r;
        r.displayID = 1;
        r.screenAXFrame = probeScreen;
        r.target = t;
        r.axPoint = at;
        r.cell = {t.windowID, std::int64_t(std::floor(at.x / 6)), std::int64_t(std::floor(at.y / 6))};
        return r;
    }
    Request request(Point at) { return request(at, target(window, windowFrame)); }
    bool awaitAnswers(std::size_t n)
    {
        return QTest::qWaitFor([&] { return answers.size() >= n; }, 10000);
    }
    // Waits until the probe's queue has scheduled more on the fake clock (a delayed retry) than
    // was waiting at `before`.
    bool awaitScheduled(std::size_t before)
    {
        return QTest::qWaitFor([&] { return host->clock().pending() > before; }, 10000);
    }
    std::size_t scheduled() { return host->clock().pending(); }
};

}  // namespace

TEST(CaptureAXProbeTest, HitTestClimbsAndClipsToScrollAreas)
{
    ProbeDesk desk;
    desk.probe->ask(desk.request({420, 220}));
    ASSERT_TRUE(desk.awaitAnswers(1));
    const Answer& a = desk.answers[0];
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.displayID, 1u);
    EXPECT_EQ(a.windowID, *desk.ax.listedWindow(desk.window));
    EXPECT_EQ(a.cell.cellX, 70);
    EXPECT_EQ(a.cell.cellY, 36);
    // Outermost first; the window itself is the target's own rectangle and is left out; the
    // button is clipped to the scroll area it sticks out of.
    EXPECT_EQ(a.localControls, (std::vector<Rect>{localOf(desk.scrollFrame), localOf(Rect(400, 200, 50, 40))}));
    EXPECT_EQ(a.elapsedMs, 0);
    // A quick answer with controls leaves no back-off.
    EXPECT_TRUE(desk.probe->gateSnapshot().states.empty());
}

TEST(CaptureAXProbeTest, HitTestMissingThePointAfterClippingIsAnEmptyAnswer)
{
    ProbeDesk desk;
    // The frozen window covers only part of the live one, away from the point: every recorded
    // rectangle misses the point once clipped to it; the walk is not tried.
    desk.probe->ask(desk.request({420, 220}, desk.target(desk.window, Rect(550, 400, 100, 80))));
    ASSERT_TRUE(desk.awaitAnswers(1));
    EXPECT_TRUE(desk.answers[0].ok);
    EXPECT_TRUE(desk.answers[0].localControls.empty());
    const auto requests = desk.ax.requests(desk.pid);
    EXPECT_TRUE(std::none_of(requests.begin(), requests.end(), [](const SimAccessibility::Request& r) {
        return r.attribute == QLatin1String("AXWindows") || r.attribute == QLatin1String("AXChildren");
    }));
}

TEST(CaptureAXProbeTest, DockClimbStopsAtTheList)
{
    ProbeDesk desk;
    const auto system = desk.host->simSystem().showSystemWindows();
    const Rect item(system.dockBar.minX() + 10, system.dockBar.minY() + 5, 56, 56);
    desk.ax.addElement(system.dockList, QStringLiteral("AXDockItem"), {{QStringLiteral("AXFrame"), AXValue::rect(item)}});
    CaptureWindowTarget dock;
    dock.windowID = system.dock;
    dock.ownerPID = system.dockPid;
    dock.axFrame = system.dockBar;
    dock.localRect = localOf(system.dockBar);
    dock.isDock = true;
    desk.probe->ask(desk.request(item.center(), dock));
    ASSERT_TRUE(desk.awaitAnswers(1));
    EXPECT_TRUE(desk.answers[0].ok);
    EXPECT_EQ(desk.answers[0].localControls, (std::vector<Rect>{localOf(item)}));
    const auto requests = desk.ax.requests(system.dockPid);
    EXPECT_TRUE(std::none_of(requests.begin(), requests.end(), [&](const SimAccessibility::Request& r) {
        return r.attribute == QLatin1String("AXChildren") || r.attribute == QLatin1String("AXWindows")
               || (r.element == system.dockList && r.attribute == QLatin1String("AXParent"));
    }));
}

TEST(CaptureAXProbeTest, OnlyTheNewestWaitingRequestIsAnswered)
{
    ProbeDesk desk;
    auto gate = std::make_shared<Gate>();
    desk.scripted.hitGate = gate;
    desk.probe->ask(desk.request({420, 220}));
    gate->awaitArrival();
    desk.probe->ask(desk.request({430, 220}));
    desk.probe->ask(desk.request({440, 220}));
    desk.probe->ask(desk.request({460, 220}));
    gate->open();
    ASSERT_TRUE(desk.awaitAnswers(2));
    // A sentinel for the same window: everything asked before it has arrived when it does.
    desk.probe->ask(desk.request({200, 300}));
    ASSERT_TRUE(desk.awaitAnswers(3));
    ASSERT_EQ(desk.answers.size(), 3u);
    EXPECT_EQ(desk.answers[0].cell.cellX, 70);
    EXPECT_EQ(desk.answers[1].cell.cellX, 76);
    EXPECT_EQ(desk.answers[2].cell.cellX, 33);
}

TEST(CaptureAXProbeTest, EmptyWindowsBackOffAndAnotherWindowGoesFirst)
{
    ProbeDesk desk;
    const Rect emptyFrame(800, 100, 400, 300);
    const AXUIElement empty = desk.ax.addWindow(desk.pid, emptyFrame, QStringLiteral("Empty"));
    const CaptureWindowTarget emptyTarget = desk.target(empty, emptyFrame);
    const std::uint32_t emptyID = emptyTarget.windowID;
    for (int i = 1; i <= 6; ++i) {
        desk.probe->ask(desk.request({900, double(150 + i)}, emptyTarget));
        ASSERT_TRUE(desk.awaitAnswers(std::size_t(i)));
        EXPECT_TRUE(desk.answers.back().ok);
        EXPECT_TRUE(desk.answers.back().localControls.empty());
        const auto gate = desk.probe->gateSnapshot();
        ASSERT_EQ(gate.states.count(emptyID), 1u);
        EXPECT_EQ(gate.states.at(emptyID).emptyCount, i);
        // From the sixth quick empty answer on, the window waits 0.12 s.
        EXPECT_DOUBLE_EQ(gate.states.at(emptyID).retryAfter, i < 6 ? 0.0 : toSeconds(desk.host->clock().uptime()) + 0.12);
    }
    // Asked again now it waits for its back-off; a request for another window meanwhile is answered
    // at once, and the deferred one is dropped.
    std::size_t before = desk.scheduled();
    desk.probe->ask(desk.request({900, 200}, emptyTarget));
    ASSERT_TRUE(desk.awaitScheduled(before));
    desk.probe->ask(desk.request({420, 220}));
    ASSERT_TRUE(desk.awaitAnswers(7));
    EXPECT_EQ(desk.answers[6].windowID, *desk.ax.listedWindow(desk.window));
    desk.host->clock().advance(0.2);
    desk.probe->ask(desk.request({200, 300}));
    ASSERT_TRUE(desk.awaitAnswers(8));
    EXPECT_EQ(desk.answers.size(), 8u);
    EXPECT_EQ(desk.answers[7].cell.cellX, 33);

    // Asked after its back-off, the window is answered once the time has come.
    desk.probe->ask(desk.request({900, 210}, emptyTarget));
    ASSERT_TRUE(desk.awaitAnswers(9));
    before = desk.scheduled();
    desk.probe->ask(desk.request({900, 220}, emptyTarget));
    ASSERT_TRUE(desk.awaitScheduled(before));
    EXPECT_EQ(desk.answers.size(), 9u);
    desk.host->clock().advance(0.12);
    ASSERT_TRUE(desk.awaitAnswers(10));
    EXPECT_EQ(desk.answers[9].windowID, emptyID);
}

TEST(CaptureAXProbeTest, QuickUpTo150Milliseconds)
{
    ProbeDesk desk;
    desk.scripted.costly = desk.window;
    // 150 ms spent in the last call of the climb: quick, the controls are used and no back-off.
    desk.scripted.windowCost = std::chrono::milliseconds(150).count() * 1000000;
    desk.probe->ask(desk.request({420, 220}));
    ASSERT_TRUE(desk.awaitAnswers(1));
    EXPECT_EQ(desk.answers[0].elapsedMs, 150);
    EXPECT_TRUE(desk.answers[0].ok);
    EXPECT_TRUE(desk.probe->gateSnapshot().states.empty());

    // 151 ms: slow; even with controls the window backs off 0.4 s and is asked once more then.
    desk.scripted.windowCost = std::chrono::milliseconds(151).count() * 1000000;
    const std::size_t before = desk.scheduled();
    desk.probe->ask(desk.request({430, 220}));
    ASSERT_TRUE(desk.awaitAnswers(2));
    EXPECT_EQ(desk.answers[1].elapsedMs, 151);
    EXPECT_FALSE(desk.answers[1].localControls.empty());
    const std::uint32_t id = *desk.ax.listedWindow(desk.window);
    const auto gate = desk.probe->gateSnapshot();
    ASSERT_EQ(gate.states.count(id), 1u);
    EXPECT_EQ(gate.states.at(id).emptyCount, 0);
    EXPECT_DOUBLE_EQ(gate.states.at(id).retryAfter, toSeconds(desk.host->clock().uptime()) + 0.4);
    desk.scripted.windowCost = 0;
    ASSERT_TRUE(desk.awaitScheduled(before));
    EXPECT_EQ(desk.answers.size(), 2u);
    desk.host->clock().advance(0.4);
    ASSERT_TRUE(desk.awaitAnswers(3));
    EXPECT_EQ(desk.answers[2].cell.cellX, 71);
    EXPECT_TRUE(desk.probe->gateSnapshot().states.empty());
}

TEST(CaptureAXProbeTest, WithoutAccessibilityOneRetry)
{
    ProbeDesk desk;
    desk.host->simPermissions().setAccessibility(false);
    const std::size_t before = desk.scheduled();
    desk.probe->ask(desk.request({420, 220}));
    ASSERT_TRUE(desk.awaitAnswers(1));
    EXPECT_EQ(desk.answers[0], (Answer{1, desk.answers[0].windowID, desk.answers[0].cell, {}, 0, false}));
    ASSERT_TRUE(desk.awaitScheduled(before));
    desk.host->clock().advance(0.4);
    ASSERT_TRUE(desk.awaitAnswers(2));
    EXPECT_FALSE(desk.answers[1].ok);
    // The retry asks no further retry.
    desk.host->clock().advance(1.0);
    desk.host->simPermissions().setAccessibility(true);
    desk.probe->ask(desk.request({200, 300}));
    ASSERT_TRUE(desk.awaitAnswers(3));
    EXPECT_EQ(desk.answers.size(), 3u);
    EXPECT_TRUE(desk.answers[2].ok);
}

TEST(CaptureAXProbeTest, HungApplicationCostsAtMostTheDeadline)
{
    ProbeDesk desk;
    desk.ax.setResponseDelay(desk.pid, SimAccessibility::never);
    desk.probe->ask(desk.request({420, 220}));
    ASSERT_TRUE(desk.awaitAnswers(1));
    EXPECT_FALSE(desk.answers[0].ok);
    EXPECT_TRUE(desk.answers[0].localControls.empty());
    EXPECT_LE(desk.answers[0].elapsedMs, 150);
}

TEST(CaptureAXProbeTest, NothingIsDeliveredAfterStopOrRelease)
{
    {
        // Stopped while the answer is on its way: the main thread does not run its queue until the
        // probe has recorded the answer in its gate (a quick empty answer, just before handing it on).
        ProbeDesk desk;
        const Rect emptyFrame(800, 100, 400, 300);
        const CaptureWindowTarget empty = desk.target(desk.ax.addWindow(desk.pid, emptyFrame), emptyFrame);
        desk.probe->ask(desk.request({900, 150}, empty));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (desk.probe->gateSnapshot().states.empty() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        ASSERT_FALSE(desk.probe->gateSnapshot().states.empty());
        desk.probe->stop();
        desk.probe->ask(desk.request({430, 220}));
        QCoreApplication::processEvents();
        EXPECT_TRUE(desk.answers.empty());
    }
    {
        // A released probe's scheduled retry does nothing.
        ProbeDesk desk;
        desk.host->simPermissions().setAccessibility(false);
        const std::size_t before = desk.scheduled();
        desk.probe->ask(desk.request({420, 220}));
        ASSERT_TRUE(desk.awaitAnswers(1));
        ASSERT_TRUE(desk.awaitScheduled(before));
        desk.probe.reset();
        desk.host->clock().advance(1.0);
        QCoreApplication::processEvents();
        EXPECT_EQ(desk.answers.size(), 1u);
    }
}

TEST(CaptureAXProbeTest, ReleasedDuringAProbeItWaitsForItAndCallsNothingAfterwards)
{
    // The owner lets the probe go while its hit test is under way, then takes its facilities away
    // (here: counts every call). The hit test goes on once the probe has no owner left, or once the
    // release has come back without waiting.
    ProbeDesk desk;
    std::weak_ptr<CaptureAXProbe> weak = desk.probe;
    std::atomic<bool> entered{false}, releaseReturned{false};
    desk.scripted.duringHitTest = [&] {
        entered = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!weak.expired() && !releaseReturned && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    };
    desk.probe->ask(desk.request({420, 220}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return entered.load(); }, 10000));
    desk.probe.reset();
    desk.scripted.released = true;
    releaseReturned = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return weak.expired(); }, 10000));
    EXPECT_EQ(desk.scripted.callsAfterRelease.load(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(desk.answers.empty());
}
