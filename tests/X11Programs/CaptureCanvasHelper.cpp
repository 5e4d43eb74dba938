// The capture panel on a real X server: shows one canvas over a generated desktop in its panel on
// the primary screen, stages the chrome scenario, prints the chrome's geometry in canvas points and
// each toolbar button's place on the screen ("button <symbol> x y w h"), followed by "ready", and
// stays up until killed (at most a minute).
#include "Capture/CaptureCanvas.h"
#include "Capture/CapturePanel.h"
#include "Capture/CaptureCanvasScenario.h"
#include "Capture/CaptureToolButton.h"
#include "Capture/CaptureToolbar.h"
#include "Platform/Sim/SimHost.h"
#include "support/BundleSymbols.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <QSize>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    useBundleSymbols();
    SimHost::Scope sim;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen->geometry().size();
    auto* canvas = new CaptureCanvas(
        CaptureImage{CaptureCanvasScenario::desktop(size), Size{double(size.width()), double(size.height())}}, CaptureMode::image,
        {}, {}, std::nullopt, false, 1.0);
    CapturePanel panel(screen, canvas);
    panel.present();
    QTimer::singleShot(1500, [&] {
        CaptureCanvasScenario::stage(*canvas);
        QApplication::processEvents();
        for (const QString& line : CaptureCanvasScenario::geometry(*canvas)) std::printf("%s\n", qPrintable(line));
        // Each shown toolbar button by its symbol, in screen pixels: where the X server shows it.
        if (canvas->loadedToolbar)
            for (const CaptureToolButton* button : canvas->loadedToolbar->findChildren<CaptureToolButton*>()) {
                if (!button->isVisible()) continue;
                const QRect r(button->mapToGlobal(QPoint(0, 0)), button->size());
                std::printf("button %s %d %d %d %d\n", qPrintable(button->glyph().value_or(QStringLiteral("preview"))), r.x(),
                            r.y(), r.width(), r.height());
            }
        // The panel covers its screen and the canvas has the keyboard.
        const QRect frame = panel.frameGeometry(), want = screen->geometry();
        std::printf(
            "panel-covers-screen %s\n",
            frame == want
                ? "yes"
                : qPrintable(
                    QStringLiteral("no %1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
        std::printf("canvas-has-focus %s\n", QApplication::focusWidget() == canvas ? "yes" : "no");
        std::printf("ready\n");
        std::fflush(stdout);
    });
    QTimer::singleShot(60000, &app, &QApplication::quit);
    return app.exec();
}
