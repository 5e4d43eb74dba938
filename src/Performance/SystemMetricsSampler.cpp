#include "Performance/SystemMetricsSampler.h"

#include "Platform/HostStatistics.h"
#include "Platform/GraphicsAccelerators.h"
#include "Platform/SensorBus.h"
#include "Platform/CurrentScheduler.h"

#include <algorithm>
#include <cmath>
#include <string_view>

SystemMetricsSampler::SystemMetricsSampler()
    : SystemMetricsSampler(HostStatistics::current(), GraphicsAccelerators::current(), SensorBus::current(), currentScheduler())
{
}

SystemMetricsSampler::SystemMetricsSampler(HostStatistics& statistics, GraphicsAccelerators& accelerators, SensorBus& sensors,
                                           const Clock& clock)
    : pageSize(statistics.pageSize()), totalMemory(statistics.physicalMemory()), m_statistics(statistics),
      m_accelerators(accelerators), m_sensors(sensors), m_clock(clock)
{
}

SystemMetricsSampler::~SystemMetricsSampler()
{
    for (GraphicsAccelerators::Handle handle : gpuServices) m_accelerators.release(handle);
}

PerformanceSnapshot SystemMetricsSampler::sample(const std::vector<PerformanceMetric>& metrics, double temperatureMinInterval,
                                                 bool readsFans)
{
    auto requested = [&](PerformanceMetric metric) { return std::find(metrics.begin(), metrics.end(), metric) != metrics.end(); };
    PerformanceSnapshot snapshot = PerformanceSnapshot::empty();

    // Processor.
    if (requested(PerformanceMetric::cpu)) {
        const std::optional<CPUCounters> current = readCPU();
        if (!current) {
            previousCPU.reset();
        } else {
            if (!previousCPU) {
                snapshot.cpuPending = true;
            } else {
                const std::uint64_t user = std::uint32_t(current->user - previousCPU->user);
                const std::uint64_t system = std::uint32_t(current->system - previousCPU->system);
                const std::uint64_t idle = std::uint32_t(current->idle - previousCPU->idle);
                const std::uint64_t nice = std::uint32_t(current->nice - previousCPU->nice);
                const std::uint64_t busy = user + system + nice;
                const std::uint64_t total = busy + idle;
                if (total > 0) snapshot.cpu = double(busy) / double(total) * 100;
            }
            previousCPU = current;
        }
    } else {
        previousCPU.reset();
    }

    // Memory.
    if (requested(PerformanceMetric::memory)) snapshot.memory = readMemory();

    // Graphics.
    if (requested(PerformanceMetric::gpu)) {
        const std::vector<double>& values = readGPU();
        if (!values.empty()) snapshot.gpu = *std::max_element(values.begin(), values.end());
        snapshot.gpuCount = static_cast<int>(values.size());
    } else if (gpuServicesLoaded) {
        clearGPUServices();
    }

    // Temperature and fans.
    const bool temperature = requested(PerformanceMetric::temperature);
    if (temperature || readsFans) {
        if (!temperatureReader) temperatureReader = std::make_unique<ChipTemperatureReader>(m_sensors, m_clock);
        if (temperature) snapshot.temperature = temperatureReader->read(temperatureMinInterval);
        if (readsFans) snapshot.fanSpeeds = temperatureReader->readFanSpeeds();
    } else {
        temperatureReader.reset();
    }

    snapshot.sampledAt = m_clock.wallNow();
    snapshot.sampledForMenu = readsFans;
    return snapshot;
}

std::optional<CPUCounters> SystemMetricsSampler::readCPU()
{
    const auto load = m_statistics.cpuLoad();
    if (!load) return std::nullopt;
    return CPUCounters{std::uint32_t(load->user), std::uint32_t(load->system), std::uint32_t(load->idle),
                       std::uint32_t(load->nice)};
}

std::optional<MemoryUsage> SystemMetricsSampler::readMemory()
{
    // A kernel that reports its own categories is read by them alone.
    if (const auto categories = m_statistics.memoryCategories()) {
        if (!std::isfinite(categories->total) || categories->total <= 0) return std::nullopt;
        MemoryUsage usage;
        usage.total = categories->total;
        usage.used = std::clamp(categories->used, 0.0, usage.total);
        usage.categories = MemoryUsage::Categories{categories->cached, categories->buffers, categories->swapUsed,
                                                   categories->swapTotal};
        return usage;
    }
    const auto vm = m_statistics.vmStatistics();
    if (!vm) return std::nullopt;
    if (!std::isfinite(totalMemory) || totalMemory <= 0 || !std::isfinite(pageSize) || pageSize <= 0) return std::nullopt;
    const double pages = double(vm->active) + double(vm->inactive) + double(vm->speculative) + double(vm->wire)
                         + double(vm->compressor) - (double(vm->purgeable) + double(vm->external));
    MemoryUsage usage;
    usage.used = std::min(std::max(pages * pageSize, 0.0), totalMemory);
    usage.total = totalMemory;
    return usage;
}

const std::vector<double>& SystemMetricsSampler::readGPU()
{
    m_gpuValues.clear();
    const double now = uptime();
    if (!gpuServicesLoaded || (gpuServices.empty() && now >= gpuRetryAfter)) reloadGPUServices();
    if (gpuServices.empty()) return m_gpuValues;
    if (readCachedGPUValues()) {
        reloadGPUServices();
        readCachedGPUValues();
    }
    return m_gpuValues;
}

void SystemMetricsSampler::reloadGPUServices()
{
    for (GraphicsAccelerators::Handle handle : gpuServices) m_accelerators.release(handle);
    gpuServices.clear();
    gpuServicesLoaded = true;
    auto found = m_accelerators.search();
    if (!found) {
        gpuRetryAfter = uptime() + 60;
        return;
    }
    gpuServices = std::move(*found);
    if (gpuServices.empty()) gpuRetryAfter = uptime() + 60;
}

bool SystemMetricsSampler::readCachedGPUValues()
{
    m_gpuValues.clear();
    bool stale = false;
    for (GraphicsAccelerators::Handle handle : gpuServices) {
        if (!m_accelerators.inRegistry(handle)) {
            stale = true;
            continue;
        }
        if (!m_accelerators.statistics(handle, m_gpuStatistics)) continue;
        if (const auto usage = gpuUsage(m_gpuStatistics)) m_gpuValues.push_back(*usage);
    }
    return stale;
}

std::optional<double> SystemMetricsSampler::gpuUsage(const GraphicsAccelerators::Statistics& statistics)
{
    if (statistics.empty()) return std::nullopt;
    auto usable = [&](std::string_view key) -> std::optional<double> {
        for (const auto& entry : statistics) {
            if (entry.key != key) continue;
            if (entry.number && std::isfinite(*entry.number) && *entry.number >= 0 && *entry.number <= 100) return entry.number;
            return std::nullopt;
        }
        return std::nullopt;
    };
    if (const auto device = usable("Device Utilization %")) return device;
    return usable("GPU Activity(%)");
}

void SystemMetricsSampler::clearGPUServices()
{
    for (GraphicsAccelerators::Handle handle : gpuServices) m_accelerators.release(handle);
    gpuServices.clear();
    gpuServicesLoaded = false;
    gpuRetryAfter = 0;
}
