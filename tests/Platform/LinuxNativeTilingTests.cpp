#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Linux/LinuxNativeTiling.h"
#include "Platform/Processes.h"
#include "Platform/Sim/SimProcesses.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
        if (m_had) qputenv(m_name, m_old);
        else qunsetenv(m_name);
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

} // namespace LinuxNativeTilingFixtures

using namespace LinuxNativeTilingFixtures;

TEST(LinuxNativeTiling, OtherWindowManagersHaveNoEdgeTiling)
{
    LogCapture log;
    SimProcesses processes;
    auto tiling = tilingUnder(QStringLiteral("Openbox"), processes);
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
    get.start(QStringLiteral("gsettings"), {QStringLiteral("get"), QStringLiteral("org.gnome.mutter"), QStringLiteral("edge-tiling")});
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
        for (const QString& key : {SystemTiling::edgeDragKey(), SystemTiling::topEdgeDragKey(), SystemTiling::optionAcceleratorKey()})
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
    EXPECT_EQ(processes.started().front().arguments,
              (QStringList{QStringLiteral("set"), QStringLiteral("org.gnome.mutter"), QStringLiteral("edge-tiling"),
                           QStringLiteral("false")}));
    EXPECT_EQ(log.count(QStringLiteral("关不掉窗口管理器的边缘分屏")), 1);
    EXPECT_EQ(log.count(QStringLiteral("关掉了系统自带的拖动分屏")), 0);
}
