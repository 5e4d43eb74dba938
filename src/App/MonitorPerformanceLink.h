#pragma once

#include "App/StatusMenuLinks.h"
#include "App/StatusMenuStandIns.h"
#include "Base/ObserverList.h"

#include <memory>

class PerformanceMonitor;

// The status menu's link to the performance monitor of the host: the configuration, the menu's
// opening and closing and the stop go to the monitor; each published snapshot becomes the link's
// reading. The read-out image and the dashboard are still the brand glyph and an empty view.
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
                                   const PerformanceConfig& configuration, bool needsAttention,
                                   double scale) const override;
    PerformanceDashboardView* makeDashboard(const PerformanceSnapshotRef& snapshot) override;

    PerformanceMonitor& monitor() const { return *m_monitor; }

private:
    std::shared_ptr<PerformanceMonitor> m_monitor;
    StandInPerformance m_drawing;
    Subscription m_snapshots;
};
