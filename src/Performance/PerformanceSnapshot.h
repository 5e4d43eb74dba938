#pragma once

#include "Base/Scheduler.h"
#include "Performance/MemoryUsage.h"
#include "Shared/Config/PerformanceMetric.h"

#include <QString>

#include <optional>
#include <vector>

// One sample of the machine's load; every reading is optional.
struct PerformanceSnapshot {
    std::optional<double> cpu;  // percent over the time since the previous processor reading
    std::optional<double> gpu;  // highest accelerator utilisation, percent
    int gpuCount = 0;  // accelerators that reported a usable utilisation
    std::optional<MemoryUsage> memory;
    std::optional<double> temperature;  // hottest chip, °C
    std::optional<WallTime> sampledAt;  // absent only in the empty snapshot
    bool cpuPending = false;  // only the first processor counters were recorded
    std::optional<std::vector<std::optional<int>>> fanSpeeds;  // rpm per fan
    bool sampledForMenu = false;  // taken for the open status menu

    // The snapshot at start and after a data reset.
    static PerformanceSnapshot empty() { return {}; }

    // The text of one metric: "38%", "52°C"; compact: "—" when missing; long: "正在读取…" before the
    // first sample or while the first processor reading is pending, otherwise "暂不可用".
    QString text(PerformanceMetric metric, bool compact) const;

    bool operator==(const PerformanceSnapshot&) const = default;
};

// The last accepted samples, oldest first.
struct PerformanceHistory {
    static constexpr std::size_t capacity = 10;
    std::vector<PerformanceSnapshot> samples;

    // Appends, first removing the oldest sample when the history is full.
    void append(PerformanceSnapshot sample);
    // One entry per sample, oldest first: cpu, gpu or temperature, or the memory share.
    std::vector<std::optional<double>> values(PerformanceMetric metric) const;

    bool operator==(const PerformanceHistory&) const = default;
};
