#include "Platform/Linux/LinuxNativeTiling.h"

#include "Base/Log.h"
#include "Platform/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>

#include <chrono>
#include <vector>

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

constexpr std::chrono::milliseconds openboxTimeout{2000};

const QString& warpTimeElement()
{
    static const QString name = QStringLiteral("screenEdgeWarpTime");
    return name;
}

// A file's bytes, at most `limit` of them; none when it cannot be read or is larger.
std::optional<QByteArray> readBounded(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit) return std::nullopt;
    return bytes;
}

// The value of <openbox_config><mouse><screenEdgeWarpTime>, read as openbox reads a number (the
// leading digits, none of them: 0); absent when the file does not set it or is no openbox
// configuration that openbox could read.
std::optional<int> openboxWarpTime(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    std::vector<QString> path;
    std::optional<int> found;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            path.push_back(xml.name().toString());
            if (path.size() == 1 && path.front() != QLatin1String("openbox_config")) return std::nullopt;
            if (path.size() == 3 && path[1] == QLatin1String("mouse") && path[2] == warpTimeElement() && !found) {
                const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                path.pop_back();
                static const QRegularExpression leading(QStringLiteral("^[+-]?\\d{1,9}"));
                const auto m = leading.match(text);
                found = m.hasMatch() ? m.captured().toInt() : 0;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (!path.empty()) path.pop_back();
        }
    }
    if (xml.hasError()) return std::nullopt;
    return found;
}

constexpr std::chrono::milliseconds xfconfTimeout{2000};
constexpr qint64 maxSettingsFileBytes = 1024 * 1024;

const QString& tileOnMove()
{
    static const QString key = QStringLiteral("/general/tile_on_move");
    return key;
}

// The user's configuration folder, then the system's, as the XDG base directories name them.
QStringList configFolders()
{
    QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home)) home = QDir::homePath() + QStringLiteral("/.config");
    QStringList folders{home};
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/etc/xdg");
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir)) folders << dir;
    return folders;
}

// The value of a property ("/general/tile_on_move") in an xfconf channel's file; absent when the
// file does not set it or is not one xfconf could read.
std::optional<QString> xfconfFileValue(const QByteArray& bytes, const QString& property)
{
    QXmlStreamReader xml(bytes);
    QStringList path;
    std::vector<bool> isProperty;
    std::optional<QString> found;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (isProperty.empty() && xml.name() != QLatin1String("channel")) return std::nullopt;
            const bool named = xml.name() == QLatin1String("property");
            isProperty.push_back(named);
            if (!named) continue;
            path << xml.attributes().value(QLatin1String("name")).toString();
            if (!found && QLatin1Char('/') + path.join(QLatin1Char('/')) == property)
                found = xml.attributes().value(QLatin1String("value")).toString();
        } else if (token == QXmlStreamReader::EndElement && !isProperty.empty()) {
            if (isProperty.back() && !path.isEmpty()) path.removeLast();
            isProperty.pop_back();
        }
    }
    if (xml.hasError()) return std::nullopt;
    return found;
}

// kwinrc's lines with the key of group [Windows] set to `value` (added where missing).
QString withKWinSetting(QString text, const QString& key, const QString& value)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    bool inGroup = false;
    qsizetype groupEnd = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            if (inGroup && groupEnd < 0) groupEnd = i;
            inGroup = line == QLatin1String("[Windows]") || line.startsWith(QLatin1String("[Windows][$"));
            continue;
        }
        if (!inGroup) continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) continue;
        QString name = line.left(equals).trimmed();
        if (const qsizetype bracket = name.indexOf(QLatin1Char('[')); bracket >= 0) name.truncate(bracket);
        if (name == key) {
            lines[i] = key + QLatin1Char('=') + value;
            return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
        }
    }
    if (inGroup && groupEnd < 0) groupEnd = lines.size();
    if (groupEnd >= 0) {
        while (groupEnd > 0 && lines[groupEnd - 1].trimmed().isEmpty()) --groupEnd;
        lines.insert(groupEnd, key + QLatin1Char('=') + value);
    } else {
        if (!lines.isEmpty()) lines << QString();
        lines << QStringLiteral("[Windows]") << key + QLatin1Char('=') + value;
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// A value of group [Windows] in a kwinrc's text; absent when it does not set the key.
std::optional<QString> kwinFileValue(const QByteArray& bytes, const QString& key)
{
    bool inGroup = false;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Windows]") || line.startsWith(QLatin1String("[Windows][$"));
            continue;
        }
        if (!inGroup || line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) continue;
        QString name = line.left(equals).trimmed();
        if (const qsizetype bracket = name.indexOf(QLatin1Char('[')); bracket >= 0) name.truncate(bracket);
        if (name == key) return line.mid(equals + 1).trimmed();
    }
    return std::nullopt;
}

bool kconfigTrue(const QString& value)
{
    const QString v = value.toLower();
    return v == QLatin1String("true") || v == QLatin1String("on") || v == QLatin1String("yes") || v == QLatin1String("1");
}

}  // namespace

LinuxNativeTiling::LinuxNativeTiling(Options options) : m_options(std::move(options)) { }

bool LinuxNativeTiling::mutterRuns() const
{
    const std::optional<QString> name = m_options.windowManagerName ? m_options.windowManagerName() : std::nullopt;
    if (!name) return false;
    return name->contains(QLatin1String("GNOME Shell"), Qt::CaseInsensitive)
           || name->contains(QLatin1String("Mutter"), Qt::CaseInsensitive);
}

bool LinuxNativeTiling::openboxRuns() const
{
    const std::optional<QString> name = m_options.windowManagerName ? m_options.windowManagerName() : std::nullopt;
    return name && name->compare(QLatin1String("Openbox"), Qt::CaseInsensitive) == 0;
}

bool LinuxNativeTiling::xfwmRuns() const
{
    const std::optional<QString> name = m_options.windowManagerName ? m_options.windowManagerName() : std::nullopt;
    return name && name->compare(QLatin1String("Xfwm4"), Qt::CaseInsensitive) == 0;
}

bool LinuxNativeTiling::kwinRuns() const
{
    const std::optional<QString> name = m_options.windowManagerName ? m_options.windowManagerName() : std::nullopt;
    return name && name->contains(QLatin1String("KWin"), Qt::CaseInsensitive);
}

bool LinuxNativeTiling::xfwmSetting(const QString& property) const
{
    // The settings daemon's answer, where it runs.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xfconf-query"));
    if (!tool.isEmpty() && m_options.processes)
        if (const auto answer = m_options.processes->run(
                tool, {QStringLiteral("-c"), QStringLiteral("xfwm4"), QStringLiteral("-p"), property}, xfconfTimeout);
            answer && answer->exitCode == 0)
            return answer->output.trimmed() == "true";
    // Else what the channel's files say, the user's first.
    for (const QString& folder : configFolders()) {
        const auto bytes = readBounded(folder + QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml/xfwm4.xml"),
                                       maxSettingsFileBytes);
        if (const auto value = bytes ? xfconfFileValue(*bytes, property) : std::nullopt) return *value == QLatin1String("true");
    }
    return true;  // xfwm4's own default for each of them
}

void LinuxNativeTiling::disableXfwmTiling()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xfconf-query"));
    if (tool.isEmpty() || !m_options.processes) {
        Log::app().error(QStringLiteral("分屏：找不到 xfconf-query，关不掉 xfwm4 的拖动分屏"));
        return;
    }
    bool failed = false;
    for (const QString& property :
         {tileOnMove(), QStringLiteral("/general/snap_to_border"), QStringLiteral("/general/wrap_windows")}) {
        if (!xfwmSetting(property)) continue;
        const auto answer = m_options.processes->run(tool,
                                                     {QStringLiteral("-c"), QStringLiteral("xfwm4"), QStringLiteral("-p"),
                                                      property, QStringLiteral("-n"), QStringLiteral("-t"),
                                                      QStringLiteral("bool"), QStringLiteral("-s"), QStringLiteral("false")},
                                                     xfconfTimeout);
        if (!answer || answer->exitCode != 0) failed = true;
    }
    if (failed) {
        Log::app().error(QStringLiteral("分屏：关不掉 xfwm4 的拖动分屏（xfconf-query 没有成功）"));
        return;
    }
    Log::app().notice(QStringLiteral("分屏：关掉了系统自带的拖动分屏"));
}

std::optional<QString> LinuxNativeTiling::kwinSetting(const QString& key) const
{
    for (const QString& folder : configFolders()) {
        const auto bytes = readBounded(folder + QStringLiteral("/kwinrc"), maxSettingsFileBytes);
        if (const auto value = bytes ? kwinFileValue(*bytes, key) : std::nullopt) return value;
    }
    return std::nullopt;
}

void LinuxNativeTiling::disableKWinTiling()
{
    const QString target = configFolders().front() + QStringLiteral("/kwinrc");
    QByteArray bytes;
    if (QFileInfo::exists(target)) {
        const auto read = readBounded(target, maxSettingsFileBytes);
        if (!read) {
            Log::app().error(QStringLiteral("分屏：读不到 KWin 的设置文件"));
            return;
        }
        bytes = *read;
    }
    QString text = QString::fromUtf8(bytes);
    text = withKWinSetting(text, QStringLiteral("ElectricBorderTiling"), QStringLiteral("false"));
    text = withKWinSetting(text, QStringLiteral("ElectricBorderMaximize"), QStringLiteral("false"));
    if (kwinSetting(QStringLiteral("ElectricBorders")).value_or(QStringLiteral("0")).toInt() > 0)
        text = withKWinSetting(text, QStringLiteral("ElectricBorders"), QStringLiteral("0"));
    QSaveFile file(target);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0
        || !file.commit()) {
        Log::app().error(QStringLiteral("分屏：写不了 KWin 的设置文件"));
        return;
    }
    if (!m_options.reconfigureKWin || !m_options.reconfigureKWin()) {
        Log::app().error(QStringLiteral("分屏：改好了 KWin 的设置，但它没有重新读取"));
        return;
    }
    Log::app().notice(QStringLiteral("分屏：关掉了系统自带的拖动分屏"));
}

QString LinuxNativeTiling::openboxUserConfig() const
{
    QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home)) home = QDir::homePath() + QStringLiteral("/.config");
    return home + QStringLiteral("/openbox/rc.xml");
}

std::optional<QString> LinuxNativeTiling::openboxConfigInUse() const
{
    // Named by openbox itself when it was started with a file of its own. The name comes from
    // the X server, where any client could have set it: only an absolute path of a regular file.
    if (m_options.openboxConfigFile)
        if (const auto named = m_options.openboxConfigFile(); named && !named->isEmpty()) {
            const QFileInfo info(*named);
            if (QDir::isAbsolutePath(*named) && info.isFile()) return info.absoluteFilePath();
            return std::nullopt;
        }
    if (QFileInfo(openboxUserConfig()).isFile()) return openboxUserConfig();
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/etc/xdg");
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (!QDir::isAbsolutePath(dir)) continue;
        const QString file = dir + QStringLiteral("/openbox/rc.xml");
        if (QFileInfo(file).isFile()) return file;
    }
    return std::nullopt;
}

std::optional<SystemTiling::EdgeAction> LinuxNativeTiling::edgeAction()
{
    // With one desktop there is nowhere to switch to.
    bool oneDesktop = false;
    if (m_options.desktopCount)
        if (const auto count = m_options.desktopCount(); count && *count <= 1) oneDesktop = true;
    if (xfwmRuns()) {
        // Switching workspace first: it takes the drag away, where snapping to the border only pulls at it.
        if (!oneDesktop && xfwmSetting(QStringLiteral("/general/wrap_windows")))
            return EdgeAction{QStringLiteral("xfwm4"), QStringLiteral("xfconf xfwm4 /general/wrap_windows")};
        if (xfwmSetting(QStringLiteral("/general/snap_to_border")))
            return EdgeAction{QStringLiteral("xfwm4"), QStringLiteral("xfconf xfwm4 /general/snap_to_border"),
                              EdgeAction::Kind::snapsToBorder};
        return std::nullopt;
    }
    if (kwinRuns()) {
        const QString value = kwinSetting(QStringLiteral("ElectricBorders")).value_or(QStringLiteral("0"));
        if (oneDesktop || value.toInt() <= 0) return std::nullopt;
        return EdgeAction{QStringLiteral("KWin"), QStringLiteral("kwinrc [Windows] ElectricBorders=") + value};
    }
    if (!openboxRuns() || oneDesktop) return std::nullopt;
    const std::optional<QString> file = openboxConfigInUse();
    int warpTime = openboxDefaultWarpTime;
    if (file) {
        const auto bytes = readBounded(*file, maxOpenboxConfigBytes);
        if (const auto value = bytes ? openboxWarpTime(*bytes) : std::nullopt) warpTime = *value;
    }
    if (warpTime <= 0) return std::nullopt;
    EdgeAction action;
    action.windowManager = QStringLiteral("Openbox");
    action.setting = QStringLiteral("%1 %2").arg(warpTimeElement()).arg(warpTime);
    if (file) action.setting += QStringLiteral(" · ") + QDir::toNativeSeparators(*file);
    return action;
}

void LinuxNativeTiling::disableOpenboxEdgeWarp()
{
    const std::optional<QString> inUse = openboxConfigInUse();
    const bool named = m_options.openboxConfigFile && m_options.openboxConfigFile().value_or(QString()).size() > 0;
    // openbox started with a file of its own reads only that one; otherwise the user's.
    if (named && !inUse) {
        Log::app().error(QStringLiteral("分屏：openbox 说的设置文件不是一个普通文件，没有改"));
        return;
    }
    const QString target = named ? *inUse : openboxUserConfig();
    QByteArray bytes;
    if (inUse) {
        const auto read = readBounded(QFileInfo::exists(target) ? target : *inUse, maxOpenboxConfigBytes);
        if (!read) {
            Log::app().error(QStringLiteral("分屏：读不到 openbox 的设置文件"));
            return;
        }
        bytes = *read;
    } else {
        bytes = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n</openbox_config>\n");
    }
    // Only a file openbox can read is changed, and only in the one value: the rest stays as written.
    QXmlStreamReader check(bytes);
    while (!check.atEnd()) check.readNext();
    if (check.hasError() || !bytes.contains("<openbox_config")) {
        Log::app().error(QStringLiteral("分屏：openbox 的设置文件不是它能读的样子，没有改"));
        return;
    }
    QString text = QString::fromUtf8(bytes);
    static const QRegularExpression element(QStringLiteral("<screenEdgeWarpTime>[^<]*</screenEdgeWarpTime>"));
    static const QRegularExpression mouse(QStringLiteral("<mouse(\\s[^>]*)?>"));
    const QString off = QStringLiteral("<screenEdgeWarpTime>0</screenEdgeWarpTime>");
    if (const auto m = element.match(text); m.hasMatch()) {
        text.replace(m.capturedStart(), m.capturedLength(), off);
    } else if (const auto open = mouse.match(text); open.hasMatch()) {
        text.insert(open.capturedEnd(), QStringLiteral("\n  ") + off);
    } else {
        const qsizetype end = text.lastIndexOf(QLatin1String("</openbox_config>"));
        if (end < 0) return;
        text.insert(end, QStringLiteral("<mouse>\n  ") + off + QStringLiteral("\n</mouse>\n"));
    }
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        Log::app().error(QStringLiteral("分屏：写不了 openbox 的设置文件"));
        return;
    }
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        Log::app().error(QStringLiteral("分屏：写不了 openbox 的设置文件"));
        return;
    }
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    const auto answer = openbox.isEmpty() || !m_options.processes
                            ? std::nullopt
                            : m_options.processes->run(openbox, {QStringLiteral("--reconfigure")}, openboxTimeout);
    if (!answer || answer->exitCode != 0) {
        Log::app().error(QStringLiteral("分屏：改好了 openbox 的设置，但它没有重新读取"));
        return;
    }
    Log::app().notice(QStringLiteral("分屏：关掉了系统自带的拖动分屏"));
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
    if (key != edgeDragKey() && key != topEdgeDragKey()) return false;
    if (xfwmRuns()) return xfwmSetting(tileOnMove());
    if (kwinRuns())
        return kconfigTrue(
            kwinSetting(key == edgeDragKey() ? QStringLiteral("ElectricBorderTiling") : QStringLiteral("ElectricBorderMaximize"))
                .value_or(QStringLiteral("true")));
    if (!mutterRuns()) return false;
    const std::optional<QString> tool = gsettings();
    if (!tool || !m_options.processes) return false;
    const auto answer = m_options.processes->run(*tool, {QStringLiteral("get"), mutterSchema(), edgeTilingKey()},
                                                 gsettingsTimeout);
    if (!answer || answer->exitCode != 0) {
        Log::app().error(QStringLiteral("分屏：读不到窗口管理器的边缘分屏设置"));
        return false;
    }
    return answer->output.trimmed() == "true";
}

void LinuxNativeTiling::disableDragTiling()
{
    if (xfwmRuns()) {
        disableXfwmTiling();
        return;
    }
    if (kwinRuns()) {
        disableKWinTiling();
        return;
    }
    if (openboxRuns()) {
        if (!edgeAction()) {
            Log::app().notice(QStringLiteral("分屏：窗口管理器没有自带的拖动分屏，不用关"));
            return;
        }
        disableOpenboxEdgeWarp();
        return;
    }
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
    if ((xfwmRuns() || kwinRuns()) && m_options.processes) {
        const QString tweaks = QStandardPaths::findExecutable(QStringLiteral("xfwm4-tweaks-settings"));
        const QString xfwmSettings = tweaks.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("xfwm4-settings")) : tweaks;
        const QString kde = QStandardPaths::findExecutable(QStringLiteral("systemsettings"));
        const QString program = xfwmRuns() ? xfwmSettings : kde;
        if (!program.isEmpty()) {
            const QStringList arguments = xfwmRuns() ? QStringList{} : QStringList{QStringLiteral("kcm_kwinscreenedges")};
            if (!m_options.processes->startDetached(program, arguments))
                Log::app().error(QStringLiteral("分屏：打不开窗口管理器的设置"));
            return;
        }
    }
    if (openboxRuns() && m_options.processes) {
        const QString obconf = QStandardPaths::findExecutable(QStringLiteral("obconf"));
        if (!obconf.isEmpty()) {
            if (!m_options.processes->startDetached(obconf, {})) Log::app().error(QStringLiteral("分屏：打不开 openbox 的设置"));
            return;
        }
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (const auto file = openboxConfigInUse(); file && !opener.isEmpty()) {
            if (!m_options.processes->startDetached(opener, {QUrl::fromLocalFile(*file).toString()}))
                Log::app().error(QStringLiteral("分屏：打不开 openbox 的设置"));
            return;
        }
    }
    const QString controlCenter = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    if (!mutterRuns() || controlCenter.isEmpty() || !m_options.processes) {
        Log::app().notice(QStringLiteral("分屏：这个桌面没有可打开的分屏设置"));
        return;
    }
    if (!m_options.processes->startDetached(controlCenter, {QStringLiteral("multitasking")}))
        Log::app().error(QStringLiteral("分屏：打不开 GNOME 设置"));
}
