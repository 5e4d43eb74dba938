#include "App/StatusMenuStandIns.h"

#include "Base/Log.h"
#include "Shared/Localization.h"
#include "Shared/UI/BrandMark.h"

namespace {

// A reading before any sample: every value missing.
class StandInReading final : public PerformanceReading {
public:
    QString text(PerformanceMetric, bool compact) const override
    {
        return compact ? QStringLiteral("-") : L("不可用");
    }
};

class StandInDashboard final : public PerformanceDashboardView {
public:
    using PerformanceDashboardView::PerformanceDashboardView;
    void update(const PerformanceSnapshotRef&) override {}
};

} // namespace

void StandInScreenPins::showClipboard() { Log::app().notice(QStringLiteral("贴图功能尚未接入")); }

StandInPerformance::StandInPerformance() { snapshot.set(std::make_shared<StandInReading>()); }

StatusImage StandInPerformance::makeImage(const PerformanceSnapshotRef&, const PerformanceHistoryRef&,
                                          const PerformanceConfig&, bool needsAttention) const
{
    return needsAttention ? BrandMark::attentionMenuBarImage() : BrandMark::normalMenuBarImage();
}

PerformanceVisualKey StandInPerformance::visualKey(const PerformanceSnapshotRef&, const PerformanceHistoryRef&,
                                                   const PerformanceConfig& configuration, bool needsAttention,
                                                   double scale) const
{
    return {.signature = configuration.visualSignature(), .needsAttention = needsAttention, .scale = scale, .readings = {}};
}

PerformanceDashboardView* StandInPerformance::makeDashboard(const PerformanceSnapshotRef&)
{
    return new StandInDashboard;
}

void StandInUpdater::check(bool manual)
{
    Log::app().notice(QStringLiteral("检查更新尚未接入（manual=%1）").arg(manual ? QStringLiteral("true") : QStringLiteral("false")));
}

void StandInUpdater::showUpdateWindow(bool, Point)
{
    Log::app().notice(QStringLiteral("更新窗口尚未接入"));
}
