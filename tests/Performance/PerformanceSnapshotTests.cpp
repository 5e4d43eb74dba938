#include "Performance/PerformanceSnapshot.h"
#include "Shared/Localization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

PerformanceSnapshot sampled()
{
    PerformanceSnapshot s;
    s.sampledAt = WallTime(std::chrono::seconds(1'800'000'000));
    return s;
}

// The texts in the development localisation, settled without a host.
class PerformanceSnapshotTest : public ::testing::Test {
protected:
    void SetUp() override { Localization::settle({Localization::developmentLocalization}, QString()); }
};

struct TextCase {
    const char* name;
    PerformanceSnapshot snapshot;
    PerformanceMetric metric;
    QString longText;
    QString compactText;
};

TEST_F(PerformanceSnapshotTest, TextOfEachMetricFollowsValuePendingAndUnavailable)
{
    PerformanceSnapshot withValues = sampled();
    withValues.cpu = 37.6;
    withValues.gpu = 36.5;  // "%.0f" rounds halves to even
    withValues.memory = MemoryUsage{4.0, 16.0};
    withValues.temperature = 52.4;
    PerformanceSnapshot pending = sampled();
    pending.cpuPending = true;
    PerformanceSnapshot notFinite = sampled();
    notFinite.cpu = std::numeric_limits<double>::quiet_NaN();
    PerformanceSnapshot pendingOther = pending;  // pending concerns the processor only

    const TextCase cases[] = {
        {"cpu", withValues, PerformanceMetric::cpu, "38%", "38%"},
        {"gpu", withValues, PerformanceMetric::gpu, "36%", "36%"},
        {"memory share", withValues, PerformanceMetric::memory, "25%", "25%"},
        {"temperature", withValues, PerformanceMetric::temperature, "52°C", "52°C"},
        {"empty snapshot cpu", PerformanceSnapshot::empty(), PerformanceMetric::cpu, "正在读取…", "—"},
        {"empty snapshot memory", PerformanceSnapshot::empty(), PerformanceMetric::memory, "正在读取…", "—"},
        {"empty snapshot temperature", PerformanceSnapshot::empty(), PerformanceMetric::temperature, "正在读取…", "—"},
        {"first processor reading pending", pending, PerformanceMetric::cpu, "正在读取…", "—"},
        {"pending does not concern graphics", pendingOther, PerformanceMetric::gpu, "暂不可用", "—"},
        {"no value after a sample", sampled(), PerformanceMetric::cpu, "暂不可用", "—"},
        {"a value that is not finite", notFinite, PerformanceMetric::cpu, "暂不可用", "—"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.snapshot.text(c.metric, false), c.longText);
        EXPECT_EQ(c.snapshot.text(c.metric, true), c.compactText);
    }
}

TEST_F(PerformanceSnapshotTest, MemoryShareIsZeroWithoutInstalledMemoryAndDescriptionJoinsTwoAmounts)
{
    EXPECT_EQ(MemoryUsage({5.0, 0.0}).share(), 0);
    EXPECT_DOUBLE_EQ(MemoryUsage({4.0, 16.0}).share(), 25);
    const double gib = 1024.0 * 1024 * 1024;
    EXPECT_EQ(MemoryUsage({8 * gib, 16 * gib}).description(), QStringLiteral("8 GB / 16 GB"));
    EXPECT_EQ(MemoryUsage({512.0 * 1024 * 1024, 7.5 * gib}).description(), QStringLiteral("512 MB / 7.5 GB"));
}

TEST_F(PerformanceSnapshotTest, FullHistoryDropsItsOldestSampleAndListsValuesOldestFirst)
{
    PerformanceHistory history;
    for (int i = 0; i < 11; ++i) {
        PerformanceSnapshot s = sampled();
        s.cpu = i;
        if (i % 2 == 0) s.memory = MemoryUsage{double(i), 10.0};
        history.append(s);
    }
    ASSERT_EQ(history.samples.size(), 10u);
    const auto cpu = history.values(PerformanceMetric::cpu);
    ASSERT_EQ(cpu.size(), 10u);
    EXPECT_EQ(cpu.front(), 1.0);
    EXPECT_EQ(cpu.back(), 10.0);
    const auto memory = history.values(PerformanceMetric::memory);
    EXPECT_EQ(memory[0], std::nullopt);  // sample 1 had no memory reading
    EXPECT_EQ(memory[1], 20.0);  // 2 of 10
    EXPECT_EQ(history.values(PerformanceMetric::gpu), std::vector<std::optional<double>>(10));
}

TEST_F(PerformanceSnapshotTest, MetricTitles)
{
    EXPECT_EQ(PerformanceMetric(PerformanceMetric::cpu).title(), QStringLiteral("CPU"));
    EXPECT_EQ(PerformanceMetric(PerformanceMetric::gpu).title(), QStringLiteral("GPU"));
    EXPECT_EQ(PerformanceMetric(PerformanceMetric::memory).title(), QStringLiteral("内存"));
    EXPECT_EQ(PerformanceMetric(PerformanceMetric::temperature).title(), QStringLiteral("芯片温度"));
}

}  // namespace
