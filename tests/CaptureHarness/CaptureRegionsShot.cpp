// tovrane_capture_regions_shot <out.png> [<x> <y>]
//     Freezes every screen of $DISPLAY with its window list, runs the visual region detection on
//     every window target and writes the first screen's still with the windows (grey) and the
//     regions found (coloured) outlined. Prints "window <number> <x> <y> <width> <height> regions
//     <count>" per target (top-left points), each followed by its "region <x> <y> <width> <height>"
//     lines. With a point (global top-left points) the
//     accessibility probe is asked there and its answer printed as "probe ok|failed <ms>" and one
//     "control <x> <y> <width> <height>" line per rectangle (global top-left points).

#include "Capture/CaptureAXProbe.h"
#include "Capture/CaptureVisualRegions.h"
#include "Capture/FrozenScreen.h"
#include "Platform/Host.h"

#include <QApplication>
#include <QPainter>
#include <QPen>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

void shotSay(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        shotSay(QStringLiteral("usage: tovrane_capture_regions_shot <out.png> [x y]"));
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    std::optional<Point> probeAt;
    if (argc >= 4) probeAt = Point{std::atof(argv[2]), std::atof(argv[3])};
    Host::install(makeLinuxHost());
    Host::current().start();

    std::shared_ptr<CaptureAXProbe> probe;
    FrozenScreen::captureAll({}, nullptr, [&](FrozenScreen::Result result) {
        if (!std::holds_alternative<std::vector<FrozenScreen>>(result)) {
            shotSay(QStringLiteral("capture failed"));
            QApplication::exit(1);
            return;
        }
        const auto screens = std::get<std::vector<FrozenScreen>>(result);
        if (screens.empty()) {
            QApplication::exit(1);
            return;
        }
        const FrozenScreen& screen = screens.front();
        const double height = screen.photo.size.height;
        const double scale = screen.photo.image.width() / screen.photo.size.width;
        QImage shot = screen.photo.image.convertToFormat(QImage::Format_RGB32);
        QPainter p(&shot);
        p.scale(scale, scale);
        int colour = 0;
        for (const CaptureWindowTarget& target : screen.windowTargets) {
            const std::vector<Rect> found = CaptureVisualRegions::detect(screen.photo, target.localRect);
            const Rect& w = target.localRect;
            shotSay(QStringLiteral("window %1 %2 %3 %4 %5 regions %6")
                        .arg(target.windowID)
                        .arg(w.minX())
                        .arg(height - w.maxY())
                        .arg(w.width())
                        .arg(w.height())
                        .arg(found.size()));
            p.setPen(QPen(QColor(120, 120, 120), 3));
            p.drawRect(QRectF(w.minX(), height - w.maxY(), w.width(), w.height()));
            for (const Rect& r : found) {
                shotSay(QStringLiteral("region %1 %2 %3 %4").arg(r.minX()).arg(height - r.maxY()).arg(r.width()).arg(r.height()));
                p.setPen(QPen(QColor::fromHsv((colour++ * 47) % 360, 230, 230), 1.5));
                p.drawRect(QRectF(r.minX(), height - r.maxY(), r.width(), r.height()).adjusted(0.75, 0.75, -0.75, -0.75));
            }
        }
        p.end();
        shot.save(out);
        shotSay(QStringLiteral("saved"));
        if (!probeAt) {
            QApplication::exit(0);
            return;
        }
        for (const CaptureWindowTarget& target : screen.windowTargets) {
            if (!target.axFrame.contains(*probeAt)) continue;
            probe = CaptureAXProbe::make([axFrame = screen.axFrame](const CaptureAXProbe::Answer& a) {
                shotSay(QStringLiteral("probe %1 %2").arg(a.ok ? "ok" : "failed").arg(a.elapsedMs));
                for (const Rect& r : a.localControls)
                    shotSay(QStringLiteral("control %1 %2 %3 %4")
                                .arg(axFrame.minX() + r.minX())
                                .arg(axFrame.maxY() - r.maxY())
                                .arg(r.width())
                                .arg(r.height()));
                QApplication::exit(0);
            });
            CaptureAXProbe::Request request;
            request.displayID = screen.displayID;
            request.screenAXFrame = screen.axFrame;
            request.target = target;
            request.axPoint = *probeAt;
            request.cell = {target.windowID, std::int64_t(std::floor(probeAt->x / 6)), std::int64_t(std::floor(probeAt->y / 6))};
            request.mayRetry = false;
            probe->ask(request);
            return;
        }
        shotSay(QStringLiteral("no window at the point"));
        QApplication::exit(0);
    });
    QTimer::singleShot(20000, [] { QApplication::exit(3); });
    return app.exec();
}
