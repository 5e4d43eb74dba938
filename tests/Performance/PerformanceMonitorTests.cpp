#include "Performance/PerformanceMonitor.h"
#include "Platform/HostStatistics.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimSystemEvents.h"
#include "Platform/SystemEvents.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <pthread.h>

namespace {

using Metrics = std::vector<PerformanceMetric>;
const Metrics allMetrics{PerformanceMetric::cpu, PerformanceMetric::gpu, PerformanceMetric::memory,
                         PerformanceMetric::temperature};

PerformanceConfig config(bool cpu, bool memory, PerformanceRefreshInterval interval = PerformanceRefreshInterval::fiveSeconds)
{
    PerformanceConfig c;
    c.cpu = cpu;
    c.memory = memory;
    c.refreshInterval = interval;
    return c;
}

class PerformanceMonitorTest : public ::testing::Test {
protected:
    // Runs what is due on the fake clock, lets the worker finish and delivers its results.
    void settle(double seconds = 0)
    {
        sim->clock().advance(seconds);
        monitor->waitForWorker();
        QCoreApplication::processEvents();
    }
    std::size_t samples() const { return monitor->history().samples.size(); }

    SimHost::Scope sim;
    std::unique_ptr<PerformanceMonitor> monitor = std::make_unique<PerformanceMonitor>(PerformanceMonitor::Machine::current());
};

TEST_F(PerformanceMonitorTest, MenuBarRequestAndOpenMenuRequest)
{
    EXPECT_EQ(monitor->activeRequest(), SamplingRequest{});
    monitor->apply(config(true, true));
    EXPECT_EQ(monitor->activeRequest(), (SamplingRequest{{PerformanceMetric::cpu, PerformanceMetric::memory}, false}));
    settle();
    ASSERT_EQ(samples(), 1u);
    EXPECT_TRUE(monitor->snapshot.value().cpuPending);
    EXPECT_FALSE(monitor->snapshot.value().sampledForMenu);

    // Opening the menu samples every metric and the fans at once.
    monitor->setMenuVisible(true);
    EXPECT_EQ(monitor->activeRequest(), (SamplingRequest{allMetrics, true}));
    settle();
    ASSERT_EQ(samples(), 2u);
    EXPECT_TRUE(monitor->snapshot.value().sampledForMenu);
    EXPECT_TRUE(monitor->snapshot.value().cpu);  // the processor counters carried over

    // Closing it goes back; the next sample comes one interval later.
    monitor->setMenuVisible(false);
    EXPECT_EQ(monitor->activeRequest(), (SamplingRequest{{PerformanceMetric::cpu, PerformanceMetric::memory}, false}));
    settle(4.9);
    EXPECT_EQ(samples(), 2u);
    settle(0.1);
    EXPECT_EQ(samples(), 3u);
    EXPECT_FALSE(monitor->snapshot.value().sampledForMenu);
    EXPECT_FALSE(monitor->snapshot.value().fanSpeeds);
}

TEST_F(PerformanceMonitorTest, OpenMenuWithoutProcessorInTheBarGetsALoad400msLater)
{
    for (auto interval : PerformanceRefreshInterval::allCases) {
        SCOPED_TRACE(PerformanceRefreshInterval(interval).rawValue());
        monitor = std::make_unique<PerformanceMonitor>(PerformanceMonitor::Machine::current());
        monitor->apply(config(false, true, interval));
        settle();
        monitor->setMenuVisible(true);
        settle();
        ASSERT_EQ(samples(), 2u);
        EXPECT_EQ(monitor->snapshot.value().text(PerformanceMetric::cpu, false), QStringLiteral("正在读取…"));
        settle(0.399);
        EXPECT_EQ(samples(), 2u);
        settle(0.001);
        ASSERT_EQ(samples(), 3u);
        EXPECT_TRUE(monitor->snapshot.value().cpu);
        EXPECT_FALSE(monitor->snapshot.value().cpuPending);
        monitor->setMenuVisible(false);
    }
}

TEST_F(PerformanceMonitorTest, DisablingEmptiesSnapshotAndHistory)
{
    monitor->apply(config(true, true));
    settle();
    settle(5);
    ASSERT_EQ(samples(), 2u);
    PerformanceConfig off = config(true, true);
    off.enabled = false;
    monitor->apply(off);
    EXPECT_EQ(monitor->snapshot.value(), PerformanceSnapshot::empty());
    EXPECT_EQ(samples(), 0u);
    EXPECT_FALSE(monitor->hasTimer());
    settle(20);
    EXPECT_EQ(samples(), 0u);
}

TEST_F(PerformanceMonitorTest, ShorterRefreshIntervalRestartsWithTheFirstTickOneIntervalLater)
{
    monitor->apply(config(true, true));
    settle();
    ASSERT_EQ(samples(), 1u);
    monitor->apply(config(true, true, PerformanceRefreshInterval::twoSeconds));
    settle();
    EXPECT_EQ(samples(), 1u);
    settle(1.9);
    EXPECT_EQ(samples(), 1u);
    settle(0.1);
    EXPECT_EQ(samples(), 2u);
    EXPECT_EQ(sim->clock().lastLeeway(), std::chrono::milliseconds(500));
    EXPECT_EQ(monitor->temperatureMinInterval(), 6);
}

// Each tick may run up to its leeway (1 s at 5 s) late, as the system scheduler lets it when no
// other timer falls due; the ticks stay on the 5 s grid of the first one (due at 0, 5, 10, 15 s,
// run at 1, 6, 11, 16 s) instead of drifting to a 6 s cadence.
TEST_F(PerformanceMonitorTest, TicksThatRunLateWithinTheirLeewayKeepTheirCadence)
{
    sim->clock().setTakesLeeway(true);
    monitor->apply(config(true, true));
    settle(0.9);
    EXPECT_EQ(samples(), 0u);
    for (std::size_t tick = 1; tick <= 4; ++tick) {
        settle(tick == 1 ? 0.1 : 5.0);
        EXPECT_EQ(samples(), tick) << "at " << 1 + 5 * (tick - 1) << " s";
    }
}

TEST_F(PerformanceMonitorTest, LowPowerModeStretchesTheCadence)
{
    EXPECT_EQ(PerformanceMonitor::samplingCadence(PerformanceRefreshInterval::twoSeconds, true),
              (PerformanceMonitor::Cadence{std::chrono::seconds(5), std::chrono::seconds(1), 10}));
    EXPECT_EQ(PerformanceMonitor::samplingCadence(PerformanceRefreshInterval::tenSeconds, false),
              (PerformanceMonitor::Cadence{std::chrono::seconds(10), std::chrono::seconds(2), 20}));
    EXPECT_EQ(PerformanceMonitor::samplingCadence(PerformanceRefreshInterval::tenSeconds, true),
              (PerformanceMonitor::Cadence{std::chrono::seconds(15), std::chrono::seconds(3), 30}));

    monitor->apply(config(true, true, PerformanceRefreshInterval::twoSeconds));
    settle();
    ASSERT_EQ(samples(), 1u);
    sim->simSystemEvents().setLowPowerMode(true);
    EXPECT_EQ(monitor->temperatureMinInterval(), 10);
    EXPECT_EQ(sim->clock().lastLeeway(), std::chrono::seconds(1));
    settle(4.9);
    EXPECT_EQ(samples(), 1u);
    settle(0.1);
    EXPECT_EQ(samples(), 2u);
    settle(5);
    EXPECT_EQ(samples(), 3u);

    // Without a timer only the temperature interval follows.
    monitor->stop();
    const int generation = monitor->generation();
    sim->simSystemEvents().setLowPowerMode(false);
    EXPECT_EQ(monitor->temperatureMinInterval(), 6);
    EXPECT_EQ(monitor->generation(), generation);
    EXPECT_FALSE(monitor->hasTimer());
}

TEST_F(PerformanceMonitorTest, SleepPausesAndWakeSamplesAtOnce)
{
    monitor->apply(config(true, true));
    settle();
    settle(5);
    ASSERT_EQ(samples(), 2u);
    const PerformanceSnapshot last = monitor->snapshot.value();
    sim->simSystemEvents().post(SystemEvent::willSleep);
    EXPECT_TRUE(monitor->isPaused());
    settle(60);
    EXPECT_EQ(samples(), 2u);
    EXPECT_EQ(monitor->snapshot.value(), last);
    sim->simSystemEvents().post(SystemEvent::didWake);
    settle();
    EXPECT_EQ(samples(), 3u);
}

TEST_F(PerformanceMonitorTest, LockDuringDisplaySleepResumesOnlyAfterBothEnd)
{
    monitor->apply(config(true, true));
    settle();
    auto& events = sim->simSystemEvents();
    events.post(SystemEvent::screensDidSleep);
    events.post(SystemEvent::screenIsLocked);
    events.post(SystemEvent::screensDidWake);
    settle(30);
    EXPECT_EQ(samples(), 1u);
    EXPECT_TRUE(monitor->isPaused());
    events.post(SystemEvent::sessionDidResignActive);
    events.post(SystemEvent::screenIsUnlocked);
    settle(30);
    EXPECT_EQ(samples(), 1u);
    events.post(SystemEvent::sessionDidBecomeActive);
    settle();
    EXPECT_EQ(samples(), 2u);
    // A request that changes while paused waits for the resume.
    events.post(SystemEvent::willSleep);
    monitor->setMenuVisible(true);
    EXPECT_EQ(monitor->activeRequest(), (SamplingRequest{allMetrics, true}));
    settle(10);
    EXPECT_EQ(samples(), 2u);
    events.post(SystemEvent::didWake);
    settle();
    EXPECT_EQ(samples(), 3u);
    EXPECT_TRUE(monitor->snapshot.value().sampledForMenu);
}

TEST_F(PerformanceMonitorTest, SampleFinishedAfterTheMenuClosedIsDropped)
{
    monitor->apply(config(true, true));
    settle();
    monitor->setMenuVisible(true);
    sim->clock().runDue();
    monitor->waitForWorker();  // the sample for the open menu is on its way to the main thread
    monitor->setMenuVisible(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(samples(), 1u);
    EXPECT_FALSE(monitor->snapshot.value().sampledForMenu);
}

TEST_F(PerformanceMonitorTest, HistoryKeepsTheLastTenSamples)
{
    monitor->apply(config(true, true));
    settle();
    for (int i = 0; i < 12; ++i) settle(5);
    EXPECT_EQ(samples(), 10u);
    EXPECT_EQ(monitor->history().samples.back(), monitor->snapshot.value());
}

TEST_F(PerformanceMonitorTest, SnapshotIsAnnouncedBeforeItChanges)
{
    monitor->apply(config(true, true));
    std::vector<bool> sawOldValue;
    auto subscription = monitor->snapshot.subscribe(
        [&](const PerformanceSnapshot& next) { sawOldValue.push_back(!(monitor->snapshot.value() == next)); });
    settle();
    EXPECT_EQ(sawOldValue, (std::vector<bool>{false, true}));  // the current value first, then the new one
}

TEST_F(PerformanceMonitorTest, NoSampleArrivesAfterTheMonitorIsGone)
{
    monitor->apply(config(true, true));
    sim->clock().runDue();
    monitor.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(sim->clock().advance(60), 0);
}

// Records the name of the thread that reads the processor counters.
class ThreadRecordingStatistics final : public HostStatistics {
public:
    std::optional<CPULoad> cpuLoad() override
    {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        threads.push_back(name);
        return CPULoad{1, 1, 1, 1};
    }
    std::optional<VMStatistics> vmStatistics() override { return VMStatistics{}; }
    double pageSize() override { return 4096; }
    double physicalMemory() override { return 4096.0 * 1024; }
    std::vector<std::string> threads;
};

// The menu-bar read-out's processor and memory (two small files) are read where the tick fires, on
// the main thread, so that a tick wakes one thread; graphics, temperatures and fans, whose reads may
// take longer, on the monitor's worker.
TEST(PerformanceMonitorThreadTest, ProcessorAndMemoryAreSampledWhereTheTickFiresTheRestOnTheWorker)
{
    char mainThread[32] = {};
    pthread_getname_np(pthread_self(), mainThread, sizeof mainThread);
    struct Case {
        bool temperature;
        std::string thread;
    };
    // Thread names are cut to 15 bytes.
    for (const Case& c : {Case{false, mainThread}, Case{true, "com.tovrane.per"}}) {
        SCOPED_TRACE(c.thread);
        SimHost::Options options;
        auto statistics = std::make_unique<ThreadRecordingStatistics>();
        ThreadRecordingStatistics* recorder = statistics.get();
        options.hostStatistics = std::move(statistics);
        SimHost::Scope sim(std::move(options));
        auto monitor = std::make_unique<PerformanceMonitor>(PerformanceMonitor::Machine::current());
        PerformanceConfig chosen = config(true, false);
        chosen.temperature = c.temperature;
        monitor->apply(chosen);
        sim->clock().advance(0);
        monitor->waitForWorker();
        sim->clock().advance(5);
        monitor->waitForWorker();
        monitor.reset();
        EXPECT_EQ(recorder->threads, (std::vector<std::string>(2, c.thread)));
    }
}

}  // namespace
