// The capture panel on a real X server beside the same canvas on the offscreen platform: each
// piece of chrome lies where the canvas puts it on both, read in canvas points; and the panel as
// the X server shows it, into build/screenshots/capture/x11/.
#include "Capture/CaptureCanvasScenario.h"
#include "Platform/Sim/SimHost.h"
#include "XServerSuite.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <memory>

class CaptureCanvasOnX11 : public XServerSuite {};

TEST_F(CaptureCanvasOnX11, TheChromeLiesWhereItDoesOffscreen)
{
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/tovrane_capture_canvas_helper");
    QProcess panel;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), s_server->display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    panel.setProcessEnvironment(env);
    panel.start(helper, {});
    ASSERT_TRUE(panel.waitForStarted(10000));
    struct Stop {
        QProcess& p;
        ~Stop()
        {
            p.kill();
            p.waitForFinished(5000);
        }
    } stop{panel};
    QStringList onX11;
    QElapsedTimer waited;
    waited.start();
    while (!onX11.contains(QStringLiteral("ready")) && waited.elapsed() < 30000) {
        panel.waitForReadyRead(1000);
        while (panel.canReadLine()) onX11 << QString::fromUtf8(panel.readLine()).trimmed();
    }
    ASSERT_TRUE(onX11.contains(QStringLiteral("ready"))) << panel.readAllStandardError().toStdString();
    onX11.removeAll(QStringLiteral("ready"));
    EXPECT_TRUE(onX11.removeAll(QStringLiteral("panel-covers-screen yes")) == 1) << onX11.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(onX11.removeAll(QStringLiteral("canvas-has-focus yes")) == 1) << onX11.join(QLatin1Char('\n')).toStdString();

    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/capture/x11"));
    ASSERT_TRUE(QDir().mkpath(folder));
    s_server->run({QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"), folder + QStringLiteral("/canvas-chrome.png")});
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/canvas-chrome.png")));

    // The same canvas here, on the offscreen platform, at the X server's screen size.
    SimHost::Scope sim;
    const QSize size(1280, 1024);
    CaptureCanvas canvas(CaptureImage{CaptureCanvasScenario::desktop(size), Size{1280, 1024}}, CaptureMode::image, {}, {},
                         std::nullopt, false, 1.0);
    canvas.show();
    CaptureCanvasScenario::stage(canvas);
    const QStringList offscreen = CaptureCanvasScenario::geometry(canvas);
    EXPECT_EQ(onX11, offscreen);
    for (const QString& line : onX11) EXPECT_FALSE(line.endsWith(QStringLiteral("hidden"))) << line.toStdString();
}
