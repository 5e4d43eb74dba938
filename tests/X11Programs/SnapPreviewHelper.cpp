// Shows the snap preview for one frame (top-left coordinates: x y width height) on the X server of
// DISPLAY, as the running program would, and stays until it is ended. Prints "composited" or
// "plain" once the preview shows.
#include "Platform/ApplicationControl.h"
#include "Platform/Host.h"
#include "Shared/Window/ScreenGeometry.h"
#include "Window/SnapPreview.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 5) return 2;
    const Rect frame(std::atof(argv[1]), std::atof(argv[2]), std::atof(argv[3]), std::atof(argv[4]));
    Host::install(makeLinuxHost());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovrane"));
    QApplication::setQuitOnLastWindowClosed(false);
    Host::current().start();
    SnapPreview preview;
    QTimer::singleShot(0, [&] {
        preview.show(ScreenGeometry::appKitRect(frame));
        std::puts(Host::current().application().windowsComposited() ? "composited" : "plain");
        std::fflush(stdout);
    });
    return app.exec();
}
