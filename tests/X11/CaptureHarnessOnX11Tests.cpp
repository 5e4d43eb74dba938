// The capture canvas on a real X server, driven by xdotool like a user: tests/CaptureHarness
// freezes the screen (an xterm with a solid background and an xclock on it) and reports what the
// canvas does.
#include "WindowManagerWaits.h"
#include "XServerSuite.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

class CaptureHarnessOnX11 : public XServerSuite {
protected:
    void TearDown() override
    {
        if (harness) {
            harness->kill();
            harness->waitForFinished(5000);
        }
        if (s_server) s_server->endClients();
    }

    // The xterm's window id once it is on screen.
    QString startDesktop()
    {
        s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-bg"), QStringLiteral("#1A2B3C"), QStringLiteral("-fg"),
                         QStringLiteral("#1A2B3C"), QStringLiteral("-geometry"), QStringLiteral("60x16+200+150")});
        s_server->spawn({QStringLiteral("xclock"), QStringLiteral("-geometry"), QStringLiteral("160x160+800+500")});
        QString id;
        waitUntil(
            [&] {
                id = s_server
                         ->xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                                    QStringLiteral("xterm")})
                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                         .value(0);
                const bool clock = !s_server
                                        ->xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                   QStringLiteral("--class"), QStringLiteral("xclock")})
                                        .trimmed()
                                        .isEmpty();
                return !id.isEmpty() && clock;
            },
            std::chrono::seconds(20));
        // Both framed and placed: the window manager has handled their maps.
        x11tests::XProbe probe(s_server->display());
        EXPECT_TRUE(probe.windowManagerCaughtUp()) << "the window manager did not answer";
        return id;
    }

    // The window manager's frame of a client window (its ancestor just below the root) as
    // xwininfo -frame reports it: x, y, width, height.
    QRect frameOf(QString id)
    {
        const auto field = [](const QString& text, const QString& label) {
            const auto m = QRegularExpression(label + QStringLiteral(":\\s+(0x[0-9a-f]+)")).match(text);
            return m.hasMatch() ? m.captured(1) : QString();
        };
        for (int depth = 0; depth < 8; ++depth) {
            const QString tree = s_server->run({QStringLiteral("xwininfo"), QStringLiteral("-tree"), QStringLiteral("-id"), id});
            const QString parent = field(tree, QStringLiteral("Parent window id")),
                          root = field(tree, QStringLiteral("Root window id"));
            if (parent.isEmpty() || parent == root) break;
            id = parent;
        }
        const QString info = s_server->run({QStringLiteral("xwininfo"), QStringLiteral("-frame"), QStringLiteral("-id"), id});
        const auto number = [&](const char* label) {
            const auto m = QRegularExpression(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)")).match(info);
            return m.hasMatch() ? m.captured(1).toInt() : -1;
        };
        return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"));
    }

    bool startHarness()
    {
        harness = std::make_unique<QProcess>();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), s_server->display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        harness->setProcessEnvironment(env);
        harness->start(QCoreApplication::applicationDirPath() + QStringLiteral("/../CaptureHarness/tovrane_capture_harness"),
                       {folder.path()});
        if (!harness->waitForStarted(10000)) return false;
        return waitForLine(QStringLiteral("ready"), 30000).has_value();
    }

    // The next line starting with `prefix` (lines before it are kept in `seen`).
    std::optional<QString> waitForLine(const QString& prefix, int ms = 15000)
    {
        std::optional<QString> found;
        waitUntil(
            [&] {
                const bool ended = harness->state() == QProcess::NotRunning;
                while (harness->waitForReadyRead(0)) { }
                while (harness->canReadLine()) pending << QString::fromUtf8(harness->readLine()).trimmed();
                // What an ended program wrote last is still in the pipe.
                if (ended)
                    for (const QByteArray& line : harness->readAllStandardOutput().split('\n'))
                        if (!line.trimmed().isEmpty()) pending << QString::fromUtf8(line).trimmed();
                for (int i = 0; i < pending.size(); ++i)
                    if (pending[i].startsWith(prefix)) {
                        found = pending[i];
                        seen << pending.mid(0, i + 1);
                        pending = pending.mid(i + 1);
                        return true;
                    }
                return ended;
            },
            std::chrono::milliseconds(ms));
        return found;
    }

    // The X server hands the harness its events in the order they were sent; what the harness did
    // with them is waited for where the test looks at it (its lines, the pointer).

    std::unique_ptr<QProcess> harness;
    QTemporaryDir folder;
    QStringList pending;
    QStringList seen;
};

TEST_F(CaptureHarnessOnX11, MouseAlone)
{
    const QString xterm = startDesktop();
    ASSERT_FALSE(xterm.isEmpty());
    const QRect frame = frameOf(xterm);
    ASSERT_GT(frame.width(), 0);
    ASSERT_TRUE(startHarness()) << harness->readAllStandardError().toStdString();

    // A click inside the xterm selects exactly its frame.
    const QPoint inside = frame.center();
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(inside.x()), QString::number(inside.y())});
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(inside.x() + 1), QString::number(inside.y() + 1)});
    s_server->xdotool({QStringLiteral("click"), QStringLiteral("1")});
    const auto clicked = waitForLine(QStringLiteral("selection"));
    ASSERT_TRUE(clicked) << seen.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(*clicked,
              QStringLiteral("selection %1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));

    // A double click inside copies: the PNG has the selection's size and the xterm's colour.
    s_server->xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                       QStringLiteral("80"), QStringLiteral("1")});
    const auto copied = waitForLine(QStringLiteral("copy"));
    ASSERT_TRUE(copied) << seen.join(QLatin1Char('\n')).toStdString();
    const QImage png(copied->section(QLatin1Char(' '), 1));
    EXPECT_EQ(png.size(), frame.size());
    EXPECT_EQ(png.pixelColor(png.width() / 2, png.height() / 2).name(), QStringLiteral("#1a2b3c"));

    // Two right clicks: the selection goes, then the capture.
    s_server->xdotool({QStringLiteral("click"), QStringLiteral("3")});
    s_server->xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100")});
    // A drag from (100, 100) to (400, 300) selects 300 × 200.
    s_server->xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    s_server->xdotool({QStringLiteral("mousemove"), QStringLiteral("250"), QStringLiteral("200")});
    s_server->xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("300")});
    s_server->xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    const auto dragged = waitForLine(QStringLiteral("selection 100 100"));
    ASSERT_TRUE(dragged) << seen.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(waitForLine(QStringLiteral("selection"), 500), std::nullopt);
    EXPECT_TRUE(seen.contains(QStringLiteral("selection 100 100 300 200"))) << seen.join(QLatin1Char('\n')).toStdString();
    const QString folderOut = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/capture/x11"));
    QDir().mkpath(folderOut);
    s_server->run({QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"),
                   folderOut + QStringLiteral("/pointer-drag-selection.png")});
    s_server->xdotool({QStringLiteral("click"), QStringLiteral("3")});
    s_server->xdotool({QStringLiteral("click"), QStringLiteral("3")});
    ASSERT_TRUE(waitForLine(QStringLiteral("cancel"))) << (seen + pending).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(harness->state() == QProcess::NotRunning || harness->waitForFinished(10000));
}

TEST_F(CaptureHarnessOnX11, KeysAlone)
{
    const QString xterm = startDesktop();
    ASSERT_FALSE(xterm.isEmpty());
    const QRect frame = frameOf(xterm);
    ASSERT_TRUE(startHarness()) << harness->readAllStandardError().toStdString();
    const QPoint inside = frame.center();
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(inside.x()), QString::number(inside.y())});
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(inside.x() + 1), QString::number(inside.y())});
    const auto location = [&] {
        const QString out = s_server->xdotool({QStringLiteral("getmouselocation")});
        const auto m = QRegularExpression(QStringLiteral("x:(\\d+) y:(\\d+)")).match(out);
        return QPoint(m.captured(1).toInt(), m.captured(2).toInt());
    };
    const QPoint before = location();
    for (int i = 0; i < 5; ++i) s_server->xdotool({QStringLiteral("key"), QStringLiteral("d")});
    EXPECT_TRUE(waitUntil([&] { return location() == before + QPoint(5, 0); })) << location().x() << "," << location().y();
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("c")});
    const auto color = waitForLine(QStringLiteral("color"));
    ASSERT_TRUE(color) << seen.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(*color, QStringLiteral("color #1A2B3C"));

    // A click in the xterm and Return: its frame's size.
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(inside.x() + 2), QString::number(inside.y() + 2)});
    s_server->xdotool({QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(waitForLine(QStringLiteral("selection")));
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    const auto first = waitForLine(QStringLiteral("copy"));
    ASSERT_TRUE(first);
    EXPECT_EQ(QImage(first->section(QLatin1Char(' '), 1)).size(), frame.size());

    // The rectangle tool, a drag inside and Ctrl+C: a red outline there.
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("1")});
    const QPoint a = frame.topLeft() + QPoint(40, 40), b = frame.topLeft() + QPoint(140, 100);
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(a.x()), QString::number(a.y())});
    s_server->xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(b.x() - 20), QString::number(b.y() - 20)});
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(b.x()), QString::number(b.y())});
    s_server->xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")});
    const auto marked = waitForLine(QStringLiteral("copy"));
    ASSERT_TRUE(marked);
    const QImage withMark(marked->section(QLatin1Char(' '), 1));
    const QColor edge = withMark.pixelColor(90, 40);
    EXPECT_GT(edge.red(), 180) << edge.name().toStdString();
    EXPECT_LT(edge.green(), 120);
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("ctrl+z")});
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    const auto undone = waitForLine(QStringLiteral("copy"));
    ASSERT_TRUE(undone);
    EXPECT_EQ(QImage(undone->section(QLatin1Char(' '), 1)).pixelColor(90, 40).name(), QStringLiteral("#1a2b3c"));

    // An arrow held down moves the selection, which stays put after the key-up.
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("1")});  // back to selecting
    s_server->xdotool({QStringLiteral("keydown"), QStringLiteral("Right")});
    // Held until the canvas repeats the move: the selection two pixels or more to the right.
    bool repeated = false;
    for (std::optional<QString> line; !repeated && (line = waitForLine(QStringLiteral("placed ")));)
        repeated = line->section(QLatin1Char(' '), 1, 1).toInt() >= frame.x() + 2;
    EXPECT_TRUE(repeated) << (seen + pending).join(QLatin1Char('\n')).toStdString();
    s_server->xdotool({QStringLiteral("keyup"), QStringLiteral("Right")});
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    const auto moved = waitForLine(QStringLiteral("copy"));
    ASSERT_TRUE(moved);
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    const auto still = waitForLine(QStringLiteral("copy"));
    ASSERT_TRUE(still);
    const QImage m1(moved->section(QLatin1Char(' '), 1)), m2(still->section(QLatin1Char(' '), 1));
    EXPECT_EQ(m1, m2);
    EXPECT_NE(QImage(first->section(QLatin1Char(' '), 1)), m1);

    // Esc steps back until the harness cancels.
    for (int i = 0; i < 4 && harness->state() == QProcess::Running; ++i)
        s_server->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitForLine(QStringLiteral("cancel"))) << (seen + pending).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(harness->state() == QProcess::NotRunning || harness->waitForFinished(10000));
}
