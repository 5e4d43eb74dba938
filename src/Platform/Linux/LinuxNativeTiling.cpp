#include "Platform/Linux/LinuxNativeTiling.h"

#include "Base/Log.h"
#include "Platform/Processes.h"

#include <QStandardPaths>

#include <chrono>

namespace {

constexpr std::chrono::milliseconds gsettingsTimeout{2000};

const QString& mutterSchema()
{
    static const QString schema = QStringLiteral("org.gnome.mutter");
    return schema;
}

const QString& edgeTilingKey()
{
    static const QString key = QStringLiteral("edge-tiling");
    return key;
}

} // namespace

LinuxNativeTiling::LinuxNativeTiling(Options options) : m_options(std::move(options)) {}

bool LinuxNativeTiling::mutterRuns() const
{
    const std::optional<QString> name = m_options.windowManagerName ? m_options.windowManagerName() : std::nullopt;
    if (!name) return false;
    return name->contains(QLatin1String("GNOME Shell"), Qt::CaseInsensitive)
        || name->contains(QLatin1String("Mutter"), Qt::CaseInsensitive);
}

std::optional<QString> LinuxNativeTiling::gsettings() const
{
    const QString path = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (path.isEmpty()) {
        if (m_missingToolLogged) return std::nullopt;
        m_missingToolLogged = true;
        Log::app().notice(QStringLiteral("分屏：找不到 gsettings，按系统没有自带的拖动分屏处理"));
        return std::nullopt;
    }
    return path;
}

bool LinuxNativeTiling::enabled(const QString& key)
{
    if (!mutterRuns() || key == optionAcceleratorKey()) return false;
    if (key != edgeDragKey() && key != topEdgeDragKey()) return false;
    const std::optional<QString> tool = gsettings();
    if (!tool || !m_options.processes) return false;
    const auto answer =
        m_options.processes->run(*tool, {QStringLiteral("get"), mutterSchema(), edgeTilingKey()}, gsettingsTimeout);
    if (!answer || answer->exitCode != 0) {
        Log::app().error(QStringLiteral("分屏：读不到窗口管理器的边缘分屏设置"));
        return false;
    }
    return answer->output.trimmed() == "true";
}

void LinuxNativeTiling::disableDragTiling()
{
    if (!mutterRuns()) {
        Log::app().notice(QStringLiteral("分屏：窗口管理器没有自带的拖动分屏，不用关"));
        return;
    }
    const std::optional<QString> tool = gsettings();
    if (!tool || !m_options.processes) return;
    const auto answer = m_options.processes->run(
        *tool, {QStringLiteral("set"), mutterSchema(), edgeTilingKey(), QStringLiteral("false")}, gsettingsTimeout);
    if (!answer || answer->exitCode != 0) {
        Log::app().error(QStringLiteral("分屏：关不掉窗口管理器的边缘分屏（gsettings 没有成功）"));
        return;
    }
    Log::app().notice(QStringLiteral("分屏：关掉了系统自带的拖动分屏"));
}

void LinuxNativeTiling::openSystemSettings()
{
    const QString controlCenter = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    if (!mutterRuns() || controlCenter.isEmpty() || !m_options.processes) {
        Log::app().notice(QStringLiteral("分屏：这个桌面没有可打开的分屏设置"));
        return;
    }
    if (!m_options.processes->startDetached(controlCenter, {QStringLiteral("multitasking")}))
        Log::app().error(QStringLiteral("分屏：打不开 GNOME 设置"));
}
