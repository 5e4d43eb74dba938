#pragma once

#include "Platform/HostStatistics.h"

#include <mutex>

// A scripted machine: its tick counters move by a step at every reading (or as the script sets
// them), its memory is what the script says, and each reading fails on demand. By default 16 GB
// are installed, 8 GB in use and the processor is 35 % busy.
class SimHostStatistics final : public HostStatistics {
public:
    SimHostStatistics();

    std::optional<CPULoad> cpuLoad() override;
    std::optional<VMStatistics> vmStatistics() override;
    double pageSize() override;
    double physicalMemory() override;

    // The counters the next reading returns, and how far each reading moves them afterwards.
    void setCPULoad(CPULoad counters);
    void setStep(CPULoad step);
    void setVMStatistics(VMStatistics statistics);
    // `used` bytes in use (as active pages) of `total` installed.
    void setMemory(double used, double total);
    void setPageSize(double bytes);
    void setCPUFails(bool fails);
    void setVMFails(bool fails);
    int cpuReads() const;

private:
    mutable std::mutex m_mutex;
    CPULoad m_counters;
    CPULoad m_step;
    VMStatistics m_vm;
    double m_pageSize = 4096;
    double m_total = 0;
    bool m_cpuFails = false;
    bool m_vmFails = false;
    int m_cpuReads = 0;
};
