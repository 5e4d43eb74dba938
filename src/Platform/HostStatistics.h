#pragma once

#include <cstdint>
#include <optional>

// The kernel's statistics of the whole machine: the processor's cumulative tick counters and the
// virtual-memory page counts. Every call may fail (nothing is returned then). Called from one
// worker thread at a time.
class HostStatistics {
public:
    // Cumulative processor ticks since boot, summed over every processor.
    struct CPULoad {
        std::uint64_t user = 0;
        std::uint64_t system = 0;
        std::uint64_t idle = 0;
        std::uint64_t nice = 0;
        bool operator==(const CPULoad&) const = default;
    };

    // Page counts of the virtual-memory record.
    struct VMStatistics {
        std::uint64_t active = 0;
        std::uint64_t inactive = 0;
        std::uint64_t speculative = 0;
        std::uint64_t wire = 0;
        std::uint64_t compressor = 0;
        std::uint64_t purgeable = 0;
        std::uint64_t external = 0;
        bool operator==(const VMStatistics&) const = default;
    };

    virtual ~HostStatistics() = default;

    virtual std::optional<CPULoad> cpuLoad() = 0;
    virtual std::optional<VMStatistics> vmStatistics() = 0;
    // Bytes per page of the virtual-memory record.
    virtual double pageSize() = 0;
    // Installed memory in bytes; 0 when it cannot be read.
    virtual double physicalMemory() = 0;
};
