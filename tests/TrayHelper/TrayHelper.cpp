// tovrane_tray_helper grab <file.png> [x y width height [zoom]]
//     Grabs the screen of $DISPLAY (or that part of it, enlarged `zoom` times) into <file.png>.
// tovrane_tray_helper show [--attention] <symbols folder>
//     Shows the status item on the system tray over fakes (read-out off; every permission granted
//     and the event tap running, or the tap stopped with --attention). Prints "ready" once the item
//     is up, and "menu: <rows>" each time its menu has opened (rows joined by " | ").
// tovrane_tray_helper pictures
//     Two status items on the system tray, each showing a picture with opaque, half-transparent
//     and clear pixels: the first in red, then in blue on the line "change" on its input; the
//     second in blue from the start. On the line "cover" a window covers the first item's icon
//     until the server has shown it, and goes. Prints "ready" once both are up, and "changed" or
//     "uncovered" once a command is done.

#include "App/AppState.h"
#include "App/StatusMenu.h"
#include "Platform/Host.h"
#include "Platform/StatusBar.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/UI/Symbol.h"
#include "support/FakeStatusMenuLinks.h"

#include <QApplication>
#include <QColor>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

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
    QPixmap shot = argc >= 7
                       ? screen->grabWindow(0, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]))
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
    QObject::connect(menu.menu(), &QMenu::aboutToShow,
                     [&menu] { QTimer::singleShot(0, [&menu] { say(QStringLiteral("menu: ") + rowsOf(*menu.menu())); }); });
    QObject::connect(menu.menu(), &QMenu::aboutToHide, [] { say(QStringLiteral("menu closed")); });
    QTimer::singleShot(0, [] { say(QStringLiteral("ready")); });
    return QApplication::exec();
}

StatusImage picture(const QColor& colour)
{
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(2, 2, 9, 20), colour);
    QColor half = colour;
    half.setAlpha(128);
    painter.setBrush(half);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(12, 4, 10, 16));
    painter.end();
    StatusImage status;
    status.image = image;
    return status;
}

int pictures(int argc, char** argv)
{
    Host::install(makeLinuxHost());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovrane"));
    QApplication::setQuitOnLastWindowClosed(false);
    Host::current().start();
    const std::unique_ptr<StatusItem> first = Host::current().statusBar().makeItem(StatusItem::squareLength);
    const std::unique_ptr<StatusItem> second = Host::current().statusBar().makeItem(StatusItem::squareLength);
    first->setImage(picture(Qt::red));
    second->setImage(picture(Qt::blue));
    QWidget cover(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    cover.setAutoFillBackground(true);
    QPalette palette = cover.palette();
    palette.setColor(QPalette::Window, Qt::green);
    cover.setPalette(palette);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64];
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0) {
            QApplication::quit();
            return;
        }
        const QByteArray command = QByteArray(line, int(n)).trimmed();
        if (command == "change") {
            first->setImage(picture(Qt::blue));
            say(QStringLiteral("changed"));
        } else if (command.startsWith("cover ")) {
            // "cover x y width height": a window over that part of the screen, shown and taken away.
            const QList<QByteArray> at = command.split(' ');
            if (at.size() != 5) return;
            cover.setGeometry(at[1].toInt(), at[2].toInt(), at[3].toInt(), at[4].toInt());
            cover.show();
            // A grab of the screen answers only once the server has done what was asked before it.
            QGuiApplication::primaryScreen()->grabWindow(0, at[1].toInt(), at[2].toInt(), 1, 1);
            cover.hide();
            QGuiApplication::primaryScreen()->grabWindow(0, at[1].toInt(), at[2].toInt(), 1, 1);
            say(QStringLiteral("uncovered"));
        }
    });
    QTimer::singleShot(0, [] { say(QStringLiteral("ready")); });
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv)
{
    // On the X server of $DISPLAY, whatever platform the test itself runs on.
    qputenv("QT_QPA_PLATFORM", "xcb");
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("grab")) return grab(argc, argv);
    if (mode == QLatin1String("show")) return show(argc, argv);
    if (mode == QLatin1String("pictures")) return pictures(argc, argv);
    std::fprintf(stderr, "usage: tovrane_tray_helper grab <file.png> | show [--attention] <symbols folder> | pictures\n");
    return 2;
}
