#include "App/MonitorPerformanceLink.h"
#include "Performance/PerformanceMonitor.h"
#include "StatusMenuFixture.h"

#include <QMenu>

#include <gtest/gtest.h>

namespace {

const std::vector<PerformanceMetric> barMetrics{PerformanceMetric::cpu, PerformanceMetric::memory};
const std::vector<PerformanceMetric> allMetrics{PerformanceMetric::cpu, PerformanceMetric::gpu, PerformanceMetric::memory,
                                                PerformanceMetric::temperature};

QStringList readingLines(SimStatusItem& item)
{
    QStringList lines = item.hover().value_or(QString()).split(QLatin1Char('\n'));
    lines.removeFirst();
    return lines;
}

TEST(StatusMenuPerformance, TheRealMenuSwitchesTheMonitorsRequestAndTheToolTipReadsLiveValues)
{
    StatusMenuFixture f;
    f.config().editConfig([](AppConfig& c) { c.performance = PerformanceConfig{}; });
    auto monitor = std::make_shared<PerformanceMonitor>();
    MonitorPerformanceLink link(monitor);
    auto settle = [&](double seconds) {
        f.settle();
        f.sim->clock().advance(seconds);
        monitor->waitForWorker();
        f.settle();
        f.settle();
    };
    f.menu = std::make_unique<StatusMenu>(f.config(), *f.state, f.clipboard, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          StatusMenu::Neighbours{link, f.updater, f.pins});
    settle(0);
    EXPECT_EQ(monitor->activeRequest(), (SamplingRequest{barMetrics, false}));
    EXPECT_EQ(readingLines(f.item()), (QStringList{QStringLiteral("CPU：正在读取…"), QStringLiteral("内存：50%")}));

    settle(5);  // the simulated machine: 35 % busy, 8 of 16 GB in use
    EXPECT_EQ(readingLines(f.item()), (QStringList{QStringLiteral("CPU：35%"), QStringLiteral("内存：50%")}));

    ASSERT_TRUE(f.item().click());
    EXPECT_EQ(monitor->activeRequest(), (SamplingRequest{allMetrics, true}));
    settle(0);
    EXPECT_TRUE(monitor->snapshot.value().sampledForMenu);
    f.menu->menu()->hide();
    f.settle();
    EXPECT_EQ(monitor->activeRequest(), (SamplingRequest{barMetrics, false}));

    f.sim->simHostStatistics().setStep({5, 5, 90, 0});  // from the next reading on
    settle(5);
    settle(5);
    EXPECT_EQ(readingLines(f.item()), (QStringList{QStringLiteral("CPU：10%"), QStringLiteral("内存：50%")}));
    EXPECT_FALSE(monitor->snapshot.value().sampledForMenu);
    f.menu.reset();
}

} // namespace
