#include "App/MonitorPerformanceLink.h"

#include "Performance/PerformanceMonitor.h"

namespace {

class MonitorReading final : public PerformanceReading {
public:
    explicit MonitorReading(PerformanceSnapshot snapshot) : m_snapshot(std::move(snapshot)) {}
    QString text(PerformanceMetric metric, bool compact) const override { return m_snapshot.text(metric, compact); }

private:
    PerformanceSnapshot m_snapshot;
};

class MonitorTrend final : public PerformanceTrend {
public:
    explicit MonitorTrend(PerformanceHistory history) : m_history(std::move(history)) {}

private:
    PerformanceHistory m_history;
};

} // namespace

MonitorPerformanceLink::MonitorPerformanceLink(std::shared_ptr<PerformanceMonitor> monitor) : m_monitor(std::move(monitor))
{
    m_snapshots = m_monitor->snapshot.subscribe(
        [this](const PerformanceSnapshot& value) { snapshot.set(std::make_shared<MonitorReading>(value)); });
}

MonitorPerformanceLink::~MonitorPerformanceLink() = default;

void MonitorPerformanceLink::apply(const PerformanceConfig& config) { m_monitor->apply(config); }

void MonitorPerformanceLink::refreshSampling(bool) { m_monitor->setMenuVisible(menuVisible); }

PerformanceHistoryRef MonitorPerformanceLink::history() const
{
    return std::make_shared<MonitorTrend>(m_monitor->history());
}

void MonitorPerformanceLink::stop() { m_monitor->stop(); }

StatusImage MonitorPerformanceLink::makeImage(const PerformanceSnapshotRef& reading, const PerformanceHistoryRef& trend,
                                              const PerformanceConfig& configuration, bool needsAttention) const
{
    return m_drawing.makeImage(reading, trend, configuration, needsAttention);
}

PerformanceVisualKey MonitorPerformanceLink::visualKey(const PerformanceSnapshotRef& reading,
                                                       const PerformanceHistoryRef& trend,
                                                       const PerformanceConfig& configuration, bool needsAttention,
                                                       double scale) const
{
    return m_drawing.visualKey(reading, trend, configuration, needsAttention, scale);
}

PerformanceDashboardView* MonitorPerformanceLink::makeDashboard(const PerformanceSnapshotRef& reading)
{
    return m_drawing.makeDashboard(reading);
}
