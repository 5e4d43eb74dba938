#include "TrayProgramFixture.h"

#include "AccessibilityBus.h"

#include "support/TestPaths.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

namespace x11tests {

// The program from its bundle on a desktop with trayer and an xterm showing known text; a capture
// started from the status menu as the user starts it.
class CaptureSessionOnX11 : public TrayProgramFixture {
protected:
    void SetUp() override
    {
        TrayProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        startDesktop({"trayer", "xdotool", "xterm", "xclock", "import", "xprop"});
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(waitUntil([&] { return trayerPanel().has_value(); })) << "trayer did not start";
        const int xterm = s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("60x12+80+80"),
                                           QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                           QStringLiteral("echo capture test 12345; sleep 600")});
        ASSERT_TRUE(windowOf(xterm)) << "the xterm did not map";
    }

    std::optional<QRect> trayerPanel()
    {
        for (const XWindow& w : windowTree(*s_server))
            if (w.name == QLatin1String("panel") && w.windowClass.contains(QLatin1String("trayer"))) return w.frame;
        return std::nullopt;
    }

    // Writes the configuration document (merged over the defaults) where the program reads it.
    void configure(const QJsonObject& config)
    {
        const QString folder = m_home.path() + QStringLiteral("/config/Tovrane");
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile defaults(folder + QStringLiteral("/com.tovrane.Tovrane.json"));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        const QByteArray document = QJsonDocument(config).toJson(QJsonDocument::Compact);
        defaults.write(
            QJsonDocument(QJsonObject{{QStringLiteral("config.v1"),
                                       QJsonObject{{QStringLiteral("$data"), QString::fromLatin1(document.toBase64())}}}})
                .toJson());
    }

    static int differingPixels(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size()) return -1;
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) n += (a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff);
        return n;
    }

    static double brightness(const QImage& image, const QRect& area)
    {
        double sum = 0;
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                sum += qGray(image.pixel(x, y));
                ++n;
            }
        return n ? sum / n : 0;
    }

    // From the icon: the status menu, then 快捷操作 (four rows up from the bottom) and its fourth
    // row, 开始截图 (below 打开剪贴板历史, 暂停剪贴板记录 and a separator).
    void startCaptureFromTheStatusMenu()
    {
        s_server->xdotool({QStringLiteral("mousemove"), QString::number(m_icon.center().x()),
                           QString::number(m_icon.center().y()), QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(waitUntil([&] { return bigOwnWindows().size() == 1; })) << "the click opened no menu";
        s_server->xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"),
                           QStringLiteral("Up"), QStringLiteral("Right")});
        ASSERT_TRUE(waitUntil([&] { return bigOwnWindows().size() == 2; })) << "the quick actions did not open";
        s_server->xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    }

    // A selection dragged with the mouse as a hand does it: press, a few moves, release.
    void dragSelection(QPoint from, QPoint to)
    {
        s_server->xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                           QStringLiteral("mousedown"), QStringLiteral("1")});
        for (int i = 1; i <= 4; ++i)
            s_server->xdotool({QStringLiteral("mousemove"), QString::number(from.x() + (to.x() - from.x()) * i / 4),
                               QString::number(from.y() + (to.y() - from.y()) * i / 4)});
        s_server->xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    }

    // Waits for the session's panels and for the capture's n-th "capture.ready" line.
    void waitForSession(int n)
    {
        ASSERT_TRUE(waitUntil([&] {
            drain();
            return m_log.count(QStringLiteral("capture.ready displays=1")) >= n;
        })) << "capture "
            << n << " did not start";
        ASSERT_TRUE(waitUntil([&] { return bigOwnWindows().size() == 1; })) << "no capture panel";
    }
    // What the program traced feeding its canvases' discovered controls (with
    // QT_LOGGING_RULES=Tovrane.capture.hover.debug=true): each feed's source, window, the number
    // of controls the canvas then held for it, and the rectangles fed, in screen pixels (top-left).
    struct DiscoveredFeed {
        QString source;
        qulonglong window = 0;
        int total = 0;
        std::vector<QRectF> rects;
    };
    std::vector<DiscoveredFeed> discoveredFeeds()
    {
        drain();
        static const QRegularExpression line(QStringLiteral(
            "capture\\.discovered source=(\\w+) window=(\\d+) total=(\\d+) display=([\\d.]+)x([\\d.]+) rects=(\\S*)"));
        std::vector<DiscoveredFeed> feeds;
        for (auto it = line.globalMatch(m_log); it.hasNext();) {
            const auto m = it.next();
            DiscoveredFeed feed{m.captured(1), m.captured(2).toULongLong(), m.captured(3).toInt(), {}};
            const double displayHeight = m.captured(5).toDouble();
            for (const QString& rect : m.captured(6).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const QStringList v = rect.split(QLatin1Char(','));
                if (v.size() != 4) continue;
                const double y = displayHeight - v[1].toDouble() - v[3].toDouble();
                feed.rects.push_back(QRectF(v[0].toDouble(), y, v[2].toDouble(), v[3].toDouble()));
            }
            feeds.push_back(feed);
        }
        return feeds;
    }

    void waitForEnd(int n)
    {
        ASSERT_TRUE(waitUntil([&] {
            drain();
            return m_log.count(QStringLiteral("capture.hide")) >= n;
        })) << "capture "
            << n << " did not end";
        ASSERT_TRUE(waitUntil([&] { return bigOwnWindows().empty(); })) << "a window was left";
    }
};

// The panel covers the whole screen, tray included, above every window; the xterm and the tray
// show through it dimmed, as the frozen picture under the capture's veil. Moving to another
// desktop ends the capture and leaves no window.
TEST_F(CaptureSessionOnX11, TheStatusMenuStartsACaptureCoveringTheWholeScreenAndADesktopSwitchEndsIt)
{
    // A clock away from the xterm and the tray: the pointer rests on it during the capture, so the
    // clock is the offered target and everything else lies under the veil (over the bare desktop
    // the whole display would be offered, unveiled).
    const int clock = s_server->spawn({QStringLiteral("xclock"), QStringLiteral("-geometry"), QStringLiteral("160x160+700+400")});
    ASSERT_TRUE(windowOf(clock)) << "the clock did not map";
    startProgram();
    const std::optional<QRect> tray = trayerPanel();
    ASSERT_TRUE(tray);
    const QImage before = grabRoot(QStringLiteral("1-before"));
    const QRect screen = before.rect();
    const QRect xtermArea(100, 110, 200, 100);

    startCaptureFromTheStatusMenu();
    ASSERT_TRUE(logged(QStringLiteral("capture.ready displays=1"))) << "no capture started";
    std::vector<XWindow> panels;
    ASSERT_TRUE(waitUntil([&] {
        panels = bigOwnWindows();
        return panels.size() == 1 && panels[0].frame == screen;
    })) << "no panel covers the screen";
    s_server->xdotool({QStringLiteral("mousemove"), QStringLiteral("780"), QStringLiteral("480")});

    // The panel is the topmost client of the window manager's stacking list.
    const QString stacking = s_server->run(
        {QStringLiteral("xprop"), QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    const QString topmost = stacking.trimmed().section(QLatin1Char(' '), -1);
    EXPECT_EQ(topmost.toULongLong(nullptr, 16), panels[0].id.toULongLong(nullptr, 16)) << stacking.toStdString();

    QImage during;
    ASSERT_TRUE(waitUntil([&] {
        during = grabRoot(QStringLiteral("2-capturing"));
        return brightness(during, xtermArea) < brightness(before, xtermArea) - 20;
    })) << "the xterm is not under the capture's veil";
    EXPECT_LT(brightness(during, tray->adjusted(2, 2, -2, -2)), brightness(before, tray->adjusted(2, 2, -2, -2)) - 5)
        << "the tray is not covered";

    s_server->xdotool({QStringLiteral("set_desktop"), QStringLiteral("1")});
    ASSERT_TRUE(logged(QStringLiteral("capture.hide"))) << "the desktop switch did not end the capture";
    EXPECT_TRUE(waitUntil([&] { return bigOwnWindows().empty(); })) << "a window was left";
    s_server->xdotool({QStringLiteral("set_desktop"), QStringLiteral("0")});
}

// The capture shortcut (here Ctrl+Shift+X) typed into a terminal starts the same capture through
// the event tap, and the terminal never receives the key.
TEST_F(CaptureSessionOnX11, TheCaptureShortcutStartsACaptureAndTheTerminalDoesNotGetTheKey)
{
    const QString typed = m_home.file(QStringLiteral("typed.txt"));
    const int terminal = s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("40x6+600+80"),
                                          QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                          QStringLiteral("stty raw -echo; cat > '%1'").arg(typed)});
    const X11Connection::Window window = windowOf(terminal);
    ASSERT_TRUE(window);
    configure(QJsonObject{{QStringLiteral("keyboard"),
                           QJsonObject{{QStringLiteral("captureShortcut"),
                                        QJsonObject{{QStringLiteral("keyCode"), 7}, {QStringLiteral("modifiers"), 1 | 8}}}}}});
    startProgram();
    ASSERT_TRUE(waitUntil([&] {
        if (m_desktop->activeWindow() == window) return true;
        m_desktop->activate(window);
        return false;
    })) << "the terminal did not become active";

    s_server->xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+x")});
    ASSERT_TRUE(logged(QStringLiteral("capture.begin fromMenu=false"))) << "the shortcut started no capture";
    ASSERT_TRUE(logged(QStringLiteral("capture.ready displays=1")));
    EXPECT_TRUE(waitUntil([&] { return bigOwnWindows().size() == 1; }));
    s_server->xdotool({QStringLiteral("set_desktop"), QStringLiteral("1")});
    ASSERT_TRUE(logged(QStringLiteral("capture.hide")));
    s_server->xdotool({QStringLiteral("set_desktop"), QStringLiteral("0")});

    // A key the program does not claim does reach the terminal, so the file shows what arrived.
    ASSERT_TRUE(waitUntil([&] {
        if (m_desktop->activeWindow() == window) return true;
        m_desktop->activate(window);
        return false;
    }));
    s_server->xdotool({QStringLiteral("type"), QStringLiteral("ok")});
    ASSERT_TRUE(waitUntil([&] {
        QFile f(typed);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("ok");
    })) << "the terminal received nothing at all";
    QFile f(typed);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("ok")) << "the terminal received the shortcut";
}

// A selection dragged over the xterm and confirmed with Return leaves as a PNG on the real
// clipboard holding exactly those pixels of the screen; Escape ends a capture with nothing left;
// Control-S writes the selection into the configured save folder.
TEST_F(CaptureSessionOnX11, ADraggedSelectionIsCopiedEscapeCancelsAndTheSaveKeyWritesIntoTheSaveFolder)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) GTEST_SKIP() << "xclip is not installed";
    const QString folder = m_home.file(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(folder));
    configure(
        QJsonObject{{QStringLiteral("capture"), QJsonObject{{QStringLiteral("saveDirectory"), folder + QStringLiteral("\n")}}}});
    startProgram();
    const QImage before = grabRoot(QStringLiteral("3-before-copy")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(before.isNull());

    startCaptureFromTheStatusMenu();
    waitForSession(1);
    const QPoint from(90, 90), to(330, 190);
    dragSelection(from, to);
    grabRoot(QStringLiteral("4-selection"));
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    waitForEnd(1);

    const QString png = m_home.file(QStringLiteral("clipboard.png"));
    QImage copied;
    ASSERT_TRUE(waitUntil([&] {
        s_server->run({QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("xclip -selection clipboard -t image/png -o > '%1'").arg(png)});
        copied = QImage(png, "PNG");
        return !copied.isNull();
    })) << "no PNG on the clipboard";
    copied = copied.convertToFormat(QImage::Format_RGB32);
    EXPECT_NEAR(copied.width(), to.x() - from.x(), 1);
    EXPECT_NEAR(copied.height(), to.y() - from.y(), 1);
    // The same pixels as that place of the screen before the capture (the selection's edge may
    // lie on either side of the pointer's pixel).
    bool same = false;
    for (int dy = -1; dy <= 1 && !same; ++dy)
        for (int dx = -1; dx <= 1 && !same; ++dx)
            same = differingPixels(before.copy(QRect(from + QPoint(dx, dy), copied.size())), copied) == 0;
    EXPECT_TRUE(same) << "the clipboard's picture is not that region of the screen: "
                      << differingPixels(before.copy(QRect(from, copied.size())), copied) << " pixels differ";
    copied.save(QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/capture/x11-5-copied.png")));

    // Escape with no selection ends the capture.
    startCaptureFromTheStatusMenu();
    waitForSession(2);
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    waitForEnd(2);

    // The save key: a file named after the date in the save folder (its trailing line break
    // trimmed), and the capture ends.
    startCaptureFromTheStatusMenu();
    waitForSession(3);
    dragSelection({400, 300}, {520, 380});
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")});
    waitForEnd(3);
    QStringList saved;
    ASSERT_TRUE(waitUntil([&] {
        saved = QDir(folder).entryList({QStringLiteral("截图 *.png")}, QDir::Files);
        return !saved.isEmpty();
    })) << "nothing was saved";
    const QImage file(QDir(folder).filePath(saved.first()));
    EXPECT_NEAR(file.width(), 120, 1);
    EXPECT_NEAR(file.height(), 80, 1);
}

// With no selection the arrow keys move the real pointer by one pixel and by ten with Shift; a
// Shift pressed and released alone turns the colour text that C copies from hex into rgb.
TEST_F(CaptureSessionOnX11, ArrowsNudgeTheRealPointerAndALoneShiftTurnsTheColourIntoRgb)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) GTEST_SKIP() << "xclip is not installed";
    startProgram();
    const auto location = [&] {
        const QString out = s_server->xdotool({QStringLiteral("getmouselocation")});
        const auto m = QRegularExpression(QStringLiteral("x:(\\d+) y:(\\d+)")).match(out);
        return QPoint(m.captured(1).toInt(), m.captured(2).toInt());
    };
    const auto clipboardText = [&] {
        return s_server
            ->run({QStringLiteral("xclip"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")})
            .trimmed();
    };
    // The pointer over the terminal, and the keyboard in the capture's panel: the keys that
    // follow reach the canvas, which has seen the pointer move before them.
    const auto restOverTheTerminal = [&] {
        s_server->xdotool({QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("140")});
        s_server->xdotool({QStringLiteral("mousemove"), QStringLiteral("201"), QStringLiteral("141")});
        ASSERT_TRUE(waitUntil([&] { return location() == QPoint(201, 141); }));
        ASSERT_TRUE(waitUntil([&] {
            const QString focus = s_server->xdotool(
                {QStringLiteral("getwindowfocus"), QStringLiteral("-f"), QStringLiteral("getwindowpid")});
            return focus.trimmed() == QString::number(m_app.processId());
        })) << "the capture's panel did not get the keyboard";
    };

    startCaptureFromTheStatusMenu();
    waitForSession(1);
    restOverTheTerminal();
    const QPoint start = location();
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Right")});
    EXPECT_TRUE(waitUntil([&] { return location() == start + QPoint(1, 0); }))
        << "at " << location().x() << "," << location().y();
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("shift+Right")});
    EXPECT_TRUE(waitUntil([&] { return location() == start + QPoint(11, 0); }))
        << "at " << location().x() << "," << location().y();
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("c")});
    waitForEnd(1);
    QString copied;
    EXPECT_TRUE(waitUntil([&] { return (copied = clipboardText()).startsWith(QLatin1Char('#')); })) << copied.toStdString();

    startCaptureFromTheStatusMenu();
    waitForSession(2);
    restOverTheTerminal();
    // Shift pressed and released alone, then C: the canvas takes them in that order.
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Shift_L")});
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("c")});
    waitForEnd(2);
    EXPECT_TRUE(waitUntil([&] { return (copied = clipboardText()).startsWith(QLatin1String("rgb(")); })) << copied.toStdString();
}

// Over a frozen xterm the pointer's window is analysed for controls in its pixels, and the canvas
// then holds the regions found for that window, all inside its frame (title bar included).
TEST_F(CaptureSessionOnX11, HoveringAWindowOffersItsVisuallyDetectedRegions)
{
    startProgram({QStringLiteral("QT_LOGGING_RULES=Tovrane.capture.hover.debug=true")});
    std::optional<QRect> terminal;
    for (const XWindow& w : windowTree(*s_server))
        if (w.windowClass.contains(QLatin1String("xterm"), Qt::CaseInsensitive)) terminal = w.frame;
    ASSERT_TRUE(terminal) << "no xterm";
    startCaptureFromTheStatusMenu();
    waitForSession(1);
    s_server->xdotool(
        {QStringLiteral("mousemove"), QString::number(terminal->center().x()), QString::number(terminal->center().y())});
    s_server->xdotool(
        {QStringLiteral("mousemove"), QString::number(terminal->center().x() + 1), QString::number(terminal->center().y() + 1)});
    std::optional<DiscoveredFeed> found;
    EXPECT_TRUE(waitUntil([&] {
        for (const DiscoveredFeed& feed : discoveredFeeds())
            if (feed.source == QLatin1String("visual") && feed.total > 0 && !feed.rects.empty()
                && terminal->adjusted(-8, -32, 8, 8).contains(feed.rects.front().toAlignedRect()))
                found = feed;
        return found.has_value();
    })) << "no regions for the terminal at "
        << terminal->x() << "," << terminal->y() << " " << terminal->width() << "x" << terminal->height();
    if (found) {
        for (const QRectF& r : found->rects)
            EXPECT_TRUE(QRectF(terminal->adjusted(-8, -32, 8, 8)).contains(r))
                << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    waitForEnd(1);
}

// With the desktop's accessibility bus running and a Qt window that joins it, hovering one of its
// buttons during a capture asks the accessibility probe, whose answer adds the button's frame.
TEST_F(CaptureSessionOnX11, HoveringAQtButtonAddsTheFrameTheAccessibilityProbeFinds)
{
    AccessibilityBus bus(m_home.path(), s_server->display());
    if (bus.accessibilityAddress().isEmpty()) GTEST_SKIP() << bus.why().toStdString();
    const QString framesFile = m_home.file(QStringLiteral("controls.txt"));
    s_server->spawn({QCoreApplication::applicationDirPath() + QStringLiteral("/tovrane_x11_qt_client"),
                     QStringLiteral("--controls"), framesFile},
                    bus.clientEnvironment());
    // The client rewrites its widgets' frames every 0.3 s: wait until they stay the same.
    QString frames, last;
    int steady = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            QFile f(framesFile);
            frames = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
            steady = !frames.isEmpty() && frames == last ? steady + 1 : 0;
            last = frames;
            return steady >= 3;
        },
        std::chrono::seconds(30)))
        << "the test window did not settle";
    std::optional<QRectF> button;
    for (const QString& line : frames.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList v = line.split(QLatin1Char(' '));
        if (v.size() == 5 && v[0] == QLatin1String("button") && !button)
            button = QRectF(v[1].toDouble(), v[2].toDouble(), v[3].toDouble(), v[4].toDouble());
    }
    ASSERT_TRUE(button) << frames.toStdString();
    // The client has joined the accessibility bus before the probe is first asked (once per
    // 6-point cell: an answer from before it joined would hold nothing).
    ASSERT_TRUE(waitUntil([&] { return bus.registeredApplications() >= 1; }, std::chrono::seconds(30)))
        << "the test window did not join the accessibility bus";
    s_server->xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("Tovrane test controls"),
                       QStringLiteral("windowactivate")});

    startProgram({QStringLiteral("QT_LOGGING_RULES=Tovrane.capture.hover.debug=true"),
                  QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + bus.sessionAddress()});
    startCaptureFromTheStatusMenu();
    waitForSession(1);
    // Hovering the button's middle asks the probe, whose answer holds the button.
    const auto hasButton = [&] {
        for (const DiscoveredFeed& feed : discoveredFeeds())
            if (feed.source == QLatin1String("probe"))
                for (const QRectF& r : feed.rects)
                    if (std::abs(r.left() - button->left()) <= 1 && std::abs(r.top() - button->top()) <= 1
                        && std::abs(r.right() - button->right()) <= 1 && std::abs(r.bottom() - button->bottom()) <= 1)
                        return true;
        return false;
    };
    s_server->xdotool(
        {QStringLiteral("mousemove"), QString::number(int(button->center().x())), QString::number(int(button->center().y()))});
    EXPECT_TRUE(waitUntil(hasButton, std::chrono::seconds(30)))
        << "button " << button->x() << "," << button->y() << " " << button->width() << "x" << button->height();
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    waitForEnd(1);
}

}  // namespace x11tests
