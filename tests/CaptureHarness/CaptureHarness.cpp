// tovrane_capture_harness [output folder]
//     Freezes every screen of $DISPLAY with its window list and shows the capture canvas on each
//     in its full-screen panel. Prints "ready" once a panel has the keyboard, then one line per callback:
//       selection <x> <y> <width> <height>   (pixels of the photo, rows downwards)
//       copy <file.png>                       (the selection rendered with its marks)
//       probe <window number> <x> <y>
//       color <text>                          (the colour at the system pointer)
//       save <0|1>, pin, copyText, scroll, restore <0|1>, history <0|1>, windowsOnly
//       cancel                                (and the program ends)

#include "Capture/CaptureCanvas.h"
#include "Capture/CapturePanel.h"
#include "Capture/FrozenScreen.h"
#include "Platform/Host.h"
#include "Platform/Pointer.h"
#include "support/BundleSymbols.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

struct HarnessDisplay {
    FrozenScreen frozen;
    CapturePanel* panel = nullptr;
    CaptureCanvas* canvas = nullptr;
};

// The keyboard pointer moved by whole pixels: the next pixel centre, the system pointer parked on
// the screen position of that point, and the canvas told where both are.
void nudgeHarnessPointer(HarnessDisplay& d, int dx, int dy)
{
    CaptureCanvas& canvas = *d.canvas;
    Point from;
    if (canvas.keyboardPointer)
        from = canvas.keyboardPointer->pixelCenter;
    else if (canvas.pointer)
        from = *canvas.pointer;
    else {
        const QPoint local = canvas.mapFromGlobal(QCursor::pos());
        from = canvas.fromWidget(QPointF(local) + QPointF(0.5, 0.5));
    }
    const Point to = canvas.photo.nudgedPointer(from, dx, dy);
    const QPointF widget = canvas.toWidget(to);
    const QPoint parkedWidget(int(std::floor(widget.x())), int(std::floor(widget.y())));
    const QPoint global = canvas.mapToGlobal(parkedWidget);
    // The window system's top-left coordinates of that point.
    const Rect ax = d.frozen.axFrame;
    const QRect screen = d.panel->geometry();
    Host::current().pointer().warp({ax.minX() + (global.x() - screen.x()), ax.minY() + (global.y() - screen.y())});
    canvas.nudgePointer(to, canvas.fromWidget(QPointF(parkedWidget)));
}

void writeCopy(const CaptureCanvas& canvas, const QString& folder)
{
    static int count = 0;
    if (!canvas.selection()) return;
    const auto image = canvas.photo.render(*canvas.selection(), canvas.annotations.marks, canvas.polygon);
    const auto png = image ? CaptureImage::pngData(*image) : std::nullopt;
    if (!png) {
        say(QStringLiteral("copy failed"));
        return;
    }
    const QString path = QDir(folder).filePath(QStringLiteral("capture-%1.png").arg(++count));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*png) != png->size()) {
        say(QStringLiteral("copy failed"));
        return;
    }
    say(QStringLiteral("copy %1").arg(path));
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    useBundleSymbols();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    Host::install(makeLinuxHost());
    Host::current().start();

    std::vector<std::unique_ptr<HarnessDisplay>> displays;
    FrozenScreen::captureAll({}, nullptr, [&](FrozenScreen::Result result) {
        if (!std::holds_alternative<std::vector<FrozenScreen>>(result)) {
            say(QStringLiteral("capture failed"));
            QApplication::exit(1);
            return;
        }
        for (const FrozenScreen& frozen : std::get<std::vector<FrozenScreen>>(result)) {
            QScreen* screen = nullptr;
            for (QScreen* s : QGuiApplication::screens())
                if (s->geometry().size() == QSizeF(frozen.axFrame.width(), frozen.axFrame.height()).toSize()) screen = s;
            auto d = std::make_unique<HarnessDisplay>();
            d->frozen = frozen;
            auto* canvas = new CaptureCanvas(frozen.photo, CaptureMode::image, frozen.windowRects, frozen.windowTargets,
                                             std::nullopt, false, std::nullopt);
            d->canvas = canvas;
            d->panel = new CapturePanel(screen, canvas);
            HarnessDisplay* display = d.get();
            canvas->onSelectionChanged = [canvas] {
                if (!canvas->selection()) return;
                const Rect r = canvas->photo.pixelRect(*canvas->selection());
                say(QStringLiteral("selection %1 %2 %3 %4").arg(r.minX()).arg(r.minY()).arg(r.width()).arg(r.height()));
            };
            canvas->onCopy = [canvas, folder] { writeCopy(*canvas, folder); };
            canvas->onCancel = [] {
                say(QStringLiteral("cancel"));
                QApplication::exit(0);
            };
            canvas->onProbeElement = [](const CaptureWindowTarget& t, Point p) {
                say(QStringLiteral("probe %1 %2 %3").arg(t.windowID).arg(p.x).arg(p.y));
            };
            canvas->onCopyColor = [canvas] {
                const QPoint local = canvas->mapFromGlobal(QCursor::pos());
                // The parked position of the keyboard pointer, or the centre of the pixel under the pointer.
                Point at = canvas->fromWidget(QPointF(local));
                if (!(canvas->keyboardPointer && canvas->keyboardPointer->systemPosition == at))
                    at = canvas->fromWidget(QPointF(local) + QPointF(0.5, 0.5));
                const auto text = canvas->colorToCopy(at);
                say(QStringLiteral("color %1").arg(text.value_or(QStringLiteral("none"))));
            };
            canvas->onSave = [](bool as) { say(QStringLiteral("save %1").arg(as ? 1 : 0)); };
            canvas->onPin = [] { say(QStringLiteral("pin")); };
            canvas->onCopyText = [] { say(QStringLiteral("copyText")); };
            canvas->onScrollCapture = [] { say(QStringLiteral("scroll")); };
            canvas->onRestoreRegion = [](bool older) { say(QStringLiteral("restore %1").arg(older ? 1 : 0)); };
            canvas->onStepCaptureHistory = [](bool older) { say(QStringLiteral("history %1").arg(older ? 1 : 0)); };
            canvas->onToggleWindowsOnly = [] { say(QStringLiteral("windowsOnly")); };
            canvas->onNudgePointer = [display](int dx, int dy) { nudgeHarnessPointer(*display, dx, dy); };
            // Where the selection is whenever it moved, keys and their repeats included (which
            // tell nobody): looked at every 10 ms.
            auto* placement = new QTimer(canvas);
            QObject::connect(placement, &QTimer::timeout, [canvas, last = std::optional<Rect>()]() mutable {
                const std::optional<Rect> now = canvas->selection();
                if (!now || (last && *last == *now)) return;
                last = now;
                const Rect r = canvas->photo.pixelRect(*now);
                say(QStringLiteral("placed %1 %2 %3 %4").arg(r.minX()).arg(r.minY()).arg(r.width()).arg(r.height()));
            });
            placement->start(10);
            display->panel->present();
            displays.push_back(std::move(d));
        }
        // Ready once a panel holds the keyboard: keys sent before the window manager has given it the
        // focus would go to the window under the panels.
        auto* keyboard = new QTimer(&app);
        QObject::connect(keyboard, &QTimer::timeout, [keyboard, &displays] {
            for (const auto& d : displays)
                if (d->panel->isKey()) {
                    keyboard->stop();
                    say(QStringLiteral("ready"));
                    return;
                }
        });
        keyboard->start(10);
    });
    const int code = app.exec();
    for (auto& d : displays) delete d->panel;
    return code;
}
