// The capture panel on a real X server beside the same canvas on the offscreen platform: each
// piece of chrome lies where the canvas puts it on both, read in canvas points; every toolbar
// button shows its icon; and the panel as the X server shows it, into build/screenshots/capture/x11/.
#include "Capture/CaptureCanvasScenario.h"
#include "Platform/Sim/SimHost.h"
#include "XServerSuite.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMap>
#include <QProcess>

#include <QSize>
#include <cstdlib>
#include <memory>

class CaptureCanvasOnX11 : public XServerSuite { };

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

    QStringList buttons;
    for (const QString& line : onX11)
        if (line.startsWith(QLatin1String("button "))) buttons << line;
    for (const QString& line : buttons) onX11.removeAll(line);

    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/capture/x11"));
    ASSERT_TRUE(QDir().mkpath(folder));
    s_server->run({QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"),
                   folder + QStringLiteral("/canvas-chrome.png")});
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/canvas-chrome.png")));

    // Every button shows its icon as the X server draws it: inside the icon's 15-pixel square in
    // the button's middle, pixels of the ink (pale on a disabled button) stand out from the
    // button's own flat background, which is all a button without its icon shows there.
    const QImage shot(folder + QStringLiteral("/canvas-chrome.png"));
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(buttons.size(), 8) << "the toolbar's buttons";
    for (const QString& line : buttons) {
        const QStringList f = line.split(QLatin1Char(' '));
        ASSERT_EQ(f.size(), 6) << line.toStdString();
        const QRect button(f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt());
        const QRect icon(button.center() - QPoint(7, 7), QSize(15, 15));
        ASSERT_TRUE(shot.rect().contains(icon)) << line.toStdString();
        // The background: the colour most often seen along the button's inner edge.
        QMap<QRgb, int> edge;
        for (int x = button.left() + 6; x < button.right() - 5; ++x) ++edge[shot.pixel(x, button.top() + 2)];
        QRgb background = edge.firstKey();
        for (auto it = edge.cbegin(); it != edge.cend(); ++it)
            if (it.value() > edge.value(background)) background = it.key();
        int ink = 0;
        for (int y = icon.top(); y <= icon.bottom(); ++y)
            for (int x = icon.left(); x <= icon.right(); ++x) {
                const QRgb p = shot.pixel(x, y);
                ink += std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background))
                           + std::abs(qBlue(p) - qBlue(background))
                       >= 30;
            }
        EXPECT_GE(ink, 12) << "no icon drawn: " << line.toStdString();
    }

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
