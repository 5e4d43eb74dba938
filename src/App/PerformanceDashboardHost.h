#pragma once

#include "App/StatusMenuLinks.h"

class PerformanceDashboard;
struct PerformanceSnapshot;

// The status menu's item view holding the performance dashboard. Each new reading replaces the
// dashboard's snapshot; only when the number of fan rows changes does the view take the new
// fitting height (keeping its width), so the open menu does not relayout its item at every sample.
// Main thread.
class PerformanceDashboardHost final : public PerformanceDashboardView {
public:
    explicit PerformanceDashboardHost(const PerformanceSnapshot& snapshot, QWidget* parent = nullptr);

    using PerformanceDashboardView::update;
    // Readings of another source than the performance monitor are ignored.
    void update(const PerformanceSnapshotRef& snapshot) override;
    void update(const PerformanceSnapshot& snapshot);

    PerformanceDashboard& dashboard() const { return *m_dashboard; }
    QSize sizeHint() const override;

private:
    PerformanceDashboard* m_dashboard;
};
