#include "App/MonitorPerformanceLink.h"
#include "App/PerformanceDashboardHost.h"
#include "Performance/PerformanceDashboard.h"
#include "Performance/PerformanceMonitor.h"
#include "Platform/Sim/SimHostStatistics.h"
#include "Platform/Sim/SimStatusBar.h"
#include "StatusMenuFixture.h"

#include <QMenu>

#include <QSize>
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
    auto monitor = std::make_shared<PerformanceMonitor>(PerformanceMonitor::Machine::current());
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

}  // namespace

namespace status_menu_readout_tests {

// The real status menu over the performance monitor of the simulated machine.
struct ReadoutFixture {
    StatusMenuFixture f;
    std::shared_ptr<PerformanceMonitor> monitor = std::make_shared<PerformanceMonitor>(PerformanceMonitor::Machine::current());
    MonitorPerformanceLink link{monitor};

    explicit ReadoutFixture(PerformanceConfig performance)
    {
        f.config().editConfig([&](AppConfig& c) { c.performance = performance; });
        f.menu = std::make_unique<StatusMenu>(f.config(), *f.state, f.clipboard, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              StatusMenu::Neighbours{link, f.updater, f.pins});
        settle(0);
    }
    ~ReadoutFixture() { f.menu.reset(); }
    void settle(double seconds)
    {
        f.settle();
        f.sim->clock().advance(seconds);
        monitor->waitForWorker();
        f.settle();
        f.settle();
    }
    int imagesSet()
    {
        int n = 0;
        for (const SimStatusItem::Change& change : f.item().takeChanges())
            n += change.kind == SimStatusItem::Change::Kind::image ? 1 : 0;
        return n;
    }
};

PerformanceConfig readout(PerformanceMenuBarStyle style, std::vector<PerformanceMetric::Case> metrics, bool combine)
{
    PerformanceConfig config;
    config.cpu = config.gpu = config.memory = config.temperature = false;
    for (PerformanceMetric::Case m : metrics) {
        if (m == PerformanceMetric::cpu) config.cpu = true;
        if (m == PerformanceMetric::gpu) config.gpu = true;
        if (m == PerformanceMetric::memory) config.memory = true;
        if (m == PerformanceMetric::temperature) config.temperature = true;
    }
    config.menuBarStyle = style;
    config.combineProcessors = combine;
    return config;
}

TEST(StatusMenuReadout, SamplesThatChangeNoPixelDrawNothing)
{
    ReadoutFixture text(PerformanceConfig{});  // text style, processor and memory
    text.settle(5);
    EXPECT_EQ(text.f.item().image().width(), 28 + 40 * 2 + 6);
    text.imagesSet();
    for (int i = 0; i < 10; ++i) text.settle(5);  // 35 % busy and 8 of 16 GB each time
    EXPECT_EQ(text.monitor->history().samples.size(), 10u);
    EXPECT_EQ(text.imagesSet(), 0);
    text.f.sim->simHostStatistics().setStep({36, 0, 64, 0});  // from the next reading on
    text.settle(5);
    text.settle(5);
    EXPECT_EQ(text.imagesSet(), 1);  // "36%"
}

TEST(StatusMenuReadout, AnIconLevelRedrawsOnlyWhenItMovesByADevicePixel)
{
    ReadoutFixture icons(readout(PerformanceMenuBarStyle::icons, {PerformanceMetric::cpu}, false));
    icons.settle(5);  // 35 %: 5.6 device pixels of 16, drawn as 6
    icons.imagesSet();
    icons.f.sim->simHostStatistics().setStep({36, 0, 64, 0});  // 5.76: still 6
    icons.settle(5);
    icons.settle(5);
    EXPECT_EQ(icons.monitor->snapshot.value().text(PerformanceMetric::cpu, true), QStringLiteral("36%"));
    EXPECT_EQ(icons.imagesSet(), 0);
    icons.f.sim->simHostStatistics().setStep({41, 0, 59, 0});  // 6.56: 7
    icons.settle(5);
    icons.settle(5);
    EXPECT_EQ(icons.imagesSet(), 1);
}

TEST(StatusMenuReadout, TheStatusBarHoldsTheReadoutAtItsWidth)
{
    using Style = PerformanceMenuBarStyle;
    const std::vector<PerformanceMetric::Case> all{PerformanceMetric::cpu, PerformanceMetric::gpu, PerformanceMetric::memory,
                                                   PerformanceMetric::temperature};
    const std::pair<PerformanceConfig, double> cases[] = {
        {readout(Style::text, {PerformanceMetric::memory}, true), 68},
        {readout(Style::text, all, true), 206},
        {readout(Style::icons, all, false), 109},
        {readout(Style::icons, all, true), 86},
        {readout(Style::trend, all, false), 175},
        {readout(Style::trend, all, true), 163},
        {readout(Style::trend, {PerformanceMetric::cpu, PerformanceMetric::gpu}, true), 80},
    };
    ReadoutFixture fixture(PerformanceConfig{});
    for (const auto& [config, width] : cases) {
        fixture.f.config().editConfig([&](AppConfig& c) { c.performance = config; });
        fixture.settle(5);
        EXPECT_EQ(fixture.f.item().image().width(), width);
        EXPECT_EQ(fixture.f.item().image().image.devicePixelRatio(), 2);
        EXPECT_TRUE(fixture.f.item().image().isTemplate);
    }
}

TEST(StatusMenuReadout, TheOpenMenusDashboardFollowsEachSample)
{
    ReadoutFixture fixture(PerformanceConfig{});
    ASSERT_TRUE(fixture.f.item().click());
    auto* host = dynamic_cast<PerformanceDashboardHost*>(fixture.f.menu->dashboard());
    ASSERT_TRUE(host);
    fixture.settle(0);
    EXPECT_TRUE(host->dashboard().snapshot().sampledForMenu);
    EXPECT_EQ(host->dashboard().snapshot(), fixture.monitor->snapshot.value());
    fixture.settle(2);
    EXPECT_EQ(host->dashboard().snapshot(), fixture.monitor->snapshot.value());
    EXPECT_EQ(host->dashboard().gauges()[2]->compactText(), QStringLiteral("50%"));
    fixture.f.menu->menu()->hide();
    fixture.settle(0);
    EXPECT_EQ(fixture.f.menu->dashboard(), nullptr);
}

// Counts the resizes of a widget.
class ResizeCounter final : public QObject {
public:
    int resizes = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) ++resizes;
        return false;
    }
};

TEST(StatusMenuReadout, TheDashboardRefitsItsHeightOnlyWhenTheFanRowsChange)
{
    SimHost::Scope sim;
    PerformanceSnapshot snapshot;
    snapshot.sampledAt = WallTime(std::chrono::seconds(1'800'000'000));
    snapshot.sampledForMenu = true;
    // Held by a window that lays out nothing, as the menu holds it.
    QWidget menu;
    PerformanceDashboardHost& host = *new PerformanceDashboardHost(snapshot, &menu);
    host.resize(host.sizeHint());
    menu.resize(400, 400);
    menu.show();
    QCoreApplication::processEvents();
    const QSize before = host.size();
    ResizeCounter counter;
    host.installEventFilter(&counter);

    snapshot.fanSpeeds = std::vector<std::optional<int>>{1800, 1900, std::nullopt};
    host.update(std::make_shared<MonitorReading>(snapshot));
    EXPECT_EQ(counter.resizes, 1);
    EXPECT_EQ(host.width(), before.width());
    EXPECT_GT(host.height(), before.height());
    EXPECT_EQ(host.height(), host.sizeHint().height());
    EXPECT_EQ(host.dashboard().rows().size(), 5u);

    snapshot.fanSpeeds = std::vector<std::optional<int>>{1700, 1650, 1600};
    snapshot.cpu = 80;
    host.update(std::make_shared<MonitorReading>(snapshot));
    EXPECT_EQ(counter.resizes, 1);
    EXPECT_EQ(host.dashboard().rows().back()->value(), QStringLiteral("1600 RPM"));

    // Readings of another source are not the monitor's: nothing changes.
    host.update(std::make_shared<FakeReading>());
    EXPECT_EQ(host.dashboard().snapshot(), snapshot);
}

}  // namespace status_menu_readout_tests
