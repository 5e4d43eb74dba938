#include "Platform/Linux/ProcHostStatistics.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// A decimal number at `at` (spaces before it skipped), or nothing when there are no digits or it
// overflows; `at` moves past it.
std::optional<std::uint64_t> procNumber(const char*& at, const char* end)
{
    while (at < end && isSpace(*at)) ++at;
    if (at == end || *at < '0' || *at > '9') return std::nullopt;
    std::uint64_t value = 0;
    while (at < end && *at >= '0' && *at <= '9') {
        const auto digit = static_cast<std::uint64_t>(*at - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
        ++at;
    }
    if (at < end && !isSpace(*at) && *at != '\n') return std::nullopt;
    return value;
}

bool addChecked(std::uint64_t& sum, std::uint64_t value)
{
    if (sum > std::numeric_limits<std::uint64_t>::max() - value) return false;
    sum += value;
    return true;
}

}  // namespace

ProcHostStatistics::ProcHostStatistics(QString root)
    : m_statPath(QDir(root).filePath(QStringLiteral("proc/stat"))),
      m_memInfoPath(QDir(root).filePath(QStringLiteral("proc/meminfo"))), m_pageSize(static_cast<double>(sysconf(_SC_PAGESIZE)))
{
}

ProcHostStatistics::~ProcHostStatistics()
{
    if (m_statFd >= 0) ::close(m_statFd);
    if (m_memInfoFd >= 0) ::close(m_memInfoFd);
}

long ProcHostStatistics::readWhole(int& fd, const QString& path)
{
    if (fd < 0) fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::size_t filled = 0;
    // /proc files come in pieces; a file larger than the buffer keeps its beginning.
    while (filled < sizeof m_buffer) {
        const ssize_t n = ::pread(fd, m_buffer + filled, sizeof m_buffer - filled, static_cast<off_t>(filled));
        if (n < 0) return -1;
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    return static_cast<long>(filled);
}

std::optional<HostStatistics::CPULoad> ProcHostStatistics::parseStat(const char* text, std::size_t length)
{
    const char* end = text + length;
    if (length < 4 || std::memcmp(text, "cpu", 3) != 0 || !isSpace(text[3])) return std::nullopt;
    const char* lineEnd = static_cast<const char*>(std::memchr(text, '\n', length));
    if (lineEnd) end = lineEnd;
    const char* at = text + 3;
    // user nice system idle iowait irq softirq steal (guest and guest_nice are inside user and nice)
    std::uint64_t f[8];
    for (auto& field : f) {
        const auto value = procNumber(at, end);
        if (!value) return std::nullopt;
        field = *value;
    }
    CPULoad load;
    load.user = f[0];
    load.nice = f[1];
    load.system = f[2];
    if (!addChecked(load.system, f[5]) || !addChecked(load.system, f[6]) || !addChecked(load.system, f[7])) return std::nullopt;
    load.idle = f[3];
    if (!addChecked(load.idle, f[4])) return std::nullopt;
    return load;
}

std::optional<ProcHostStatistics::MemInfo> ProcHostStatistics::parseMemInfo(const char* text, std::size_t length)
{
    struct Field {
        const char* name;
        std::size_t nameLength;
        std::optional<std::uint64_t> kB;
    };
    enum { total, available, free_, buffers, cached, reclaimable, shmem, swapTotal, swapFree, count };
    Field fields[count] = {{"MemTotal:", 9, {}}, {"MemAvailable:", 13, {}}, {"MemFree:", 8, {}},
                           {"Buffers:", 8, {}},  {"Cached:", 7, {}},        {"SReclaimable:", 13, {}},
                           {"Shmem:", 6, {}},    {"SwapTotal:", 10, {}},    {"SwapFree:", 9, {}}};
    const char* at = text;
    const char* end = text + length;
    while (at < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        if (!lineEnd) lineEnd = end;
        for (Field& field : fields) {
            if (static_cast<std::size_t>(lineEnd - at) > field.nameLength && std::memcmp(at, field.name, field.nameLength) == 0) {
                const char* number = at + field.nameLength;
                const auto value = procNumber(number, lineEnd);
                // A field that is there but does not parse fails the reading; kB is the only unit.
                if (!value) return std::nullopt;
                while (number < lineEnd && isSpace(*number)) ++number;
                const std::size_t rest = static_cast<std::size_t>(lineEnd - number);
                if (rest != 0 && !(rest == 2 && std::memcmp(number, "kB", 2) == 0)) return std::nullopt;
                field.kB = value;
                break;
            }
        }
        at = lineEnd + 1;
    }
    constexpr std::uint64_t maxKB = std::numeric_limits<std::uint64_t>::max() / 1024;
    if (!fields[total].kB || *fields[total].kB == 0 || *fields[total].kB > maxKB) return std::nullopt;
    std::uint64_t availableKB = 0;
    if (fields[available].kB) {
        availableKB = *fields[available].kB;
    } else {
        for (int i : {free_, buffers, cached, reclaimable, shmem})
            if (!fields[i].kB) return std::nullopt;
        std::uint64_t sum = 0;
        for (int i : {free_, buffers, cached, reclaimable})
            if (!addChecked(sum, *fields[i].kB)) return std::nullopt;
        availableKB = sum > *fields[shmem].kB ? sum - *fields[shmem].kB : 0;
    }
    MemInfo info;
    info.totalBytes = *fields[total].kB * 1024;
    info.availableBytes = std::min(availableKB, *fields[total].kB) * 1024;
    // The other categories within what the file can hold in bytes; a swap with more free than in
    // total has none in use.
    const auto bytes = [&](int i) { return std::min(fields[i].kB.value_or(0), maxKB) * 1024; };
    info.cachedBytes = bytes(cached);
    info.buffersBytes = bytes(buffers);
    info.swapTotalBytes = bytes(swapTotal);
    info.swapFreeBytes = std::min(bytes(swapFree), info.swapTotalBytes);
    return info;
}

std::optional<HostStatistics::CPULoad> ProcHostStatistics::cpuLoad()
{
    std::lock_guard guard(m_mutex);
    const long length = readWhole(m_statFd, m_statPath);
    if (length <= 0) return std::nullopt;
    return parseStat(m_buffer, static_cast<std::size_t>(length));
}

std::optional<ProcHostStatistics::MemInfo> ProcHostStatistics::memInfo()
{
    const long length = readWhole(m_memInfoFd, m_memInfoPath);
    if (length <= 0) return std::nullopt;
    return parseMemInfo(m_buffer, static_cast<std::size_t>(length));
}

std::optional<HostStatistics::VMStatistics> ProcHostStatistics::vmStatistics()
{
    std::lock_guard guard(m_mutex);
    const auto info = memInfo();
    if (!info || m_pageSize <= 0) return std::nullopt;
    VMStatistics vm;
    vm.active = static_cast<std::uint64_t>((info->totalBytes - info->availableBytes) / static_cast<std::uint64_t>(m_pageSize));
    return vm;
}

double ProcHostStatistics::pageSize() { return m_pageSize; }

std::optional<HostStatistics::MemoryCategories> ProcHostStatistics::memoryCategories()
{
    std::lock_guard guard(m_mutex);
    const auto info = memInfo();
    if (!info) return std::nullopt;
    MemoryCategories c;
    c.total = double(info->totalBytes);
    c.used = double(info->totalBytes - info->availableBytes);
    c.cached = double(info->cachedBytes);
    c.buffers = double(info->buffersBytes);
    c.swapTotal = double(info->swapTotalBytes);
    c.swapUsed = double(info->swapTotalBytes - info->swapFreeBytes);
    return c;
}

double ProcHostStatistics::physicalMemory()
{
    std::lock_guard guard(m_mutex);
    const auto info = memInfo();
    return info ? static_cast<double>(info->totalBytes) : 0.0;
}
