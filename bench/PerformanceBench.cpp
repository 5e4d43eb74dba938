// One sampling round of the performance monitor on this machine's /proc, with graphics load and
// temperatures from fixture trees (a DRM card; a hardware-monitor tree of 8 processor
// temperatures, 1 graphics temperature and 3 fans) made once outside the timing. Beside it, in
// the same run: the same two /proc files read and parsed the naive way (a fresh std::ifstream,
// std::getline and std::istringstream per round) and one run of `top -b -n 1`, each printed with
// its ratio to ours. Heap allocations per round are counted by the operator new of this program.
#include "Performance/SystemMetricsSampler.h"
#include "Platform/Linux/DrmGraphicsAccelerators.h"
#include "Platform/Linux/HwmonSensorBus.h"
#include "Platform/Linux/ProcHostStatistics.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <string>

namespace {

std::atomic<std::uint64_t> allocationCount{0};

}  // namespace

void* operator new(std::size_t size)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

void writeBenchFile(const QString& root, const QString& relative, const QByteArray& content)
{
    const QString path = QDir(root).filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) std::abort();
    file.write(content);
}

// The fixture trees, made once.
const QString& fixtureRoot()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        const QString root = dir.path();
        writeBenchFile(root, "sys/class/drm/card0/device/gpu_busy_percent", "37\n");
        writeBenchFile(root, "sys/class/hwmon/hwmon0/name", "coretemp\n");
        for (int i = 1; i <= 8; ++i)
            writeBenchFile(root, QStringLiteral("sys/class/hwmon/hwmon0/temp%1_input").arg(i),
                           QByteArray::number(40000 + i * 1500) + "\n");
        writeBenchFile(root, "sys/class/hwmon/hwmon1/name", "amdgpu\n");
        writeBenchFile(root, "sys/class/hwmon/hwmon1/temp1_input", "55000\n");
        writeBenchFile(root, "sys/class/hwmon/hwmon2/name", "nct6775\n");
        for (int i = 1; i <= 3; ++i)
            writeBenchFile(root, QStringLiteral("sys/class/hwmon/hwmon2/fan%1_input").arg(i),
                           QByteArray::number(700 + i * 100) + "\n");
        return true;
    }();
    (void)made;
    static const QString path = dir.path();
    return path;
}

std::map<std::string, double>& results()
{
    static std::map<std::string, double> r;
    return r;
}

void runRounds(benchmark::State& state, const std::vector<PerformanceMetric>& metrics, bool readsFans)
{
    ProcHostStatistics proc;
    DrmGraphicsAccelerators drm(fixtureRoot());
    HwmonSensorBus hwmon(fixtureRoot());
    SystemMetricsSampler sampler(proc, drm, hwmon, Scheduler::system());
    // Warm: the first round records the counters, finds the card and opens the sensors.
    sampler.sample(metrics, 10, readsFans);
    sampler.sample(metrics, 10, readsFans);
    const std::uint64_t before = allocationCount.load();
    for (auto _ : state) {
        PerformanceSnapshot snapshot = sampler.sample(metrics, 10, readsFans);
        benchmark::DoNotOptimize(snapshot);
    }
    state.counters["allocs/round"] = benchmark::Counter(double(allocationCount.load() - before)
                                                        / double(std::max<benchmark::IterationCount>(state.iterations(), 1)));
}

void BM_MenuBarRound(benchmark::State& state) { runRounds(state, {PerformanceMetric::cpu, PerformanceMetric::memory}, false); }

void BM_OpenMenuRound(benchmark::State& state)
{
    runRounds(state, {PerformanceMetric::cpu, PerformanceMetric::gpu, PerformanceMetric::memory, PerformanceMetric::temperature},
              true);
}

// Our reading of the two /proc files alone.
void BM_ProcReadings(benchmark::State& state)
{
    ProcHostStatistics proc;
    const std::uint64_t before = allocationCount.load();
    for (auto _ : state) {
        auto cpu = proc.cpuLoad();
        auto vm = proc.vmStatistics();
        benchmark::DoNotOptimize(cpu);
        benchmark::DoNotOptimize(vm);
    }
    state.counters["allocs/round"] = benchmark::Counter(double(allocationCount.load() - before)
                                                        / double(std::max<benchmark::IterationCount>(state.iterations(), 1)));
}

// The same two files, the naive way.
void BM_NaiveProcParse(benchmark::State& state)
{
    for (auto _ : state) {
        std::ifstream stat("/proc/stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream fields(line);
        std::string label;
        unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
        fields >> label >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
        std::ifstream meminfo("/proc/meminfo");
        unsigned long long total = 0, available = 0;
        while (std::getline(meminfo, line)) {
            std::istringstream entry(line);
            std::string key;
            unsigned long long value = 0;
            entry >> key >> value;
            if (key == "MemTotal:")
                total = value;
            else if (key == "MemAvailable:")
                available = value;
        }
        benchmark::DoNotOptimize(user + nice + system + idle + iowait + irq + softirq + steal + total + available);
    }
}

void BM_TopBatchOnce(benchmark::State& state)
{
    for (auto _ : state) {
        FILE* top = ::popen("top -b -n 1 >/dev/null 2>&1", "r");
        if (!top) {
            state.SkipWithError("top could not be started");
            return;
        }
        if (::pclose(top) != 0) {
            state.SkipWithError("top failed (procps is installed by scripts/setup)");
            return;
        }
    }
}

// Keeps each run's time per round, to print the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred) results()[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
};

}  // namespace

BENCHMARK(BM_MenuBarRound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenMenuRound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcReadings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NaiveProcParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TopBatchOnce)->Unit(benchmark::kMillisecond)->Iterations(4);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto& r = results();
    auto ratio = [&](const char* slow, const char* fast, const char* unitSlow, double toMicro) {
        const auto s = r.find(slow);
        const auto f = r.find(fast);
        if (s == r.end() || f == r.end() || f->second <= 0) return;
        std::printf("%s / %s: %.1f × (%.1f %s against %.1f µs)\n", slow, fast, s->second * toMicro / f->second, s->second,
                    unitSlow, f->second);
    };
    ratio("BM_NaiveProcParse", "BM_ProcReadings", "µs", 1);
    ratio("BM_TopBatchOnce/iterations:4", "BM_MenuBarRound", "ms", 1000);
    ratio("BM_TopBatchOnce/iterations:4", "BM_OpenMenuRound", "ms", 1000);
    return 0;
}
