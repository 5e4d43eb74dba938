#pragma once

#include "Base/JsonFwd.h"
#include "Shared/Config/PerformanceMenuBarStyle.h"
#include "Shared/Config/PerformanceMetric.h"
#include "Shared/Config/PerformanceRefreshInterval.h"

#include <vector>

// The performance section of the configuration: the menu-bar read-out and what it shows.
struct PerformanceConfig {
    bool enabled = true;
    bool cpu = true;
    bool gpu = false;
    bool memory = true;
    bool temperature = false;
    PerformanceMenuBarStyle menuBarStyle = PerformanceMenuBarStyle::text;
    // Processor and graphics drawn as one group in the chart styles.
    bool combineProcessors = true;
    PerformanceRefreshInterval refreshInterval = PerformanceRefreshInterval::fiveSeconds;

    // The fields that change how the read-out looks (everything but the refresh interval).
    struct VisualSignature {
        bool enabled = true;
        bool cpu = true;
        bool gpu = false;
        bool memory = true;
        bool temperature = false;
        PerformanceMenuBarStyle menuBarStyle = PerformanceMenuBarStyle::text;
        bool combineProcessors = true;

        bool operator==(const VisualSignature&) const = default;
    };

    bool operator==(const PerformanceConfig&) const = default;

    VisualSignature visualSignature() const;
    // The metrics switched on, in the order cpu, gpu, memory, temperature; `enabled` is not
    // looked at.
    std::vector<PerformanceMetric> metrics() const;

    Json toJson() const;
    static PerformanceConfig fromJson(const Json& value);
};
