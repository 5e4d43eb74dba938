#pragma once

#include "Base/Scheduler.h"
#include "Performance/ChipTemperatureReader.h"
#include "Performance/PerformanceSnapshot.h"
#include "Platform/GraphicsAccelerators.h"
#include "Platform/HostStatistics.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class SensorBus;

// The processor's cumulative tick counters as 32-bit counts (the kernel's 64-bit counts are
// truncated, so differences taken with wrapping stay exact).
struct CPUCounters {
    std::uint32_t user = 0;
    std::uint32_t system = 0;
    std::uint32_t idle = 0;
    std::uint32_t nice = 0;
    bool operator==(const CPUCounters&) const = default;
};

// Takes one sample of the machine: processor load, memory, graphics load, temperature and fans.
// Owned by the performance monitor and used only on its worker.
class SystemMetricsSampler {
public:
    // On the host's facilities and clock.
    SystemMetricsSampler();
    SystemMetricsSampler(HostStatistics& statistics, GraphicsAccelerators& accelerators, SensorBus& sensors, const Clock& clock);
    ~SystemMetricsSampler();
    SystemMetricsSampler(const SystemMetricsSampler&) = delete;
    SystemMetricsSampler& operator=(const SystemMetricsSampler&) = delete;

    PerformanceSnapshot sample(const std::vector<PerformanceMetric>& metrics, double temperatureMinInterval, bool readsFans);

    std::optional<CPUCounters> readCPU();
    std::optional<MemoryUsage> readMemory();
    // The utilisation of every accelerator that reported one, in service order (valid until the
    // next call).
    const std::vector<double>& readGPU();
    void reloadGPUServices();
    // Reads the held services into the values readGPU() returns; true when one has gone stale.
    bool readCachedGPUValues();
    static std::optional<double> gpuUsage(const GraphicsAccelerators::Statistics& statistics);
    void clearGPUServices();

    // State.
    double pageSize = 0;
    double totalMemory = 0;
    std::optional<CPUCounters> previousCPU;
    std::unique_ptr<ChipTemperatureReader> temperatureReader;
    std::vector<GraphicsAccelerators::Handle> gpuServices;
    bool gpuServicesLoaded = false;
    double gpuRetryAfter = 0;

private:
    double uptime() const { return toSeconds(m_clock.uptime()); }

    HostStatistics& m_statistics;
    GraphicsAccelerators& m_accelerators;
    SensorBus& m_sensors;
    const Clock& m_clock;
    std::vector<double> m_gpuValues;
    GraphicsAccelerators::Statistics m_gpuStatistics;
};
