// The Linux facilities over fixture trees, read through the sampler and the temperature reader.
#include "Performance/ChipTemperatureReader.h"
#include "Performance/SystemMetricsSampler.h"
#include "Platform/Linux/DrmGraphicsAccelerators.h"
#include "Platform/Linux/HwmonSensorBus.h"
#include "Platform/Linux/ProcHostStatistics.h"
#include "Platform/Sim/SimGraphicsAccelerators.h"
#include "Platform/Sim/SimSensorBus.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>

namespace {

using Metrics = std::vector<PerformanceMetric>;

void writeFixture(const QString& root, const QString& relative, const QByteArray& content)
{
    const QString path = QDir(root).filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

class LinuxReadingsTest : public ::testing::Test {
protected:
    TempFolder root;
    FakeScheduler clock;
    SimGraphicsAccelerators noGraphics;
    SimSensorBus noSensors;
};

TEST_F(LinuxReadingsTest, ProcessorLoadFromTwoStatSnapshotsIsWhatTopShows)
{
    // Between the two snapshots: user +300, nice 0, system +100, idle +500, iowait +80, irq +10,
    // softirq +10, steal 0. top shows us 30.0, sy 10.0, id 50.0, wa 8.0, hi 1.0, si 1.0: 42 % in use.
    writeFixture(root.path(), "proc/stat", "cpu  1000 50 300 5000 100 20 30 0 0 0\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 1\n");
    ProcHostStatistics proc(root.path());
    SystemMetricsSampler sampler(proc, noGraphics, noSensors, clock);
    EXPECT_TRUE(sampler.sample({PerformanceMetric::cpu}, 10, false).cpuPending);
    writeFixture(root.path(), "proc/stat", "cpu  1300 50 400 5500 180 30 40 0 0 0\ncpu0 1 2 3 4 5 6 7 8 0 0\n");
    const auto load = sampler.sample({PerformanceMetric::cpu}, 10, false).cpu;
    ASSERT_TRUE(load);
    EXPECT_NEAR(*load, 42.0, 1e-9);
}

TEST_F(LinuxReadingsTest, StatLinesThatDoNotParseFailTheReading)
{
    const char* bad[] = {
        "cpu  1000 50 300\n",  // too few fields
        "cpu  10x0 50 300 5000 100 20 30 0 0 0\n",  // not a number
        "cpu  99999999999999999999999 1 1 1 1 1 1 1 0 0\n",  // overflows
        "cpu0 1000 50 300 5000 100 20 30 0 0 0\n",  // no summary line first
        "",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ProcHostStatistics::parseStat(text, std::strlen(text)));
    }
    // Only the first line is needed: a file larger than the buffer still parses.
    QByteArray large = "cpu  1 2 3 4 5 6 7 8 0 0\n";
    while (large.size() < 100'000) large += "cpu99 1 2 3 4 5 6 7 8 0 0\n";
    writeFixture(root.path(), "proc/stat", large);
    ProcHostStatistics proc(root.path());
    EXPECT_EQ(proc.cpuLoad(), (HostStatistics::CPULoad{1, 3 + 6 + 7 + 8, 4 + 5, 2}));
    EXPECT_FALSE(ProcHostStatistics(root.file("missing")).cpuLoad());
}

TEST_F(LinuxReadingsTest, MemoryInUseWithAndWithoutMemAvailable)
{
    struct Case {
        const char* name;
        QByteArray meminfo;
        std::optional<double> usedKB;
        // Cached, Buffers, swap in use and swap in total, in kB.
        std::array<double, 4> categoriesKB{};
    };
    const Case cases[] = {
        {"MemAvailable", "MemTotal:       16384000 kB\nMemFree:  100 kB\nMemAvailable:    4096000 kB\n", 12288000},
        {"older kernel",
         "MemTotal: 16384000 kB\nMemFree: 1000000 kB\nBuffers: 200000 kB\nCached: 3000000 kB\nSwapCached: 0 kB\n"
         "Shmem: 300000 kB\nSReclaimable: 100000 kB\n",
         12384000,
         {3000000, 200000, 0, 0}},
        // SwapCached is not Cached.
        {"swap in use",
         "MemTotal: 16384000 kB\nMemAvailable: 4096000 kB\nBuffers: 210000 kB\nCached: 5000000 kB\nSwapCached: 7 kB\n"
         "SwapTotal: 2097152 kB\nSwapFree: 2000000 kB\n",
         12288000,
         {5000000, 210000, 97152, 2097152}},
        {"more swap free than there is",
         "MemTotal: 16384000 kB\nMemAvailable: 4096000 kB\nSwapTotal: 10 kB\nSwapFree: 20 kB\n",
         12288000,
         {0, 0, 0, 10}},
        {"older kernel without Shmem",
         "MemTotal: 16384000 kB\nMemFree: 1000000 kB\nBuffers: 2 kB\nCached: 3 kB\nSReclaimable: 1 kB\n", std::nullopt},
        {"no MemTotal", "MemFree: 1000000 kB\nMemAvailable: 4096000 kB\n", std::nullopt},
        {"MemAvailable does not parse", "MemTotal: 16384000 kB\nMemAvailable: 40x6000 kB\n", std::nullopt},
        {"another unit", "MemTotal: 16384000 MB\nMemAvailable: 4096000 kB\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFixture(root.path(), "proc/meminfo", c.meminfo);
        ProcHostStatistics proc(root.path());
        SystemMetricsSampler sampler(proc, noGraphics, noSensors, clock);
        const auto memory = sampler.sample({PerformanceMetric::memory}, 10, false).memory;
        if (!c.usedKB) {
            EXPECT_FALSE(memory);
            continue;
        }
        ASSERT_TRUE(memory);
        EXPECT_EQ(memory->total, 16384000.0 * 1024);
        EXPECT_EQ(memory->used, *c.usedKB * 1024);
        const auto [cached, buffers, swapUsed, swapTotal] = c.categoriesKB;
        EXPECT_EQ(memory->categories,
                  (MemoryUsage::Categories{cached * 1024, buffers * 1024, swapUsed * 1024, swapTotal * 1024}));
    }
}

TEST_F(LinuxReadingsTest, GraphicsLoadFromTheCardsThatPublishOne)
{
    writeFixture(root.path(), "sys/class/drm/card0/device/gpu_busy_percent", "37\n");
    writeFixture(root.path(), "sys/class/drm/card0/device/vendor", "0x1002\n");
    writeFixture(root.path(), "sys/class/drm/card0-HDMI-A-1/device/gpu_busy_percent", "99\n");  // a connector
    writeFixture(root.path(), "sys/class/drm/card1/device/vendor", "0x8086\n");  // no busy percentage
    writeFixture(root.path(), "sys/class/drm/renderD128/device/gpu_busy_percent", "98\n");
    DrmGraphicsAccelerators drm(root.path());
    ProcHostStatistics proc(root.path());
    SystemMetricsSampler sampler(proc, drm, noSensors, clock);
    const Metrics gpu{PerformanceMetric::gpu};
    PerformanceSnapshot s = sampler.sample(gpu, 10, false);
    EXPECT_EQ(s.gpu, 37.0);
    EXPECT_EQ(s.gpuCount, 1);
    writeFixture(root.path(), "sys/class/drm/card0/device/gpu_busy_percent", "101\n");
    EXPECT_FALSE(sampler.sample(gpu, 10, false).gpu);
    writeFixture(root.path(), "sys/class/drm/card0/device/gpu_busy_percent", "busy\n");
    EXPECT_FALSE(sampler.sample(gpu, 10, false).gpu);
    writeFixture(root.path(), "sys/class/drm/card0/device/gpu_busy_percent", "5\n");
    EXPECT_EQ(sampler.sample(gpu, 10, false).gpu, 5.0);

    // The card goes away between samples: stale, searched again, absent.
    ASSERT_TRUE(QDir(root.file("sys/class/drm/card0")).removeRecursively());
    s = sampler.sample(gpu, 10, false);
    EXPECT_FALSE(s.gpu);
    EXPECT_EQ(s.gpuCount, 0);
    EXPECT_TRUE(sampler.gpuServices.empty());
}

TEST_F(LinuxReadingsTest, HwmonTemperaturesAndFansThroughTheReader)
{
    const QString hwmon = QStringLiteral("sys/class/hwmon/");
    writeFixture(root.path(), hwmon + "hwmon0/name", "acpitz\n");
    writeFixture(root.path(), hwmon + "hwmon0/temp1_input", "95000\n");  // not a processor or graphics chip
    writeFixture(root.path(), hwmon + "hwmon1/name", "coretemp\n");
    const char* core[] = {"45000", "52000", "61500", "48000", "50000"};
    for (int i = 0; i < 5; ++i)
        writeFixture(root.path(), hwmon + QStringLiteral("hwmon1/temp%1_input").arg(i + 1), QByteArray(core[i]) + "\n");
    writeFixture(root.path(), hwmon + "hwmon1/temp1_label", "Package id 0\n");
    writeFixture(root.path(), hwmon + "hwmon2/name", "amdgpu\n");
    writeFixture(root.path(), hwmon + "hwmon2/temp1_input", "58000\n");
    writeFixture(root.path(), hwmon + "hwmon10/name", "nct6775\n");
    writeFixture(root.path(), hwmon + "hwmon10/fan1_input", "1200\n");
    writeFixture(root.path(), hwmon + "hwmon10/fan2_input", "garbage\n");
    writeFixture(root.path(), hwmon + "hwmon10/fan3_input", "800\n");

    HwmonSensorBus bus(root.path());
    ChipTemperatureReader reader(bus, clock);
    EXPECT_EQ(reader.read(0), 61.5);
    EXPECT_EQ(reader.availableKeys, (std::vector<std::string>{"TC0D", "TC0E", "TC0F", "TCAD", "TCAC", "TG0D"}));
    EXPECT_EQ(reader.readFanSpeeds(), (std::vector<std::optional<int>>{1200, std::nullopt, 800}));

    // The processor chip goes away: its keys fail three reads and are dropped.
    ASSERT_TRUE(QDir(root.file(hwmon + "hwmon1")).removeRecursively());
    EXPECT_EQ(reader.read(0), 58.0);
    EXPECT_EQ(reader.read(0), 58.0);
    EXPECT_EQ(reader.read(0), 58.0);
    EXPECT_EQ(reader.availableKeys, (std::vector<std::string>{"TG0D"}));

    // The graphics chip goes too: the last key dropped closes the connection.
    ASSERT_TRUE(QDir(root.file(hwmon + "hwmon2")).removeRecursively());
    reader.read(0);
    reader.read(0);
    EXPECT_EQ(reader.read(0), std::nullopt);
    EXPECT_EQ(reader.connection, 0u);

    // The processor chip comes back under a new index; the connection made after the back-off
    // maps the chips present then.
    writeFixture(root.path(), hwmon + "hwmon11/name", "k10temp\n");
    writeFixture(root.path(), hwmon + "hwmon11/temp1_input", "47250\n");
    clock.advance(4);
    EXPECT_EQ(reader.read(0), std::nullopt);
    clock.advance(1);
    EXPECT_EQ(reader.read(0), 47.25);
    EXPECT_EQ(reader.availableKeys, (std::vector<std::string>{"TC0D"}));
}

TEST(LinuxReadingsSmokeTest, RealProcGivesALoadAndMemoryInUse)
{
    ProcHostStatistics proc;
    FakeScheduler clock;
    SimGraphicsAccelerators noGraphics;
    SimSensorBus noSensors;
    SystemMetricsSampler sampler(proc, noGraphics, noSensors, clock);
    const Metrics metrics{PerformanceMetric::cpu, PerformanceMetric::memory};
    const PerformanceSnapshot first = sampler.sample(metrics, 10, false);
    ASSERT_TRUE(first.cpuPending);
    ASSERT_TRUE(first.memory);
    EXPECT_GT(first.memory->used, 0);
    EXPECT_LE(first.memory->used, first.memory->total);
    // Keeps the processor busy for about 100 ms, until the kernel's counters have moved.
    std::optional<double> load;
    const auto start = std::chrono::steady_clock::now();
    volatile std::uint64_t spin = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(100)) spin = spin + 1;
    load = sampler.sample(metrics, 10, false).cpu;
    ASSERT_TRUE(load);
    EXPECT_GE(*load, 0);
    EXPECT_LE(*load, 100);
}

}  // namespace
