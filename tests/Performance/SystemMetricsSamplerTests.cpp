#include "Performance/SystemMetricsSampler.h"
#include "Platform/Sim/SimGraphicsAccelerators.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimHostStatistics.h"
#include "Platform/Sim/SimSensorBus.h"

#include <gtest/gtest.h>

namespace {

using Metrics = std::vector<PerformanceMetric>;
const Metrics cpuOnly{PerformanceMetric::cpu};
const Metrics gpuOnly{PerformanceMetric::gpu};
const Metrics memoryOnly{PerformanceMetric::memory};
const Metrics temperatureOnly{PerformanceMetric::temperature};

class SystemMetricsSamplerTest : public ::testing::Test {
protected:
    SimHost::Scope sim;
    SimHostStatistics& stats = sim->simHostStatistics();
    SimGraphicsAccelerators& gpus = sim->simGraphics();
    SimSensorBus& sensors = sim->simSensors();
    FakeScheduler& clock = sim->clock();
};

TEST_F(SystemMetricsSamplerTest, ProcessorLoadFromWrappingTickDifferences)
{
    SystemMetricsSampler sampler;
    stats.setStep({0, 0, 0, 0});
    const std::uint64_t nearWrap = (1ull << 32) - 5;
    stats.setCPULoad({100, nearWrap, 100, 100});
    const PerformanceSnapshot first = sampler.sample(cpuOnly, 10, false);
    EXPECT_TRUE(first.cpuPending);
    EXPECT_FALSE(first.cpu);
    EXPECT_TRUE(first.sampledAt);

    const PerformanceSnapshot noTick = sampler.sample(cpuOnly, 10, false);
    EXPECT_FALSE(noTick.cpu);
    EXPECT_FALSE(noTick.cpuPending);
    EXPECT_EQ(noTick.text(PerformanceMetric::cpu, false), QStringLiteral("暂不可用"));

    // user +30, system +10 across 2^32, nice +10, idle +50: 50 % busy.
    stats.setCPULoad({130, (1ull << 32) + 5, 150, 110});
    EXPECT_EQ(sampler.sample(cpuOnly, 10, false).cpu, 50.0);

    // A failed reading forgets the counters; so does a sample without the processor.
    stats.setCPUFails(true);
    const PerformanceSnapshot failed = sampler.sample(cpuOnly, 10, false);
    EXPECT_FALSE(failed.cpu);
    EXPECT_FALSE(failed.cpuPending);
    stats.setCPUFails(false);
    EXPECT_TRUE(sampler.sample(cpuOnly, 10, false).cpuPending);
    sampler.sample(memoryOnly, 10, false);
    EXPECT_FALSE(sampler.previousCPU);
    EXPECT_TRUE(sampler.sample(cpuOnly, 10, false).cpuPending);
}

TEST_F(SystemMetricsSamplerTest, MemoryInUseIsClampedToZeroAndInstalledMemory)
{
    stats.setPageSize(4096);
    stats.setMemory(0, 4096.0 * 100);
    SystemMetricsSampler sampler;
    struct Case {
        const char* name;
        HostStatistics::VMStatistics vm;
        double used;
    };
    const Case cases[] = {
        {"sum of the counts", {10, 5, 1, 4, 2, 3, 1}, 4096.0 * 18},
        {"more purgeable than in use", {1, 0, 0, 0, 0, 5, 5}, 0},
        {"more than installed", {90, 20, 0, 0, 0, 0, 0}, 4096.0 * 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stats.setVMStatistics(c.vm);
        const auto memory = sampler.sample(memoryOnly, 10, false).memory;
        ASSERT_TRUE(memory);
        EXPECT_EQ(memory->used, c.used);
        EXPECT_EQ(memory->total, 4096.0 * 100);
    }
    stats.setVMFails(true);
    EXPECT_FALSE(sampler.sample(memoryOnly, 10, false).memory);
    stats.setVMFails(false);
    sampler.totalMemory = 0;
    EXPECT_FALSE(sampler.readMemory());
}

TEST_F(SystemMetricsSamplerTest, GraphicsLoadIsTheHighestUsableUtilisation)
{
    using Entries = SimGraphicsAccelerators::Entries;
    struct Case {
        const char* name;
        std::vector<Entries> accelerators;
        std::optional<double> gpu;
        int count;
    };
    const Case cases[] = {
        {"device utilisation out of range, activity taken", {{{"Device Utilization %", 150}, {"GPU Activity(%)", 40}}}, 40, 1},
        {"both out of range", {{{"Device Utilization %", -1}, {"GPU Activity(%)", 101}}}, std::nullopt, 0},
        {"two accelerators", {{{"Device Utilization %", 20}}, {{"GPU Activity(%)", 35}}}, 35, 2},
        {"a value that is not a number", {{{"Device Utilization %", std::nullopt}, {"Other", 5}}}, std::nullopt, 0},
        {"empty statistics", {{}}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimHost::Scope local;
        for (const Entries& entries : c.accelerators) local->simGraphics().add(entries);
        SystemMetricsSampler sampler;
        const PerformanceSnapshot s = sampler.sample(gpuOnly, 10, false);
        EXPECT_EQ(s.gpu, c.gpu);
        EXPECT_EQ(s.gpuCount, c.count);
    }
}

TEST_F(SystemMetricsSamplerTest, WithoutAcceleratorsTheRegistryIsSearchedOncePerMinute)
{
    SystemMetricsSampler sampler;
    for (int i = 0; i < 6; ++i) {
        const PerformanceSnapshot s = sampler.sample(gpuOnly, 10, false);
        EXPECT_FALSE(s.gpu);
        EXPECT_EQ(s.gpuCount, 0);
        clock.advance(9.9);
    }
    EXPECT_EQ(gpus.searches(), 1);
    clock.advance(1);
    gpus.add({{"Device Utilization %", 12}});
    EXPECT_EQ(sampler.sample(gpuOnly, 10, false).gpu, 12.0);
    EXPECT_EQ(gpus.searches(), 2);

    gpus.setSearchFails(true);
    sampler.clearGPUServices();
    sampler.sample(gpuOnly, 10, false);
    sampler.sample(gpuOnly, 10, false);
    EXPECT_EQ(gpus.searches(), 3);
}

TEST_F(SystemMetricsSamplerTest, StaleAcceleratorCostsExactlyOneNewSearchInTheSameSample)
{
    const auto external = gpus.add({{"Device Utilization %", 80}});
    gpus.add({{"Device Utilization %", 30}});
    auto sampler = std::make_unique<SystemMetricsSampler>();
    EXPECT_EQ(sampler->sample(gpuOnly, 10, false).gpu, 80.0);
    EXPECT_EQ(gpus.searches(), 1);
    EXPECT_EQ(gpus.held(), 2);
    gpus.remove(external);
    const PerformanceSnapshot s = sampler->sample(gpuOnly, 10, false);
    EXPECT_EQ(s.gpu, 30.0);
    EXPECT_EQ(s.gpuCount, 1);
    EXPECT_EQ(gpus.searches(), 2);
    EXPECT_EQ(gpus.held(), 1);

    sampler->sample(cpuOnly, 10, false);  // graphics no longer requested: handles released
    EXPECT_EQ(gpus.held(), 0);
    EXPECT_FALSE(sampler->gpuServicesLoaded);
    sampler->sample(gpuOnly, 10, false);
    EXPECT_EQ(gpus.held(), 1);
    sampler.reset();
    EXPECT_EQ(gpus.held(), 0);
}

TEST_F(SystemMetricsSamplerTest, TemperatureReaderLivesWhileTemperatureOrFansAreRequested)
{
    sensors.setSP78("TC0D", 48);
    sensors.setKey("FNum", "ui8 ", {1});
    sensors.setKey("F0Ac", "fpe2", {0x1F, 0x40});
    SystemMetricsSampler sampler;
    const PerformanceSnapshot menu = sampler.sample(temperatureOnly, 10, true);
    EXPECT_EQ(menu.temperature, 48.0);
    EXPECT_EQ(menu.fanSpeeds, (std::vector<std::optional<int>>{2000}));
    EXPECT_TRUE(menu.sampledForMenu);
    EXPECT_EQ(sensors.openAttempts(), 1);

    const PerformanceSnapshot fansOnly = sampler.sample(cpuOnly, 10, true);
    EXPECT_FALSE(fansOnly.temperature);
    EXPECT_TRUE(fansOnly.fanSpeeds);
    EXPECT_TRUE(sampler.temperatureReader);

    const PerformanceSnapshot bar = sampler.sample(cpuOnly, 10, false);
    EXPECT_FALSE(bar.fanSpeeds);
    EXPECT_FALSE(bar.sampledForMenu);
    EXPECT_FALSE(sampler.temperatureReader);
    EXPECT_FALSE(sensors.isOpen());

    EXPECT_EQ(sampler.sample(temperatureOnly, 10, false).temperature, 48.0);
    EXPECT_EQ(sensors.openAttempts(), 2);  // a fresh reader with a fresh connection
}

}  // namespace
