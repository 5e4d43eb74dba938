#include "App/MonitorPerformanceLink.h"

#include "App/PerformanceDashboardHost.h"
#include "Performance/PerformanceMenuBarImage.h"
#include "Performance/PerformanceMonitor.h"
#include "Platform/StatusBar.h"

namespace {

// The snapshot and history behind the shell's references; empty ones for readings of another source.
const PerformanceSnapshot& snapshotOf(const PerformanceSnapshotRef& reading)
{
    static const PerformanceSnapshot none;
    const auto* ours = dynamic_cast<const MonitorReading*>(reading.get());
    return ours ? ours->value() : none;
}

const PerformanceHistory& historyOf(const PerformanceHistoryRef& trend)
{
    static const PerformanceHistory none;
    const auto* ours = dynamic_cast<const MonitorTrend*>(trend.get());
    return ours ? ours->value() : none;
}

}  // namespace

MonitorPerformanceLink::MonitorPerformanceLink(std::shared_ptr<PerformanceMonitor> monitor) : m_monitor(std::move(monitor))
{
    m_snapshots = m_monitor->snapshot.subscribe(
        [this](const PerformanceSnapshot& value) { snapshot.set(std::make_shared<MonitorReading>(value)); });
}

MonitorPerformanceLink::~MonitorPerformanceLink() = default;

void MonitorPerformanceLink::apply(const PerformanceConfig& config) { m_monitor->apply(config); }

void MonitorPerformanceLink::refreshSampling(bool) { m_monitor->setMenuVisible(menuVisible); }

PerformanceHistoryRef MonitorPerformanceLink::history() const { return std::make_shared<MonitorTrend>(m_monitor->history()); }

void MonitorPerformanceLink::stop() { m_monitor->stop(); }

StatusImage MonitorPerformanceLink::makeImage(const PerformanceSnapshotRef& reading, const PerformanceHistoryRef& trend,
                                              const PerformanceConfig& configuration, bool needsAttention) const
{
    return PerformanceMenuBarImage::make(snapshotOf(reading), historyOf(trend), configuration, needsAttention,
                                         StatusBar::current().squareItems());
}

PerformanceVisualKey MonitorPerformanceLink::visualKey(const PerformanceSnapshotRef& reading, const PerformanceHistoryRef& trend,
                                                       const PerformanceConfig& configuration, bool needsAttention,
                                                       double scale) const
{
    return PerformanceMenuBarImage::visualKey(snapshotOf(reading), historyOf(trend), configuration, needsAttention, scale,
                                              StatusBar::current().squareItems());
}

PerformanceDashboardView* MonitorPerformanceLink::makeDashboard(const PerformanceSnapshotRef& reading)
{
    return new PerformanceDashboardHost(snapshotOf(reading));
}
