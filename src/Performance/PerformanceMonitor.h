#pragma once

#include "Base/Locked.h"
#include "Base/ObserverList.h"
#include "Base/Published.h"
#include "Base/Scheduler.h"
#include "Platform/SystemEvents.h"
#include "Performance/PerformanceSnapshot.h"
#include "Shared/Config/PerformanceConfig.h"
#include "Shared/Config/PerformanceMetric.h"
#include "Shared/Config/PerformanceRefreshInterval.h"

#include <memory>
#include <vector>

class GraphicsAccelerators;
class HostStatistics;
class SensorBus;
class SystemMetricsSampler;

// What the worker samples.
struct SamplingRequest {
    std::vector<PerformanceMetric> metrics;
    bool readsFans = false;
    bool operator==(const SamplingRequest&) const = default;
};

// The one owner of performance sampling. It samples what is on show (the menu-bar metrics, or
// every metric and the fans while the status menu is open) on its worker queue
// "com.tovrane.performance" at the user's refresh interval, stretched in Low Power Mode, pauses
// while the machine or the displays sleep, the screen is locked or the session is switched out,
// drops results of an outdated schedule, and publishes each accepted sample with a history of the
// last ten. Every member is used on the main thread.
class PerformanceMonitor {
public:
    struct Cadence {
        Duration interval;
        Duration leeway;
        double temperatureInterval = 0;  // seconds
        bool operator==(const Cadence&) const = default;
    };
    static Cadence samplingCadence(PerformanceRefreshInterval interval, bool lowPowerMode);

    // The monitor of the current host, made on first use with the empty snapshot.
    static std::shared_ptr<PerformanceMonitor> shared();

    // What the monitor reads: the power, sleep, display and session events, the clock, and (on the
    // worker) the machine's statistics, graphics accelerators and sensors.
    struct Machine {
        SystemEvents& systemEvents;
        Scheduler& scheduler;
        HostStatistics& statistics;
        GraphicsAccelerators& accelerators;
        SensorBus& sensors;
        // The installed host's.
        static Machine current();
    };
    explicit PerformanceMonitor(Machine machine, PerformanceSnapshot snapshot = PerformanceSnapshot::empty());
    ~PerformanceMonitor();
    PerformanceMonitor(const PerformanceMonitor&) = delete;
    PerformanceMonitor& operator=(const PerformanceMonitor&) = delete;

    void apply(const PerformanceConfig& config);
    void setMenuVisible(bool visible);
    void stop();

    // The latest accepted sample; subscribers hear of a new one before it is stored.
    Published<PerformanceSnapshot> snapshot;
    const PerformanceHistory& history() const { return m_history; }

    // State, for the settings page and tests.
    SamplingRequest activeRequest() const;
    double temperatureMinInterval() const;
    int generation() const { return m_generation; }
    bool isPaused() const { return m_pause.isPaused(); }
    bool hasTimer() const { return m_timer != nullptr; }
    bool lowPowerMode() const { return m_lowPowerMode; }
    bool menuVisible() const { return m_menuVisible; }
    // Waits until the worker has finished what is queued on it (tests, shutdown).
    void waitForWorker() const;

private:
    struct Core;
    struct Timer;

    void refreshSampling(bool intervalChanged);
    void startTimer(bool immediate);
    void cancelTimer();
    void tearDown(bool resetData);
    void accept(int generation, PerformanceSnapshot sample, bool readsFans);
    void handlePowerStateChange();
    void handle(SystemEvent event);
    static void sampleOnce(const std::shared_ptr<Core>& core, int generation);

    Machine m_machine;
    std::shared_ptr<Core> m_core;
    std::shared_ptr<Timer> m_timer;
    PerformanceHistory m_history;
    std::vector<PerformanceMetric> m_barMetrics;
    bool m_enabled = false;
    bool m_menuVisible = false;
    PerformanceRefreshInterval m_refreshInterval = PerformanceRefreshInterval::fiveSeconds;
    int m_generation = 0;
    SystemPauseState m_pause;
    bool m_lowPowerMode = false;
    Subscription m_systemEvents;
};
