// tovrane_tray_helper grab <file.png> [x y width height [zoom]]
//     Grabs the screen of $DISPLAY (or that part of it, enlarged `zoom` times) into <file.png>.
// tovrane_tray_helper show [--attention] <symbols folder>
//     Shows the status item on the system tray over fakes (read-out off; every permission granted
//     and the event tap running, or the tap stopped with --attention). Prints "ready" once the item
//     is up, and "menu: <rows>" each time its menu has opened (rows joined by " | ").

#include "App/AppState.h"
#include "App/StatusMenu.h"
#include "Platform/Host.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/UI/Symbol.h"
#include "support/FakeStatusMenuLinks.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

QString rowsOf(const QMenu& menu)
{
    QStringList rows;
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) continue;
        rows << a->text();
        if (a->menu())
            for (QAction* inner : a->menu()->actions())
                if (!inner->isSeparator()) rows << QStringLiteral("  ") + inner->text();
    }
    return rows.join(QStringLiteral(" | "));
}

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

int grab(int argc, char** argv)
{
    if (argc < 3) return 2;
    QApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 1;
    QPixmap shot = argc >= 7 ? screen->grabWindow(0, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                                                   std::atoi(argv[6]))
                             : screen->grabWindow(0);
    if (argc >= 8) shot = shot.scaled(shot.size() * std::atoi(argv[7]), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return shot.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}

int show(int argc, char** argv)
{
    bool attention = false;
    QString symbols;
    for (int i = 2; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--attention"))
            attention = true;
        else
            symbols = arg;
    }
    Host::install(makeLinuxHost());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovrane"));
    QApplication::setQuitOnLastWindowClosed(false);
    Host::current().start();
    if (!symbols.isEmpty()) Symbol::setFolder(symbols);

    ConfigStore::shared().editConfig([](AppConfig& c) { c.performance.enabled = false; });
    AppState state;
    state.accessibilityGranted.set(true);
    state.inputMonitoringGranted.set(true);
    state.eventTapRunning.set(!attention);
    FakeClipboardLink clipboard;
    FakePerformance performance;
    FakeUpdater updater;
    FakeScreenPins pins;
    StatusMenu menu(ConfigStore::shared(), state, clipboard, nullptr, {}, {}, {}, {},
                    StatusMenu::Neighbours{performance, updater, pins});
    QObject::connect(menu.menu(), &QMenu::aboutToShow, [&menu] {
        QTimer::singleShot(0, [&menu] { say(QStringLiteral("menu: ") + rowsOf(*menu.menu())); });
    });
    QTimer::singleShot(0, [] { say(QStringLiteral("ready")); });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    // On the X server of $DISPLAY, whatever platform the test itself runs on.
    qputenv("QT_QPA_PLATFORM", "xcb");
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("grab")) return grab(argc, argv);
    if (mode == QLatin1String("show")) return show(argc, argv);
    std::fprintf(stderr, "usage: tovrane_tray_helper grab <file.png> | show [--attention] <symbols folder>\n");
    return 2;
}
