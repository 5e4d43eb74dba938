#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Linux/LinuxNativeTiling.h"
#include "Platform/Processes.h"
#include "Platform/Sim/SimProcesses.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

// The window manager's own edge tiling: an injected window manager name, and for Mutter a test
// schema of "org.gnome.mutter" compiled into a temporary folder and stored by GSettings' keyfile
// backend in a temporary configuration folder, read and written by the real `gsettings`.
namespace LinuxNativeTilingFixtures {

class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        if (m_had) m_old = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

std::unique_ptr<LinuxNativeTiling> tilingUnder(const QString& windowManager, Processes& processes)
{
    LinuxNativeTiling::Options options;
    options.windowManagerName = [windowManager]() -> std::optional<QString> { return windowManager; };
    options.processes = &processes;
    return std::make_unique<LinuxNativeTiling>(std::move(options));
}

const QString schemaText = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<schemalist>
  <schema id="org.gnome.mutter" path="/org/gnome/mutter/">
    <key name="edge-tiling" type="b">
      <default>true</default>
    </key>
  </schema>
</schemalist>
)");

// An openbox configuration as openbox's own default file is written, with the edge warp time given.
QByteArray openboxConfig(const QByteArray& warpTime)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!-- a user's own notes -->\n"
           "<openbox_config xmlns=\"http://openbox.org/3.4/rc\" xmlns:xi=\"http://www.w3.org/2001/XInclude\">\n"
           "<resistance>\n  <strength>10</strength>\n</resistance>\n"
           "<mouse>\n  <dragThreshold>1</dragThreshold>\n"
           + (warpTime.isNull() ? QByteArray() : "  <screenEdgeWarpTime>" + warpTime + "</screenEdgeWarpTime>\n")
           + "  <screenEdgeWarpMouse>false</screenEdgeWarpMouse>\n</mouse>\n</openbox_config>\n";
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// openbox's edge warp under a configuration home and a system folder of the test's own.
struct OpenboxDesk {
    QTemporaryDir home, system;
    ScopedVariable configHome{"XDG_CONFIG_HOME", home.path().toLocal8Bit()};
    ScopedVariable configDirs{"XDG_CONFIG_DIRS", system.path().toLocal8Bit()};
    std::optional<QString> named;
    std::uint32_t desktops = 4;
    SimProcesses processes;

    QString userFile() const { return home.filePath(QStringLiteral("openbox/rc.xml")); }
    QString systemFile() const { return system.filePath(QStringLiteral("openbox/rc.xml")); }
    std::unique_ptr<LinuxNativeTiling> tiling()
    {
        LinuxNativeTiling::Options options;
        options.windowManagerName = [] { return std::optional<QString>(QStringLiteral("Openbox")); };
        options.openboxConfigFile = [this] { return named; };
        options.desktopCount = [this] { return std::optional<std::uint32_t>(desktops); };
        options.processes = &processes;
        return std::make_unique<LinuxNativeTiling>(std::move(options));
    }
};

// xfconf's channel "xfwm4" as `xfconf-query` reads and sets it: a fake tool found on PATH, and
// a Processes that answers for it from a map (the tool fails where `daemonRuns` is false).
struct XfwmDesk : Processes {
    QTemporaryDir home, system, bin;
    ScopedVariable configHome{"XDG_CONFIG_HOME", home.path().toLocal8Bit()};
    ScopedVariable configDirs{"XDG_CONFIG_DIRS", system.path().toLocal8Bit()};
    ScopedVariable path{"PATH", bin.path().toLocal8Bit()};
    bool daemonRuns = true;
    std::map<QString, QString> channel;
    std::vector<QStringList> sets;
    std::vector<QString> started;

    XfwmDesk()
    {
        const QString tool = bin.filePath(QStringLiteral("xfconf-query"));
        writeFile(tool, "#!/bin/sh\nexit 1\n");
        QFile::setPermissions(tool, QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    }

    bool startDetached(const QString& program, const QStringList&) override
    {
        started.push_back(program);
        return true;
    }
    std::optional<Finished> run(const QString& program, const QStringList& arguments, std::chrono::milliseconds) override
    {
        if (!program.endsWith(QLatin1String("/xfconf-query")) || !daemonRuns) return std::nullopt;
        if (arguments.size() < 4 || arguments[0] != QLatin1String("-c") || arguments[1] != QLatin1String("xfwm4"))
            return Finished{1, {}};
        const QString property = arguments[3];
        if (const qsizetype set = arguments.indexOf(QStringLiteral("-s")); set >= 0) {
            sets.push_back(arguments);
            channel[property] = arguments.value(set + 1);
            return Finished{0, {}};
        }
        const auto it = channel.find(property);
        if (it == channel.end()) return Finished{1, {}};
        return Finished{0, it->second.toUtf8() + "\n"};
    }
    std::unique_ptr<LinuxNativeTiling> tiling(const QString& name = QStringLiteral("Xfwm4"))
    {
        LinuxNativeTiling::Options options;
        options.windowManagerName = [name] { return std::optional<QString>(name); };
        options.desktopCount = [] { return std::optional<std::uint32_t>(4); };
        options.processes = this;
        return std::make_unique<LinuxNativeTiling>(std::move(options));
    }
};

QByteArray xfwmChannelFile(const QByteArray& tileOnMove)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<channel name=\"xfwm4\" version=\"1.0\">\n"
           "  <property name=\"general\" type=\"empty\">\n"
           "    <property name=\"snap_to_border\" type=\"bool\" value=\"false\"/>\n"
           "    <property name=\"wrap_windows\" type=\"bool\" value=\"false\"/>\n"
           "    <property name=\"tile_on_move\" type=\"bool\" value=\""
           + tileOnMove
           + "\"/>\n"
             "  </property>\n</channel>\n";
}

// KWin's kwinrc under a configuration home and a system folder of the test's own.
struct KWinDesk {
    QTemporaryDir home, system;
    ScopedVariable configHome{"XDG_CONFIG_HOME", home.path().toLocal8Bit()};
    ScopedVariable configDirs{"XDG_CONFIG_DIRS", system.path().toLocal8Bit()};
    SimProcesses processes;
    int reconfigured = 0;
    bool reconfigureWorks = true;

    QString userFile() const { return home.filePath(QStringLiteral("kwinrc")); }
    std::unique_ptr<LinuxNativeTiling> tiling()
    {
        LinuxNativeTiling::Options options;
        options.windowManagerName = [] { return std::optional<QString>(QStringLiteral("KWin")); };
        options.desktopCount = [] { return std::optional<std::uint32_t>(2); };
        options.processes = &processes;
        options.reconfigureKWin = [this] {
            ++reconfigured;
            return reconfigureWorks;
        };
        return std::make_unique<LinuxNativeTiling>(std::move(options));
    }
};

}  // namespace LinuxNativeTilingFixtures

using namespace LinuxNativeTilingFixtures;

TEST(LinuxNativeTiling, OtherWindowManagersHaveNoEdgeTiling)
{
    LogCapture log;
    SimProcesses processes;
    auto tiling = tilingUnder(QStringLiteral("i3"), processes);
    for (const QString& key : {SystemTiling::edgeDragKey(), SystemTiling::topEdgeDragKey(), SystemTiling::optionAcceleratorKey()})
        EXPECT_FALSE(tiling->enabled(key)) << key.toStdString();
    tiling->disableDragTiling();
    tiling->openSystemSettings();
    EXPECT_TRUE(processes.started().empty());
    EXPECT_EQ(log.count(QStringLiteral("分屏：窗口管理器没有自带的拖动分屏")), 1);
    EXPECT_EQ(log.count(QStringLiteral("分屏：这个桌面没有可打开的分屏设置")), 1);

    // No window manager at all: the same.
    LinuxNativeTiling::Options none;
    none.processes = &processes;
    EXPECT_FALSE(LinuxNativeTiling(none).enabled(SystemTiling::edgeDragKey()));
}

TEST(LinuxNativeTiling, MutterEdgeTilingIsReadAndSwitchedOffThroughGSettings)
{
    QTemporaryDir schemas, config;
    ASSERT_TRUE(schemas.isValid() && config.isValid());
    {
        QFile file(schemas.filePath(QStringLiteral("org.gnome.mutter.gschema.xml")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(schemaText.toUtf8());
    }
    ASSERT_EQ(QProcess::execute(QStringLiteral("glib-compile-schemas"), {schemas.path()}), 0);
    ScopedVariable schemaDir("GSETTINGS_SCHEMA_DIR", schemas.path().toLocal8Bit());
    ScopedVariable backend("GSETTINGS_BACKEND", "keyfile");
    ScopedVariable configHome("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    LogCapture log;
    const auto processes = makeLinuxProcesses();
    auto tiling = tilingUnder(QStringLiteral("GNOME Shell"), *processes);
    EXPECT_TRUE(tiling->enabled(SystemTiling::edgeDragKey()));
    EXPECT_TRUE(tiling->enabled(SystemTiling::topEdgeDragKey()));
    EXPECT_FALSE(tiling->enabled(SystemTiling::optionAcceleratorKey()));

    tiling->disableDragTiling();
    EXPECT_EQ(log.count(QStringLiteral("分屏：关掉了系统自带的拖动分屏")), 1);
    EXPECT_FALSE(tiling->enabled(SystemTiling::edgeDragKey()));
    EXPECT_FALSE(tiling->enabled(SystemTiling::topEdgeDragKey()));
    QProcess get;
    get.start(QStringLiteral("gsettings"),
              {QStringLiteral("get"), QStringLiteral("org.gnome.mutter"), QStringLiteral("edge-tiling")});
    ASSERT_TRUE(get.waitForFinished(5000));
    EXPECT_EQ(get.readAllStandardOutput().trimmed(), QByteArray("false"));
}

TEST(LinuxNativeTiling, MutterWithoutGSettingsCountsAsNotTilingAndAFailedWriteChangesNothing)
{
    QTemporaryDir emptyPath;
    ASSERT_TRUE(emptyPath.isValid());
    {
        ScopedVariable path("PATH", emptyPath.path().toLocal8Bit());
        LogCapture log;
        SimProcesses processes;
        auto tiling = tilingUnder(QStringLiteral("GNOME Shell"), processes);
        for (const QString& key :
             {SystemTiling::edgeDragKey(), SystemTiling::topEdgeDragKey(), SystemTiling::optionAcceleratorKey()})
            EXPECT_FALSE(tiling->enabled(key)) << key.toStdString();
        EXPECT_EQ(log.count(QStringLiteral("找不到 gsettings")), 1);
        EXPECT_TRUE(processes.started().empty());
    }

    // gsettings present but failing (a missing schema): logged, and not reported as switched off.
    LogCapture log;
    SimProcesses processes;
    processes.setRunAnswer(Processes::Finished{1, {}});
    auto tiling = tilingUnder(QStringLiteral("Mutter"), processes);
    tiling->disableDragTiling();
    ASSERT_EQ(processes.started().size(), 1u);
    EXPECT_EQ(processes.started().front().arguments, (QStringList{QStringLiteral("set"), QStringLiteral("org.gnome.mutter"),
                                                                  QStringLiteral("edge-tiling"), QStringLiteral("false")}));
    EXPECT_EQ(log.count(QStringLiteral("关不掉窗口管理器的边缘分屏")), 1);
    EXPECT_EQ(log.count(QStringLiteral("关掉了系统自带的拖动分屏")), 0);
}

TEST(LinuxNativeTiling, OpenboxsEdgeWarpIsReadFromTheFileOpenboxReads)
{
    struct Case {
        const char* what;
        QByteArray user, system;  // null: no such file
        std::uint32_t desktops;
        std::optional<int> warpTime;  // none: no edge action
    };
    const Case cases[] = {
        {"the system's default file", {}, openboxConfig("400"), 4, 400},
        {"the user's file comes first", openboxConfig("0"), openboxConfig("400"), 4, std::nullopt},
        {"the user's own time", openboxConfig(" 250 "), {}, 4, 250},
        {"not set: openbox's default", openboxConfig({}), {}, 4, 400},
        {"no file at all: openbox's default", {}, {}, 4, 400},
        {"not a number reads as 0", openboxConfig("soon"), {}, 4, std::nullopt},
        {"one desktop: nowhere to switch to", {}, openboxConfig("400"), 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenboxDesk desk;
        if (!c.user.isNull()) {
            ASSERT_TRUE(writeFile(desk.userFile(), c.user));
        }
        if (!c.system.isNull()) {
            ASSERT_TRUE(writeFile(desk.systemFile(), c.system));
        }
        desk.desktops = c.desktops;
        auto tiling = desk.tiling();
        const auto action = tiling->edgeAction();
        ASSERT_EQ(action.has_value(), c.warpTime.has_value());
        if (action) {
            EXPECT_EQ(action->windowManager, QStringLiteral("Openbox"));
            EXPECT_TRUE(action->setting.startsWith(QStringLiteral("screenEdgeWarpTime %1").arg(*c.warpTime)))
                << action->setting.toStdString();
        }
        // The edge action is no tiling: the snapper does not stand aside for it.
        for (const QString& key :
             {SystemTiling::edgeDragKey(), SystemTiling::topEdgeDragKey(), SystemTiling::optionAcceleratorKey()})
            EXPECT_FALSE(tiling->enabled(key)) << key.toStdString();
    }
}

TEST(LinuxNativeTiling, SwitchingOpenboxsEdgeWarpOffWritesTheUsersFileAndAsksOpenboxToReadItAgain)
{
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) GTEST_SKIP() << "openbox is not installed";
    OpenboxDesk desk;
    const QByteArray system = openboxConfig("400");
    ASSERT_TRUE(writeFile(desk.systemFile(), system));
    desk.processes.setRunAnswer(Processes::Finished{0, {}});
    auto tiling = desk.tiling();
    ASSERT_TRUE(tiling->edgeAction());
    EXPECT_TRUE(tiling->edgeAction()->setting.endsWith(desk.systemFile())) << tiling->edgeAction()->setting.toStdString();

    LogCapture log;
    tiling->disableDragTiling();
    // The user's file, made from the system's with only that value changed; the system's untouched.
    QByteArray expected = system;
    expected.replace("<screenEdgeWarpTime>400</screenEdgeWarpTime>", "<screenEdgeWarpTime>0</screenEdgeWarpTime>");
    EXPECT_EQ(readFile(desk.userFile()), expected);
    EXPECT_EQ(readFile(desk.systemFile()), system);
    ASSERT_EQ(desk.processes.started().size(), 1u);
    EXPECT_TRUE(desk.processes.started().front().program.endsWith(QStringLiteral("/openbox")));
    EXPECT_EQ(desk.processes.started().front().arguments, QStringList{QStringLiteral("--reconfigure")});
    EXPECT_EQ(log.count(QStringLiteral("分屏：关掉了系统自带的拖动分屏")), 1);
    EXPECT_FALSE(tiling->edgeAction());

    // A user's file without the value gets it inside its mouse section.
    OpenboxDesk unset;
    ASSERT_TRUE(writeFile(unset.userFile(), openboxConfig({})));
    unset.processes.setRunAnswer(Processes::Finished{0, {}});
    auto other = unset.tiling();
    ASSERT_TRUE(other->edgeAction());
    other->disableDragTiling();
    EXPECT_FALSE(other->edgeAction());
    EXPECT_TRUE(readFile(unset.userFile()).contains("<dragThreshold>1</dragThreshold>"));
}

// openbox started with a file of its own names it on the root window, where any X client could
// have put another name: only a file openbox could read as its configuration is changed.
TEST(LinuxNativeTiling, TheFileOpenboxNamesIsTheOneChangedAndOnlyWhenItIsAnOpenboxConfiguration)
{
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) GTEST_SKIP() << "openbox is not installed";
    OpenboxDesk desk;
    desk.processes.setRunAnswer(Processes::Finished{0, {}});
    const QString own = desk.system.filePath(QStringLiteral("session/openbox.xml"));
    ASSERT_TRUE(writeFile(own, openboxConfig("700")));
    ASSERT_TRUE(writeFile(desk.userFile(), openboxConfig("300")));
    desk.named = own;
    auto tiling = desk.tiling();
    ASSERT_TRUE(tiling->edgeAction());
    EXPECT_TRUE(tiling->edgeAction()->setting.startsWith(QStringLiteral("screenEdgeWarpTime 700 · ")));
    tiling->disableDragTiling();
    EXPECT_TRUE(readFile(own).contains("<screenEdgeWarpTime>0</screenEdgeWarpTime>"));
    EXPECT_EQ(readFile(desk.userFile()), openboxConfig("300"));

    LogCapture log;
    const QString profile = desk.home.filePath(QStringLiteral(".profile"));
    const QByteArray script = "export PATH=$HOME/bin:$PATH\n# <mouse> <screenEdgeWarpTime>1</screenEdgeWarpTime>\n";
    ASSERT_TRUE(writeFile(profile, script));
    desk.named = profile;
    tiling->disableDragTiling();
    EXPECT_EQ(readFile(profile), script);
    desk.named = QStringLiteral("relative/rc.xml");
    tiling->disableDragTiling();
    EXPECT_FALSE(QFileInfo::exists(desk.userFile() + QStringLiteral(".tmp")));
    EXPECT_EQ(readFile(desk.userFile()), openboxConfig("300"));
}

TEST(LinuxNativeTiling, XfwmTilingAndEdgeActionsAreReadFromXfconfThenItsFileThenDefaults)
{
    struct Case {
        const char* name;
        bool daemonRuns;
        std::map<QString, QString> channel;
        QByteArray userFile, systemFile;
        bool tiles;
        std::optional<SystemTiling::EdgeAction> edge;
    };
    using EdgeAction = SystemTiling::EdgeAction;
    const EdgeAction snap{QStringLiteral("xfwm4"), QStringLiteral("xfconf xfwm4 /general/snap_to_border"),
                          EdgeAction::Kind::snapsToBorder};
    const EdgeAction wrap{QStringLiteral("xfwm4"), QStringLiteral("xfconf xfwm4 /general/wrap_windows")};
    const std::vector<Case> cases = {
        {"the daemon's values",
         true,
         {{"/general/tile_on_move", "true"}, {"/general/snap_to_border", "true"}, {"/general/wrap_windows", "false"}},
         {},
         {},
         true,
         snap},
        {"the daemon says off",
         true,
         {{"/general/tile_on_move", "false"}, {"/general/snap_to_border", "false"}, {"/general/wrap_windows", "false"}},
         xfwmChannelFile("true"),
         {},
         false,
         {}},
        {"no daemon: the user's file", false, {}, xfwmChannelFile("false"), xfwmChannelFile("true"), false, std::nullopt},
        {"no daemon, no user file: the system's", false, {}, {}, xfwmChannelFile("true"), true, std::nullopt},
        {"nothing says: xfwm4's defaults", false, {}, {}, {}, true, wrap},
        {"a broken file counts as not saying", false, {}, "<channel><property", {}, true, wrap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XfwmDesk desk;
        desk.daemonRuns = c.daemonRuns;
        desk.channel = c.channel;
        const QString file = QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml/xfwm4.xml");
        if (!c.userFile.isEmpty()) {
            ASSERT_TRUE(writeFile(desk.home.path() + file, c.userFile));
        }
        if (!c.systemFile.isEmpty()) {
            ASSERT_TRUE(writeFile(desk.system.path() + file, c.systemFile));
        }
        auto tiling = desk.tiling();
        EXPECT_EQ(tiling->enabled(SystemTiling::edgeDragKey()), c.tiles);
        EXPECT_EQ(tiling->enabled(SystemTiling::topEdgeDragKey()), c.tiles);
        EXPECT_FALSE(tiling->enabled(SystemTiling::optionAcceleratorKey()));
        EXPECT_EQ(tiling->edgeAction(), c.edge);
    }
}

TEST(LinuxNativeTiling, SwitchingXfwmTilingOffSetsEachPropertyThatIsOnThroughXfconf)
{
    XfwmDesk desk;  // nothing set: all three on by xfwm4's defaults
    LogCapture log;
    auto tiling = desk.tiling();
    tiling->disableDragTiling();
    ASSERT_EQ(desk.sets.size(), 3u);
    EXPECT_EQ(desk.sets.front(), (QStringList{"-c", "xfwm4", "-p", "/general/tile_on_move", "-n", "-t", "bool", "-s", "false"}));
    EXPECT_EQ(log.count(QStringLiteral("分屏：关掉了系统自带的拖动分屏")), 1);
    EXPECT_FALSE(tiling->enabled(SystemTiling::edgeDragKey()));
    EXPECT_FALSE(tiling->edgeAction());

    // Without the daemon nothing can be set, and that is said.
    XfwmDesk down;
    down.daemonRuns = false;
    down.tiling()->disableDragTiling();
    EXPECT_EQ(log.count(QStringLiteral("分屏：关不掉 xfwm4 的拖动分屏（xfconf-query 没有成功）")), 1);
}

TEST(LinuxNativeTiling, KWinQuickTilingAndElectricBordersAreReadFromKwinrc)
{
    KWinDesk desk;
    auto tiling = desk.tiling();
    // KWin's defaults: quick tiling at the sides and the top, no desktop switch at the edges.
    EXPECT_TRUE(tiling->enabled(SystemTiling::edgeDragKey()));
    EXPECT_TRUE(tiling->enabled(SystemTiling::topEdgeDragKey()));
    EXPECT_FALSE(tiling->edgeAction());

    // The system's file is read where the user's does not say; the user's wins.
    ASSERT_TRUE(writeFile(desk.system.filePath(QStringLiteral("kwinrc")),
                          "[Windows]\nElectricBorderTiling=false\nElectricBorderMaximize=false\nElectricBorders=2\n"));
    ASSERT_TRUE(writeFile(desk.userFile(), "[Desktops]\nNumber=2\n\n[Windows]\nElectricBorderMaximize[$i]=true\n"));
    EXPECT_FALSE(tiling->enabled(SystemTiling::edgeDragKey()));
    EXPECT_TRUE(tiling->enabled(SystemTiling::topEdgeDragKey()));
    const auto action = tiling->edgeAction();
    ASSERT_TRUE(action);
    EXPECT_EQ(action->windowManager, QStringLiteral("KWin"));
    EXPECT_EQ(action->setting, QStringLiteral("kwinrc [Windows] ElectricBorders=2"));
}

TEST(LinuxNativeTiling, SwitchingKWinTilingOffWritesTheUsersKwinrcAndAsksKWinToReadIt)
{
    KWinDesk desk;
    ASSERT_TRUE(
        writeFile(desk.userFile(),
                  "[Desktops]\nNumber=2\n\n[Windows]\nElectricBorders=1\nFocusPolicy=ClickToFocus\n\n[Xwayland]\nScale=1\n"));
    LogCapture log;
    auto tiling = desk.tiling();
    tiling->disableDragTiling();
    EXPECT_EQ(desk.reconfigured, 1);
    EXPECT_EQ(log.count(QStringLiteral("分屏：关掉了系统自带的拖动分屏")), 1);
    EXPECT_EQ(readFile(desk.userFile()),
              QByteArray("[Desktops]\nNumber=2\n\n[Windows]\nElectricBorders=0\nFocusPolicy=ClickToFocus\n"
                         "ElectricBorderTiling=false\nElectricBorderMaximize=false\n\n[Xwayland]\nScale=1\n"));
    EXPECT_FALSE(tiling->enabled(SystemTiling::edgeDragKey()));
    EXPECT_FALSE(tiling->enabled(SystemTiling::topEdgeDragKey()));
    EXPECT_FALSE(tiling->edgeAction());

    // No file yet: one is made; KWin not answering is said, not taken for success.
    KWinDesk fresh;
    fresh.reconfigureWorks = false;
    fresh.tiling()->disableDragTiling();
    EXPECT_EQ(readFile(fresh.userFile()), QByteArray("[Windows]\nElectricBorderTiling=false\nElectricBorderMaximize=false\n"));
    EXPECT_EQ(log.count(QStringLiteral("分屏：改好了 KWin 的设置，但它没有重新读取")), 1);
}
