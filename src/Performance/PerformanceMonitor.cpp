#include "Performance/PerformanceMonitor.h"

#include "Base/SerialQueue.h"
#include "Extraction/ThreadPriority.h"
#include "Performance/SystemMetricsSampler.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/GraphicsAccelerators.h"
#include "Platform/HostServices.h"
#include "Platform/HostStatistics.h"
#include "Platform/SensorBus.h"
#include "Platform/SystemEvents.h"

#include <algorithm>
#include <atomic>
#include <mutex>

// What the main thread and the worker share. The worker's tasks hold it weakly; `owner` is read and
// written on the main thread only, `sampler` on the worker only.
struct PerformanceMonitor::Core {
    explicit Core(const Machine& m) : worker(QStringLiteral("com.tovrane.performance"), m.scheduler), machine(m) { }

    SerialQueue worker;
    const Machine machine;
    Locked<SamplingRequest> activeRequest;
    Locked<double> temperatureMinInterval{10.0};
    std::atomic<bool> alive{true};
    PerformanceMonitor* owner = nullptr;
    // Used by one sample at a time: on the worker, or on the main thread for a light request.
    std::mutex samplerMutex;
    std::unique_ptr<SystemMetricsSampler> sampler;
    bool priorityLowered = false;
};

// The repeating sampling timer. Its ticks fire on the main thread (on the system scheduler the main
// thread's event loop waits for them itself; on the fake one they run where the clock is advanced,
// at their due time). A light request (processor and memory, read from two small files in well under
// a millisecond) is sampled right there, so that a tick of the menu-bar read-out wakes one thread
// once; anything else (graphics, temperatures, fans) is handed to the worker, whose reads may take
// longer.
struct PerformanceMonitor::Timer {
    Timer(Scheduler& s, Cadence c, const std::shared_ptr<Core>& k, int g) : scheduler(s), cadence(c), core(k), generation(g) { }

    // The first tick `delay` from now; the following ones keep to that time plus whole intervals.
    static void arm(const std::shared_ptr<Timer>& timer, Duration delay)
    {
        std::lock_guard guard(timer->mutex);
        timer->deadline = timer->scheduler.uptime() + delay;
        schedule(timer, delay);
    }

    static void schedule(const std::shared_ptr<Timer>& timer, Duration delay)
    {
        if (timer->cancelled) return;
        std::weak_ptr<Timer> weak = timer;
        timer->id = MainQueue::afterWithLeeway(
            delay, timer->cadence.leeway,
            [weak] {
                if (auto t = weak.lock()) fire(t);
            },
            timer->scheduler);
    }

    static void fire(const std::shared_ptr<Timer>& timer)
    {
        const auto core = timer->core.lock();  // keeps the worker while the tick runs
        if (!core) return;
        {
            std::lock_guard guard(timer->mutex);
            if (timer->cancelled) return;
            // A tick may run up to its leeway late; the next one is due one interval after this
            // one was due, not after it ran, so that the ticks do not drift by the leeway each
            // time. Ticks missed altogether (the process was stopped) are not made up.
            const Duration now = timer->scheduler.uptime();
            timer->deadline += timer->cadence.interval;
            if (timer->deadline <= now) timer->deadline = now + timer->cadence.interval;
            schedule(timer, timer->deadline - now);
        }
        if (isLight(core->activeRequest.read())) {
            sampleOnce(core, timer->generation);
            return;
        }
        core->worker.async([weak = timer->core, g = timer->generation] {
            if (auto c = weak.lock()) sampleOnce(c, g);
        });
    }

    // Processor and memory only, without fans.
    static bool isLight(const SamplingRequest& request)
    {
        return !request.readsFans && std::all_of(request.metrics.begin(), request.metrics.end(), [](PerformanceMetric m) {
            return m == PerformanceMetric::cpu || m == PerformanceMetric::memory;
        });
    }

    void cancel()
    {
        std::lock_guard guard(mutex);
        cancelled = true;
        MainQueue::cancelTimer(id, scheduler);
    }

    Scheduler& scheduler;
    const Cadence cadence;
    const std::weak_ptr<Core> core;
    const int generation;
    std::mutex mutex;
    SerialQueue::TimerId id = 0;
    Duration deadline{0};  // of the next tick, on the scheduler's uptime
    bool cancelled = false;
};

PerformanceMonitor::Cadence PerformanceMonitor::samplingCadence(PerformanceRefreshInterval interval, bool lowPowerMode)
{
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    switch (interval.value()) {
    case PerformanceRefreshInterval::twoSeconds:
        return lowPowerMode ? Cadence{seconds(5), seconds(1), 10} : Cadence{seconds(2), milliseconds(500), 6};
    case PerformanceRefreshInterval::fiveSeconds:
        return lowPowerMode ? Cadence{seconds(10), seconds(2), 20} : Cadence{seconds(5), seconds(1), 10};
    case PerformanceRefreshInterval::tenSeconds:
        return lowPowerMode ? Cadence{seconds(15), seconds(3), 30} : Cadence{seconds(10), seconds(2), 20};
    }
    return {seconds(5), seconds(1), 10};
}

std::shared_ptr<PerformanceMonitor> PerformanceMonitor::shared()
{
    return HostServices::current().service<PerformanceMonitor>(
        [] { return std::make_shared<PerformanceMonitor>(Machine::current(), PerformanceSnapshot::empty()); });
}

PerformanceMonitor::Machine PerformanceMonitor::Machine::current()
{
    return {SystemEvents::current(), currentScheduler(), HostStatistics::current(), GraphicsAccelerators::current(),
            SensorBus::current()};
}

PerformanceMonitor::PerformanceMonitor(Machine machine, PerformanceSnapshot initial)
    : snapshot(std::move(initial)), m_machine(machine), m_core(std::make_shared<Core>(m_machine))
{
    m_core->owner = this;
    m_lowPowerMode = m_machine.systemEvents.lowPowerMode();
    m_core->temperatureMinInterval.write(m_lowPowerMode ? 20.0 : 10.0);
    // One subscription stands for the sleep, display, session, lock and power-state observers;
    // it ends with the monitor.
    m_systemEvents = m_machine.systemEvents.addObserver([this](SystemEvent event) { handle(event); });
}

PerformanceMonitor::~PerformanceMonitor()
{
    m_systemEvents.cancel();
    cancelTimer();
    m_core->alive = false;
    m_core->owner = nullptr;
    m_core->worker.async([core = m_core] {
        std::lock_guard guard(core->samplerMutex);
        core->sampler.reset();
    });
    waitForWorker();
}

SamplingRequest PerformanceMonitor::activeRequest() const { return m_core->activeRequest.read(); }

double PerformanceMonitor::temperatureMinInterval() const { return m_core->temperatureMinInterval.read(); }

void PerformanceMonitor::waitForWorker() const
{
    m_core->worker.sync([] {});
}

void PerformanceMonitor::apply(const PerformanceConfig& config)
{
    m_enabled = config.enabled;
    m_barMetrics = config.enabled ? config.metrics() : std::vector<PerformanceMetric>{};
    const bool intervalChanged = !(config.refreshInterval == m_refreshInterval);
    m_refreshInterval = config.refreshInterval;
    refreshSampling(intervalChanged);
}

void PerformanceMonitor::setMenuVisible(bool visible)
{
    if (visible == m_menuVisible) return;
    m_menuVisible = visible;
    refreshSampling(false);
}

void PerformanceMonitor::stop()
{
    m_enabled = false;
    m_menuVisible = false;
    m_barMetrics.clear();
    m_core->activeRequest.write(SamplingRequest{});
    tearDown(true);
}

void PerformanceMonitor::refreshSampling(bool intervalChanged)
{
    SamplingRequest wanted;
    if (m_enabled && m_menuVisible) {
        wanted.metrics.assign(PerformanceMetric::allCases.begin(), PerformanceMetric::allCases.end());
        wanted.readsFans = true;
    } else {
        wanted.metrics = m_barMetrics;
    }
    const SamplingRequest previous = m_core->activeRequest.read();
    if (previous == wanted && !intervalChanged) return;
    m_core->activeRequest.write(wanted);
    if (wanted.metrics.empty()) {
        tearDown(true);
        return;
    }
    if (isPaused()) return;
    if (!m_timer) {
        startTimer(true);
        return;
    }
    const bool changed = previous.metrics != wanted.metrics || previous.readsFans != wanted.readsFans;
    startTimer(changed && (wanted.readsFans || !previous.readsFans));
}

void PerformanceMonitor::cancelTimer()
{
    if (!m_timer) return;
    m_timer->cancel();
    m_timer.reset();
}

void PerformanceMonitor::startTimer(bool immediate)
{
    const int g = ++m_generation;
    cancelTimer();
    if (m_core->activeRequest.read().metrics.empty()) return;
    if (isPaused()) return;
    const Cadence cadence = samplingCadence(m_refreshInterval, m_lowPowerMode);
    m_core->temperatureMinInterval.write(cadence.temperatureInterval);
    m_timer = std::make_shared<Timer>(m_machine.scheduler, cadence, m_core, g);
    Timer::arm(m_timer, immediate ? Duration::zero() : cadence.interval);
}

void PerformanceMonitor::tearDown(bool resetData)
{
    ++m_generation;
    cancelTimer();
    if (resetData) {
        m_history = PerformanceHistory{};
        snapshot.set(PerformanceSnapshot::empty());
    }
    m_core->worker.async([weak = std::weak_ptr<Core>(m_core)] {
        if (auto core = weak.lock()) {
            std::lock_guard guard(core->samplerMutex);
            core->sampler.reset();
        }
    });
}

void PerformanceMonitor::sampleOnce(const std::shared_ptr<Core>& core, int generation)
{
    if (!core->alive) return;
    if (core->worker.isCurrent() && !core->priorityLowered) {
        ThreadPriority::lowerCurrentThread(ThreadPriority::Level::utility);
        core->priorityLowered = true;
    }
    const SamplingRequest request = core->activeRequest.read();
    if (request.metrics.empty()) return;
    PerformanceSnapshot sample;
    {
        std::lock_guard guard(core->samplerMutex);
        if (!core->sampler) {
            const Machine& machine = core->machine;
            core->sampler = std::make_unique<SystemMetricsSampler>(machine.statistics, machine.accelerators, machine.sensors,
                                                                   machine.scheduler);
        }
        const double interval = core->temperatureMinInterval.read();
        sample = core->sampler->sample(request.metrics, interval, request.readsFans);
    }
    MainQueue::async(
        [weak = std::weak_ptr<Core>(core), generation, sample = std::move(sample), readsFans = request.readsFans]() mutable {
            const auto c = weak.lock();
            if (!c || !c->owner) return;
            c->owner->accept(generation, std::move(sample), readsFans);
        });
}

void PerformanceMonitor::accept(int generation, PerformanceSnapshot sample, bool readsFans)
{
    if (generation != m_generation) return;
    const bool followUp = sample.cpuPending && readsFans;
    m_history.append(sample);
    snapshot.set(std::move(sample));
    if (!followUp) return;
    // A processor load for the open menu's dashboard soon, instead of one interval later.
    MainQueue::after(
        std::chrono::milliseconds(400),
        [weak = std::weak_ptr<Core>(m_core), generation] {
            const auto core = weak.lock();
            if (!core || !core->owner || core->owner->m_generation != generation) return;
            core->worker.async([weak, generation] {
                if (auto c = weak.lock()) sampleOnce(c, generation);
            });
        },
        m_machine.scheduler);
}

void PerformanceMonitor::handlePowerStateChange()
{
    const bool lowPower = m_machine.systemEvents.lowPowerMode();
    if (lowPower == m_lowPowerMode) return;
    m_lowPowerMode = lowPower;
    m_core->temperatureMinInterval.write(samplingCadence(m_refreshInterval, m_lowPowerMode).temperatureInterval);
    if (m_timer) startTimer(false);
}

void PerformanceMonitor::handle(SystemEvent event)
{
    if (event == SystemEvent::powerStateDidChange) {
        handlePowerStateChange();
        return;
    }
    switch (m_pause.apply(event)) {
    case SystemPauseState::Change::paused: tearDown(false); break;
    case SystemPauseState::Change::resumed:
        if (!m_core->activeRequest.read().metrics.empty()) startTimer(true);
        break;
    case SystemPauseState::Change::none: break;
    }
}
