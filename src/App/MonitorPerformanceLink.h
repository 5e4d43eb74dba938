#pragma once

#include "App/StatusMenuLinks.h"
#include "Base/ObserverList.h"
#include "Performance/PerformanceSnapshot.h"

#include <memory>

class PerformanceMonitor;

// A reading of the performance monitor as the shell holds it.
class MonitorReading final : public PerformanceReading {
public:
    explicit MonitorReading(PerformanceSnapshot snapshot) : m_snapshot(std::move(snapshot)) { }
    QString text(PerformanceMetric metric, bool compact) const override { return m_snapshot.text(metric, compact); }
    const PerformanceSnapshot& value() const { return m_snapshot; }

private:
    PerformanceSnapshot m_snapshot;
};

// The monitor's recent samples as the shell holds them.
class MonitorTrend final : public PerformanceTrend {
public:
    explicit MonitorTrend(PerformanceHistory history) : m_history(std::move(history)) { }
    const PerformanceHistory& value() const { return m_history; }

private:
    PerformanceHistory m_history;
};

// The status menu's link to the performance monitor of the host: the configuration, the menu's
// opening and closing and the stop go to the monitor; each published snapshot becomes the link's
// reading, drawn as the read-out image and shown in the menu's dashboard.
class MonitorPerformanceLink final : public PerformanceLink {
public:
    explicit MonitorPerformanceLink(std::shared_ptr<PerformanceMonitor> monitor);
    ~MonitorPerformanceLink() override;

    void apply(const PerformanceConfig& config) override;
    // Tells the monitor whether the menu is open (`menuVisible`).
    void refreshSampling(bool intervalChanged) override;
    PerformanceHistoryRef history() const override;
    void stop() override;

    StatusImage makeImage(const PerformanceSnapshotRef& snapshot, const PerformanceHistoryRef& history,
                          const PerformanceConfig& configuration, bool needsAttention) const override;
    PerformanceVisualKey visualKey(const PerformanceSnapshotRef& snapshot, const PerformanceHistoryRef& history,
                                   const PerformanceConfig& configuration, bool needsAttention, double scale) const override;
    PerformanceDashboardView* makeDashboard(const PerformanceSnapshotRef& snapshot) override;

    PerformanceMonitor& monitor() const { return *m_monitor; }

private:
    std::shared_ptr<PerformanceMonitor> m_monitor;
    Subscription m_snapshots;
};
