#pragma once

#include "XServer.h"

#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// The program from its bundle on a test's X server, and what xwininfo tells of its windows.
namespace x11tests {

// One window of `xwininfo -root -tree`: its id, name, class, depth in the tree and place on screen.
struct XWindow {
    QString id;
    QString name;
    QString windowClass;
    int depth = 0;
    QRect frame;
};

inline std::vector<XWindow> windowTree(XServer& server)
{
    static const QRegularExpression line(
        QString::fromUtf8("^(\\s*)(0x[0-9a-f]+) (?:\"(.*)\"|\\(has no name\\)): "
                          "\\((.*)\\)\\s+(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)"));
    std::vector<XWindow> windows;
    for (const QString& text :
         server.run({QStringLiteral("xwininfo"), QStringLiteral("-root"), QStringLiteral("-tree")}).split(QLatin1Char('\n'))) {
        const auto m = line.match(text);
        if (!m.hasMatch()) continue;
        windows.push_back({m.captured(2), m.captured(3), m.captured(4), int(m.captured(1).size()),
                           QRect(m.captured(7).toInt(), m.captured(8).toInt(), m.captured(5).toInt(), m.captured(6).toInt())});
    }
    return windows;
}

// The first window of the tree with exactly this name.
inline std::optional<XWindow> findWindowNamed(XServer& server, const QString& name)
{
    for (const XWindow& w : windowTree(server))
        if (w.name == name) return w;
    return std::nullopt;
}

// trayer's panel, and the program's icon docked in it.
struct Docked {
    QRect panel;
    QRect icon;
};

inline std::optional<Docked> dockedIcon(XServer& server)
{
    const auto windows = windowTree(server);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].name != QLatin1String("panel") || !windows[i].windowClass.contains(QLatin1String("trayer"))) continue;
        for (std::size_t j = i + 1; j < windows.size() && windows[j].depth > windows[i].depth; ++j)
            if (windows[j].name == QLatin1String("Tovrane")) return Docked{windows[i].frame, windows[j].frame};
    }
    return std::nullopt;
}

// Reads the program's log into `log` until it holds `text`. A program that comes up slowly on a
// busy machine is given a minute; one that has ended stops the wait at once.
inline bool programLogged(QProcess& app, QString& log, const QString& text,
                          std::chrono::milliseconds limit = std::chrono::minutes(1))
{
    bool ended = false;
    const bool found = waitUntil(
        [&] {
            ended = app.state() == QProcess::NotRunning;
            log += QString::fromUtf8(app.readAllStandardError());
            return log.contains(text) || ended;
        },
        limit);
    return found && log.contains(text);
}

// What became of the program, for a failure message: its log and, once it has ended, how.
inline std::string programOutcome(const QProcess& app, const QString& log)
{
    QString state = QStringLiteral("running");
    if (app.state() == QProcess::NotRunning)
        state = app.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed (%1)").arg(app.error())
                                                        : QStringLiteral("exited with %1").arg(app.exitCode());
    return (QStringLiteral("[program %1] ").arg(state) + log).toStdString();
}

// The environment of the program for a user whose home is `temp`, on the desktop's own session bus
// with no StatusNotifier host (the icon docks in an XEmbed tray) and nothing else it could start.
inline QProcessEnvironment programEnvironment(const XServer& server, const TempFolder& temp)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), server.sessionBus());
    env.insert(QStringLiteral("DISPLAY"), server.display());
    env.insert(QStringLiteral("HOME"), temp.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), temp.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), temp.path() + QStringLiteral("/config"));
    const QString runtime = temp.path() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return env;
}

// A system data folder of the test's own under `temp` (what XDG_DATA_DIRS names for the program):
// the shared MIME database, the icon and widget themes, GLib's settings schemas and only these
// installed desktop entries ("pcmanfm.desktop"), so that no application another desktop installed
// on this machine is seen.
inline QString dataFoldersWith(const TempFolder& temp, const QStringList& entries)
{
    const QString share = temp.path() + QStringLiteral("/share");
    QDir().mkpath(share + QStringLiteral("/applications"));
    QStringList shared{QStringLiteral("mime"), QStringLiteral("icons"), QStringLiteral("themes"), QStringLiteral("glib-2.0")};
    for (const QString& entry : entries) shared << QStringLiteral("applications/") + entry;
    for (const QString& item : shared) QFile::link(QStringLiteral("/usr/share/") + item, share + QLatin1Char('/') + item);
    return share;
}

// A window's position and size on the root window, as xwininfo reads them.
inline QRect placed(XServer& server, const QString& id)
{
    const QString info = server.run({QStringLiteral("xwininfo"), QStringLiteral("-id"), id});
    const auto field = [&](const char* name) {
        return QRegularExpression(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(name))).match(info).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

// The work area's top edge, as the window manager publishes it.
inline int workAreaTop(XServer& server)
{
    const QString said = server.run({QStringLiteral("xprop"), QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
    const QStringList numbers = said.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    return numbers.size() >= 2 ? numbers[1].trimmed().toInt() : -1;
}

// The namespace wrapper when this machine grants a network namespace; none otherwise.
inline std::optional<QString> namespaceWrapper()
{
    const QString wrapper = TestPaths::sourceTree() + QStringLiteral("/tests/support/netns-run");
    if (!QFile::exists(wrapper)) return std::nullopt;
    QProcess probe;
    probe.start(wrapper, {QStringLiteral("true")});
    if (!probe.waitForFinished(20'000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        if (probe.state() != QProcess::NotRunning) {
            probe.kill();
            probe.waitForFinished(5'000);
        }
        return std::nullopt;
    }
    return wrapper;
}

}  // namespace x11tests
