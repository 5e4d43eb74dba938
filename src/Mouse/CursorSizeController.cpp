#include "Mouse/CursorSizeController.h"

#include "Base/Json.h"
#include "Base/Log.h"
#include "Platform/PrivateFunctions.h"
#include "Platform/HostServices.h"
#include "Platform/PreferenceDomains.h"

#include <cmath>

namespace CursorSizeDetail {

// A scale the cursor can take: 1 … 4, and 1 for what is not a number (a plain clamp lets NaN through).
double clampScale(double scale)
{
    if (std::isnan(scale)) return 1.0;
    return std::min(4.0, std::max(1.0, scale));
}

}  // namespace CursorSizeDetail

using namespace CursorSizeDetail;

CursorSizeController::CursorSizeController()
{
    PrivateFunctions& functions = PrivateFunctions::current();
    const auto immediate = PrivateFunctions::Binding::immediate;
    connection = functions.find<PrivateFunctions::CGSMainConnectionID>(std::nullopt, QStringLiteral("CGSMainConnectionID"),
                                                                       immediate);
    getScale = functions.find<PrivateFunctions::CGSGetCursorScale>(std::nullopt, QStringLiteral("CGSGetCursorScale"), immediate);
    setScale = functions.find<PrivateFunctions::CGSSetCursorScale>(std::nullopt, QStringLiteral("CGSSetCursorScale"), immediate);
    if (!connection || !getScale || !setScale)
        Log::mouse().error(QStringLiteral("找不到调整光标大小的系统接口，光标大小设置不起作用"));
}

CursorSizeController& CursorSizeController::shared() { return *HostServices::current().service<CursorSizeController>(); }

const QString& CursorSizeController::domain()
{
    static const QString name = QStringLiteral("com.apple.universalaccess");
    return name;
}

const QString& CursorSizeController::key()
{
    static const QString name = QStringLiteral("mouseDriverCursorSize");
    return name;
}

void CursorSizeController::set(double scale, bool force)
{
    if (!connection || !setScale) return;
    const double wanted = clampScale(scale);
    if (!force && getScale) {
        float current = 0;
        if ((*getScale)((*connection)(), &current) == 0 && std::abs(double(current) - wanted) < 0.01) return;
    }
    const std::int32_t code = (*setScale)((*connection)(), float(wanted));
    if (code != 0 && !loggedFailure) {
        loggedFailure = true;
        Log::mouse().error(QStringLiteral("设置光标大小失败：%1").arg(code));
    }
}

bool CursorSizeController::setSystemScale(double scale)
{
    const double wanted = clampScale(scale);
    PreferenceDomains& prefs = PreferenceDomains::current();
    prefs.setValue(domain(), key(), Json(wanted));
    const bool stored = prefs.synchronize(domain());
    if (stored) {
        set(wanted, true);
    } else {
        prefs.synchronizeForApplication(domain());
        if (!writeDenied)
            Log::mouse().error(
                QStringLiteral("写不进系统设置里的指针大小（没有完全磁盘访问权限），改成只在 Tovrane 运行时调整光标大小"));
    }
    writeDenied = !stored;
    return stored;
}

bool CursorSizeController::systemScaleStorable() { return PreferenceDomains::current().canStore(domain()); }

double CursorSizeController::systemScale()
{
    PreferenceDomains& prefs = PreferenceDomains::current();
    prefs.synchronizeForApplication(domain());
    const auto value = prefs.value(domain(), key());
    return clampScale(value && value->is_number() ? value->get<double>() : 1.0);
}
