#include "Platform/Sim/PreferenceTiling.h"

#include "Base/Json.h"
#include "Base/Log.h"
#include "Platform/PreferenceDomains.h"
#include "Platform/UserDefaults.h"
#include "Platform/Workspace.h"

#include <QUrl>

#include <optional>
#include <string>

PreferenceTiling::PreferenceTiling(PreferenceDomains& domains, Workspace& workspace) : m_domains(domains), m_workspace(workspace)
{
}

PreferenceTiling::~PreferenceTiling() = default;

UserDefaults* PreferenceTiling::defaults()
{
    std::call_once(m_opened, [this] { m_defaults = m_domains.openSuite(domain()); });
    return m_defaults.get();
}

namespace {

// A stored value read as a Boolean the way the system's defaults read one: numbers are true when
// not zero, texts when they say yes, true or a number that is not zero; anything else is false.
bool tilingBooleanReading(const Json& value)
{
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
        if (text.compare(QStringLiteral("yes"), Qt::CaseInsensitive) == 0
            || text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
            return true;
        bool isNumber = false;
        const double n = text.toDouble(&isNumber);
        return isNumber && n != 0;
    }
    return false;
}

}  // namespace

bool PreferenceTiling::enabled(const QString& key)
{
    UserDefaults* suite = defaults();
    if (!suite) return true;
    const std::optional<Json> value = suite->object(key);
    if (!value) return true;
    return tilingBooleanReading(*value);
}

void PreferenceTiling::disableDragTiling()
{
    UserDefaults* suite = defaults();
    if (!suite) return;
    suite->setBool(edgeDragKey(), false);
    suite->setBool(topEdgeDragKey(), false);
    suite->setBool(optionAcceleratorKey(), false);
    suite->flush();
    Log::app().notice(QStringLiteral("分屏：关掉了系统自带的拖动分屏"));
}

void PreferenceTiling::openSystemSettings()
{
    const QUrl url(QStringLiteral("x-apple.systempreferences:com.apple.Desktop-Settings.extension"));
    if (url.isValid()) m_workspace.open(url);
}
