#pragma once

#include "Platform/HostStatistics.h"

#include <QString>

#include <mutex>

// Processor ticks and memory in use from the kernel's /proc files under a root folder ("/" on the
// machine, a fixture tree in tests). Each file is opened once and read again from its start for
// every reading, into a fixed buffer, parsed without allocating; a missing or malformed field
// makes the reading fail.
//
// Processor: the first line of proc/stat, with user = user, nice = nice, system = system + irq +
// softirq + steal and idle = idle + iowait (guest time is already inside user).
// Memory: installed = MemTotal; in use = MemTotal − MemAvailable (on kernels without MemAvailable,
// MemFree + Buffers + Cached + SReclaimable − Shmem counts as available), given as active pages and
// every other count 0, so that reclaimable file cache is not counted as used. The categories are
// that in use, Cached, Buffers and SwapTotal − SwapFree, each as the file gives it.
class ProcHostStatistics final : public HostStatistics {
public:
    explicit ProcHostStatistics(QString root = QStringLiteral("/"));
    ~ProcHostStatistics() override;
    ProcHostStatistics(const ProcHostStatistics&) = delete;
    ProcHostStatistics& operator=(const ProcHostStatistics&) = delete;

    std::optional<CPULoad> cpuLoad() override;
    std::optional<VMStatistics> vmStatistics() override;
    double pageSize() override;
    double physicalMemory() override;
    std::optional<MemoryCategories> memoryCategories() override;

    // The parsers, on the text of the files.
    static std::optional<CPULoad> parseStat(const char* text, std::size_t length);
    struct MemInfo {
        std::uint64_t totalBytes = 0;
        std::uint64_t availableBytes = 0;
        std::uint64_t cachedBytes = 0;  // 0 when the file has no such line
        std::uint64_t buffersBytes = 0;
        std::uint64_t swapTotalBytes = 0;
        std::uint64_t swapFreeBytes = 0;
    };
    static std::optional<MemInfo> parseMemInfo(const char* text, std::size_t length);

private:
    // Reads the file from its start into m_buffer; the length read, or -1.
    long readWhole(int& fd, const QString& path);
    std::optional<MemInfo> memInfo();

    QString m_statPath;
    QString m_memInfoPath;
    std::mutex m_mutex;
    int m_statFd = -1;
    int m_memInfoFd = -1;
    double m_pageSize;
    char m_buffer[16384];
};
