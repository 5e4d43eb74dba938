#pragma once

#include <cstdint>
#include <optional>

// The kernel's statistics of the whole machine: the processor's cumulative tick counters and the
// virtual-memory page counts. Every call may fail (nothing is returned then). Called from one
// worker thread at a time.
class HostStatistics {
public:
    // The installed host's, as Host::current().hostStatistics() is, for code that uses this facility only.
    static HostStatistics& current();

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

    // The kernel's own memory categories, in bytes, where it reports them (Linux's /proc/meminfo).
    struct MemoryCategories {
        double total = 0;  // MemTotal
        double used = 0;  // MemTotal − MemAvailable: what cannot be given back at once
        double cached = 0;  // Cached: the page cache
        double buffers = 0;  // Buffers
        double swapTotal = 0;  // SwapTotal
        double swapUsed = 0;  // SwapTotal − SwapFree
        bool operator==(const MemoryCategories&) const = default;
    };

    virtual ~HostStatistics() = default;

    virtual std::optional<CPULoad> cpuLoad() = 0;
    virtual std::optional<VMStatistics> vmStatistics() = 0;
    // Bytes per page of the virtual-memory record.
    virtual double pageSize() = 0;
    // Installed memory in bytes; 0 when it cannot be read.
    virtual double physicalMemory() = 0;
    // The memory categories of a kernel that reports them; none elsewhere (the virtual-memory
    // record is the reading then) or when they cannot be read.
    virtual std::optional<MemoryCategories> memoryCategories() { return std::nullopt; }
};
