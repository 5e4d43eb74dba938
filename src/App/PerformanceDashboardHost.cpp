#include "App/PerformanceDashboardHost.h"

#include "App/MonitorPerformanceLink.h"
#include "Performance/PerformanceDashboard.h"

#include <QActionEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidgetAction>

PerformanceDashboardHost::PerformanceDashboardHost(const PerformanceSnapshot& snapshot, QWidget* parent)
    : PerformanceDashboardView(parent), m_dashboard(new PerformanceDashboard(snapshot, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_dashboard);
}

QSize PerformanceDashboardHost::sizeHint() const { return m_dashboard->sizeHint(); }

void PerformanceDashboardHost::update(const PerformanceSnapshotRef& snapshot)
{
    if (const auto* reading = dynamic_cast<const MonitorReading*>(snapshot.get())) update(reading->value());
}

void PerformanceDashboardHost::update(const PerformanceSnapshot& snapshot)
{
    const int rowsBefore = PerformanceDashboard::fanRowCount(m_dashboard->snapshot());
    m_dashboard->setSnapshot(snapshot);
    if (PerformanceDashboard::fanRowCount(snapshot) == rowsBefore) return;
    resize(width(), sizeHint().height());
    // An open menu lays its items out again only when told that one of them changed.
    auto* menu = qobject_cast<QMenu*>(parentWidget());
    if (!menu) return;
    for (QAction* action : menu->actions()) {
        auto* item = qobject_cast<QWidgetAction*>(action);
        if (!item || item->defaultWidget() != this) continue;
        QActionEvent changed(QEvent::ActionChanged, item);
        QCoreApplication::sendEvent(menu, &changed);
    }
}
