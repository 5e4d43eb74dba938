#include "Platform/Sim/SimHostStatistics.h"

SimHostStatistics::SimHostStatistics()
{
    m_counters = {1'000'000, 400'000, 3'000'000, 10'000};
    m_step = {25, 10, 65, 0};
    setMemory(8.0 * 1024 * 1024 * 1024, 16.0 * 1024 * 1024 * 1024);
}

std::optional<HostStatistics::CPULoad> SimHostStatistics::cpuLoad()
{
    std::lock_guard guard(m_mutex);
    ++m_cpuReads;
    if (m_cpuFails) return std::nullopt;
    const CPULoad now = m_counters;
    m_counters.user += m_step.user;
    m_counters.system += m_step.system;
    m_counters.idle += m_step.idle;
    m_counters.nice += m_step.nice;
    return now;
}

std::optional<HostStatistics::VMStatistics> SimHostStatistics::vmStatistics()
{
    std::lock_guard guard(m_mutex);
    if (m_vmFails) return std::nullopt;
    return m_vm;
}

double SimHostStatistics::pageSize()
{
    std::lock_guard guard(m_mutex);
    return m_pageSize;
}

double SimHostStatistics::physicalMemory()
{
    std::lock_guard guard(m_mutex);
    return m_total;
}

void SimHostStatistics::setCPULoad(CPULoad counters)
{
    std::lock_guard guard(m_mutex);
    m_counters = counters;
}

void SimHostStatistics::setStep(CPULoad step)
{
    std::lock_guard guard(m_mutex);
    m_step = step;
}

void SimHostStatistics::setVMStatistics(VMStatistics statistics)
{
    std::lock_guard guard(m_mutex);
    m_vm = statistics;
}

void SimHostStatistics::setMemory(double used, double total)
{
    std::lock_guard guard(m_mutex);
    m_total = total;
    m_vm = {};
    m_vm.active = static_cast<std::uint64_t>(used / m_pageSize);
}

void SimHostStatistics::setPageSize(double bytes)
{
    std::lock_guard guard(m_mutex);
    m_pageSize = bytes;
}

void SimHostStatistics::setCPUFails(bool fails)
{
    std::lock_guard guard(m_mutex);
    m_cpuFails = fails;
}

void SimHostStatistics::setVMFails(bool fails)
{
    std::lock_guard guard(m_mutex);
    m_vmFails = fails;
}

int SimHostStatistics::cpuReads() const
{
    std::lock_guard guard(m_mutex);
    return m_cpuReads;
}
