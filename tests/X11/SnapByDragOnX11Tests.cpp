#include "ProgramOnX11.h"
#include "XServer.h"

#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>

namespace snap_drag_on_x11 {

const QString previewTitle = QStringLiteral("Tovrane Snap Preview");

// The program from its bundle on a 1280 × 800 X server of the test's own with openbox, windows
// dragged by their title bars with xdotool as a user's hand would (press, a few moves, release)
// while openbox moves them, frames read back with xwininfo and xprop.
class SnapByDragOnX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QString why;
        s_server = XServer::start(&why, QStringLiteral("1280x800x24")).release();
        if (!s_server) s_why = new QString(why);
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
        delete s_why;
        s_why = nullptr;
    }

    void SetUp() override
    {
        if (!s_server) SKIP_OR_FAIL_WITHOUT_X_SERVER(*s_why);
        for (const char* tool : {"xdotool", "xprop", "xwininfo", "xclock", "xterm", "import"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    }

    void TearDown() override
    {
        if (m_app.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_app.processId()), SIGTERM);
            EXPECT_TRUE(m_app.waitForFinished(10000));
        }
        if (s_server) s_server->endClients();
    }

    void start()
    {
        const QString program = QDir(QCoreApplication::applicationDirPath())
                                    .filePath(QStringLiteral("../../Tovrane.app/Contents/MacOS/Tovrane"));
        ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
        m_app.setProcessEnvironment(x11tests::programEnvironment(*s_server, m_home));
        m_app.setProcessChannelMode(QProcess::SeparateChannels);
        run({QStringLiteral("xset"), QStringLiteral("m"), QStringLiteral("1"), QStringLiteral("1")});
        m_app.start(program, {});
        ASSERT_TRUE(m_app.waitForStarted());
        ASSERT_TRUE(x11tests::programLogged(m_app, m_log, QStringLiteral("事件拦截已启动")))
            << x11tests::programOutcome(m_app, m_log);
    }

    bool logged(const QString& text)
    {
        return waitUntil([&] {
            while (m_app.waitForReadyRead(0)) { }
            m_log += QString::fromUtf8(m_app.readAllStandardError());
            return m_log.contains(text);
        });
    }

    // The program's log so far, for failure messages.
    std::string logText()
    {
        m_log += QString::fromUtf8(m_app.readAllStandardError());
        return m_log.toStdString();
    }

    QString run(const QStringList& arguments) { return s_server->run(arguments); }
    void mouse(const char* what, int x = 0, int y = 0)
    {
        const QString w = QString::fromLatin1(what);
        if (w == QLatin1String("mousemove"))
            s_server->xdotool({w, QString::number(x), QString::number(y)});
        else
            s_server->xdotool({w, QStringLiteral("1")});
    }
    QString activeWindow() { return s_server->xdotool({QStringLiteral("getactivewindow")}).trimmed(); }

    QString windowOf(int pid)
    {
        QString id;
        waitUntil([&] {
            id = s_server
                     ->xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                QString::number(pid)})
                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                     .value(0);
            return !id.isEmpty();
        });
        return id;
    }

    QString startActive(const QStringList& arguments)
    {
        const int pid = s_server->spawn(arguments);
        const QString window = windowOf(pid);
        EXPECT_FALSE(window.isEmpty());
        EXPECT_TRUE(waitUntil([&] { return activeWindow() == window; })) << arguments.join(QLatin1Char(' ')).toStdString();
        return window;
    }

    // The window's frame: its place and size from xwininfo grown by its _NET_FRAME_EXTENTS, and the
    // height of its title bar (the frame's top extent).
    QRect frame(const QString& window, int* titleBar = nullptr)
    {
        const QString info = run({QStringLiteral("xwininfo"), QStringLiteral("-id"), window});
        const auto field = [&](const char* name) {
            const QRegularExpression re(QString::fromLatin1(name) + QStringLiteral(":\\s*(-?\\d+)"));
            return re.match(info).captured(1).toInt();
        };
        QRect r(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
        const QString extents = run(
            {QStringLiteral("xprop"), QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")});
        const auto numbers = QRegularExpression(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)")).match(extents);
        if (numbers.hasMatch()) {
            r.adjust(-numbers.captured(1).toInt(), -numbers.captured(3).toInt(), numbers.captured(2).toInt(),
                     numbers.captured(4).toInt());
            if (titleBar) *titleBar = numbers.captured(3).toInt();
        }
        return r;
    }

    // The window's frame once neither openbox nor the program moves it any more: unchanged for
    // longer than the program goes on adjusting a window after a release (0.2 s).
    QRect settledFrame(const QString& window)
    {
        QRect settled = frame(window);
        for (int i = 0; i < 20; ++i) {
            if (!waitUntil([&] { return frame(window) != settled; }, std::chrono::milliseconds(400))) break;
            settled = frame(window);
        }
        return settled;
    }

    QRect workArea()
    {
        const QString out = run({QStringLiteral("xprop"), QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
        const auto m = QRegularExpression(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)")).match(out);
        return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    }

    // The preview's window where it is mapped now (xwininfo lists only viewable windows' places).
    std::optional<QRect> previewShown()
    {
        for (const auto& w : x11tests::windowTree(*s_server)) {
            if (w.name != previewTitle) continue;
            const QString info = run({QStringLiteral("xwininfo"), QStringLiteral("-id"), w.id});
            if (info.contains(QLatin1String("IsViewable"))) return w.frame;
        }
        return std::nullopt;
    }

    // A press on the window's title bar (a third of the way along), then moves in `steps` to `to`.
    QPoint grabTitleBar(const QString& window)
    {
        int titleBar = 0;
        frame(window, &titleBar);
        const QRect f = settledFrame(window);
        const QPoint grab(f.x() + f.width() / 3, f.y() + std::max(titleBar / 2, 4));
        mouse("mousemove", grab.x(), grab.y());
        mouse("mousedown");
        return grab;
    }
    // Moves as a mouse does: XTEST relative motion (acceleration is off), which the X server reports
    // as raw device motion; a warp (xdotool mousemove) is no device motion and makes no raw event.
    void moveInSteps(QPoint from, QPoint to, int steps = 8)
    {
        QPoint at = from;
        for (int i = 1; i <= steps; ++i) {
            const QPoint next(from.x() + (to.x() - from.x()) * i / steps, from.y() + (to.y() - from.y()) * i / steps);
            s_server->xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"), QString::number(next.x() - at.x()),
                               QString::number(next.y() - at.y())});
            at = next;
        }
    }

    // A quick drag as a hand makes it: `steps` moves 60 to 80 ms apart (the pace is the input's own,
    // kept by xdotool between its moves), the last onto `to`; with `release`, the button goes up
    // right after the last move.
    void quickDrag(QPoint from, QPoint to, int steps, bool release)
    {
        QStringList chain;
        QPoint at = from;
        for (int i = 1; i <= steps; ++i) {
            const QPoint next(from.x() + (to.x() - from.x()) * i / steps, from.y() + (to.y() - from.y()) * i / steps);
            chain << QStringLiteral("mousemove_relative") << QStringLiteral("--") << QString::number(next.x() - at.x())
                  << QString::number(next.y() - at.y());
            if (i < steps) chain << QStringLiteral("sleep") << QString::number(0.06 + 0.02 * (i % 3) / 2, 'f', 2);
            at = next;
        }
        if (release) chain << QStringLiteral("mouseup") << QStringLiteral("1");
        s_server->xdotool(chain);
    }

    // The same drag made of absolute moves (xdotool mousemove to each point, 60 ms apart), as a
    // tablet, a remote desktop or a script moves the pointer: warps, which make no raw device motion.
    void absoluteDrag(QPoint from, QPoint to, int steps)
    {
        QStringList chain;
        for (int i = 1; i <= steps; ++i) {
            chain << QStringLiteral("mousemove") << QString::number(from.x() + (to.x() - from.x()) * i / steps)
                  << QString::number(from.y() + (to.y() - from.y()) * i / steps);
            if (i < steps) chain << QStringLiteral("sleep") << QStringLiteral("0.06");
        }
        s_server->xdotool(chain);
    }

    // Waits for the preview to satisfy `shown`, the hand held at the edge as a hand is: never quite
    // still, moving a point along `along` and back. openbox moves the window a while after the
    // pointer, and the program looks at the window again only when the pointer moves.
    bool previewWhile(const std::function<bool(const std::optional<QRect>&)>& shown, QPoint along)
    {
        int step = 0;
        return waitUntil([&] {
            if (shown(previewShown())) return true;
            const QPoint d = (++step % 2) ? along : -along;
            s_server->xdotool(
                {QStringLiteral("mousemove_relative"), QStringLiteral("--"), QString::number(d.x()), QString::number(d.y())});
            return false;
        });
    }

    // A title-bar drag of `window` to `to`, the button held until the preview satisfies `shown`.
    bool dragUntilPreview(const QString& window, QPoint to, const std::function<bool(const std::optional<QRect>&)>& shown,
                          QPoint along)
    {
        moveInSteps(grabTitleBar(window), to);
        return previewWhile(shown, along);
    }

    // Whether the frame is the area's part from `left` of width `width` (the full height), within
    // one of xterm's character cells.
    static bool fills(const QRect& f, const QRect& area, int left, int width)
    {
        return f.x() == left && f.y() == area.y() && f.width() <= width && f.width() > width - 12 && f.height() <= area.height()
               && f.height() > area.height() - 20;
    }

    static std::string text(const QRect& r)
    {
        return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    }

    static inline XServer* s_server = nullptr;
    static inline QString* s_why = nullptr;
    TempFolder m_home;
    QProcess m_app;
    QString m_log;
};

TEST_F(SnapByDragOnX11, ATitleBarDragToAnEdgePreviewsAndSnapsAndToTheTopMaximises)
{
    start();
    const QString term = startActive({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("70x20+300+150")});
    ASSERT_FALSE(term.isEmpty());
    const QRect before = frame(term);
    const QRect area = workArea();
    ASSERT_FALSE(area.isEmpty());
    const int half = area.width() / 2;

    // To the left edge: openbox moves the window, the program's monitor sees every step although
    // openbox holds the pointer, and the preview shows the left half of the work area.
    const QRect expectedPreview = QRect(area.x(), area.y(), half, area.height()).adjusted(6, 6, -6, -6);
    ASSERT_TRUE(dragUntilPreview(term, {2, 400}, [&](const std::optional<QRect>& p) { return p == expectedPreview; }, {0, 1}))
        << (previewShown() ? "elsewhere" : "not shown") << logText();
    EXPECT_NE(frame(term).topLeft(), before.topLeft());  // openbox moved it during the drag
    const QString folder = TestPaths::bundle() + QStringLiteral("/../screenshots/snapping");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString shot = folder + QStringLiteral("/drag-preview.png");
    QFile::remove(shot);
    run({QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"), shot});
    EXPECT_FALSE(QImage(shot).isNull());

    mouse("mouseup");
    ASSERT_TRUE(waitUntil([&] { return fills(frame(term), area, area.x(), half); })) << logText();
    EXPECT_TRUE(waitUntil([&] { return !previewShown(); }));
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});  // snap assist finds nothing else; harmless

    // Back to the middle: openbox moves the snapped window along.
    const QPoint again = grabTitleBar(term);
    moveInSteps(again, {640, 300});
    mouse("mouseup");
    // Unsnapped: the window has its former size again, whatever size openbox gave it back.
    // On a busy machine the size comes back some time after openbox has stopped moving it.
    EXPECT_TRUE(waitUntil([&] { return frame(term).size() == before.size(); }))
        << "still " << frame(term).width() << "x" << frame(term).height() << logText();
    settledFrame(term);

    // To the top edge: maximised.
    ASSERT_TRUE(
        dragUntilPreview(term, {640, 1}, [&](const std::optional<QRect>& p) { return p == area.adjusted(6, 6, -6, -6); }, {1, 0}))
        << (previewShown() ? "elsewhere" : "not shown") << ", window at " << text(frame(term)) << "\n"
        << logText();
    mouse("mouseup");
    EXPECT_TRUE(waitUntil([&] { return fills(frame(term), area, area.x(), area.width()); })) << logText();
}

TEST_F(SnapByDragOnX11, ABodyDragMovesNothingAndEscapeLeavesTheWindowWhereOpenboxPutIt)
{
    start();
    const int clockPID = s_server->spawn(
        {QStringLiteral("xclock"), QStringLiteral("-geometry"), QStringLiteral("200x200+800+400")});
    const QString clock = windowOf(clockPID);
    ASSERT_FALSE(clock.isEmpty());
    const QString term = startActive({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("60x15+200+150")});
    ASSERT_FALSE(term.isEmpty());
    const QRect area = workArea();
    ASSERT_TRUE(waitUntil([&] { return !frame(clock).isEmpty(); }));
    const QRect clockFrame = frame(clock);

    // On the clock's face, not its title bar: nothing moves and nothing is previewed.
    const QPoint body = clockFrame.center();
    mouse("mousemove", body.x(), body.y());
    mouse("mousedown");
    moveInSteps(body, {1279, body.y()});
    EXPECT_FALSE(previewShown());
    mouse("mouseup");
    EXPECT_EQ(frame(clock), clockFrame);

    // Escape before the release: the preview goes and the window stays wherever openbox leaves it.
    ASSERT_TRUE(dragUntilPreview(term, {2, 400}, [](const std::optional<QRect>& p) { return p.has_value(); }, {0, 1}))
        << logText();
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitUntil([&] { return !previewShown(); }));
    mouse("mouseup");
    // Not snapped, and no drop comes later either (it would within 0.2 s of the release).
    EXPECT_FALSE(fills(settledFrame(term), area, area.x(), area.width() / 2));
}

// A snapped window dragged to the edge it is snapped to, the window manager lagging behind the
// pointer as on a busy machine: most of the move happens only after the program has seen the
// release. It snaps back to that edge each time, then to the other edge, and dragged into the
// middle it has its size from before the first snap.
TEST_F(SnapByDragOnX11, ASnappedWindowDraggedToTheSameEdgeAgainSnapsEveryTimeWhenTheWindowMovesLate)
{
    start();
    const QString term = startActive({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("70x20+300+150")});
    ASSERT_FALSE(term.isEmpty());
    const QRect before = frame(term);
    const QRect area = workArea();
    ASSERT_FALSE(area.isEmpty());
    const int half = area.width() / 2;
    // openbox begins its move with the first steps; then it is held up until the release, so the
    // rest of the move happens after the program has seen the whole drag.
    // Where the window stayed when openbox did not take it (the frame after the drag is where
    // openbox put it once it went on).
    std::string stayed;
    const auto lateDrag = [&](QPoint to) {
        const QRect from = settledFrame(term);
        const QPoint grab = grabTitleBar(term);
        // Away from the screen edge the window touches: openbox holds a window at an edge it is
        // pushed against for its first 20 pixels.
        const int away = from.left() <= area.left() ? 1 : -1;
        const QPoint first = grab + QPoint(4 * away, 0);
        const auto windowManager = pid_t(s_server->windowManagerPID());
        moveInSteps(grab, first, 2);  // the first starts openbox's move, the second moves the window
        // openbox takes the moves that queued up while it was busy as one, and a move it began with
        // the last of them waits for the next: the hand goes on a point at a time until the window
        // follows.
        QPoint at = first;
        const bool begun = waitUntil([&] {
            if (frame(term).topLeft() != from.topLeft()) return true;
            moveInSteps(at, at + QPoint(away, 0), 1);
            at += QPoint(away, 0);
            return false;
        });
        if (!begun) stayed = text(from) + ", the pointer at " + std::to_string(at.x()) + "," + std::to_string(at.y());
        ::kill(windowManager, SIGSTOP);
        moveInSteps(at, to, 3);
        mouse("mouseup");
        ::kill(windowManager, SIGCONT);
        return begun;
    };

    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(lateDrag({2, 400})) << "round " << round << ": openbox did not begin to move the window at " << stayed << "\n"
                                        << logText();
        ASSERT_TRUE(waitUntil([&] { return fills(frame(term), area, area.x(), half); }))
            << "round " << round << ": window at " << text(frame(term)) << "\n"
            << logText();
        // And it stays there: openbox finishing its move after the drop would take it away again.
        const QRect settled = settledFrame(term);
        ASSERT_TRUE(fills(settled, area, area.x(), half))
            << "round " << round << ": snapped, then moved on to " << text(settled) << "\n"
            << logText();
        s_server->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});  // snap assist finds nothing else
    }
    ASSERT_TRUE(lateDrag({area.right() - 2, 400}))
        << "to the right: openbox did not begin to move the window at " << stayed << "\n"
        << logText();
    EXPECT_TRUE(waitUntil([&] { return fills(frame(term), area, area.x() + half, area.width() - half); }))
        << "window at " << text(frame(term)) << "\n"
        << logText();
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});

    ASSERT_TRUE(lateDrag({640, 300})) << "to the middle: openbox did not begin to move the window at " << stayed << "\n"
                                      << logText();
    EXPECT_TRUE(waitUntil([&] { return frame(term).size() == before.size(); })) << "still " << text(frame(term)) << logText();
}

// Quick drags, as a hand throws a window at an edge: 6 to 13 moves 60 to 80 ms apart. The preview
// shows as soon as the pointer reaches the edge's band, and a release at once snaps; a snapped
// window thrown away from its edge takes its former size during the drag, not only after it.
TEST_F(SnapByDragOnX11, QuickDragsToTheLeftAndTopEdgesPreviewAndSnap)
{
    start();
    const QString term = startActive({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("70x20+300+150")});
    ASSERT_FALSE(term.isEmpty());
    const QSize before = frame(term).size();
    const QRect area = workArea();
    ASSERT_FALSE(area.isEmpty());
    const int half = area.width() / 2;
    const QRect leftPreview = QRect(area.x(), area.y(), half, area.height()).adjusted(6, 6, -6, -6);

    const struct {
        QPoint to;
        int steps;
        bool holdFirst;  // the button held until the preview shows, then released
    } throws[] = {
        {{2, 400}, 6, true},
        {{2, 420}, 13, false},
        {{640, 1}, 9, true},
        {{700, 2}, 6, false},
    };
    for (const auto& t : throws) {
        SCOPED_TRACE(QStringLiteral("to %1,%2 in %3 steps").arg(t.to.x()).arg(t.to.y()).arg(t.steps).toStdString());
        const bool toTop = t.to.y() < 10;
        const QRect from = settledFrame(term);
        const bool snapped = from.size() != before;
        const QPoint grab = grabTitleBar(term);
        if (t.holdFirst) {
            quickDrag(grab, t.to, t.steps, false);
            const QRect expected = toTop ? area.adjusted(6, 6, -6, -6) : leftPreview;
            // Nothing moves the pointer now: an outer edge arms on the event that reaches it.
            EXPECT_TRUE(waitUntil([&] { return previewShown() == expected; }))
                << (previewShown() ? "elsewhere" : "not shown") << ", window at " << text(frame(term)) << "\n"
                << logText();
            if (snapped) {
                EXPECT_EQ(frame(term).size(), before) << "still " << text(frame(term));
                const QString folder = TestPaths::bundle() + QStringLiteral("/../screenshots/snapping");
                ASSERT_TRUE(QDir().mkpath(folder));
                run({QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"),
                     folder + QStringLiteral("/quick-drag-unsnapped.png")});
            }
            mouse("mouseup");
        } else {
            quickDrag(grab, t.to, t.steps, true);
        }
        EXPECT_TRUE(waitUntil([&] { return fills(frame(term), area, area.x(), toTop ? area.width() : half); }))
            << "window at " << text(frame(term)) << "\n"
            << logText();
        EXPECT_TRUE(waitUntil([&] { return !previewShown(); }));
        s_server->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});  // snap assist finds nothing else
    }
}

// A title-bar drag made of absolute moves previews and snaps as one of relative moves does: to
// the left half, then from there to the top (maximised), the button held until the preview shows.
TEST_F(SnapByDragOnX11, ADragMadeOfAbsoluteMovesPreviewsAndSnaps)
{
    start();
    const QString term = startActive({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("70x20+300+150")});
    ASSERT_FALSE(term.isEmpty());
    const QRect area = workArea();
    ASSERT_FALSE(area.isEmpty());
    const int half = area.width() / 2;
    const struct {
        QPoint to;
        QRect preview;
        int width;
    } drags[] = {
        {{2, 400}, QRect(area.x(), area.y(), half, area.height()).adjusted(6, 6, -6, -6), half},
        {{640, 1}, area.adjusted(6, 6, -6, -6), area.width()},
    };
    for (const auto& d : drags) {
        SCOPED_TRACE(QStringLiteral("to %1,%2").arg(d.to.x()).arg(d.to.y()).toStdString());
        absoluteDrag(grabTitleBar(term), d.to, 8);
        EXPECT_TRUE(waitUntil([&] { return previewShown() == d.preview; }))
            << (previewShown() ? "elsewhere" : "not shown") << ", window at " << text(frame(term)) << "\n"
            << logText();
        mouse("mouseup");
        EXPECT_TRUE(waitUntil([&] { return fills(frame(term), area, area.x(), d.width); }))
            << "window at " << text(frame(term)) << "\n"
            << logText();
        EXPECT_TRUE(waitUntil([&] { return !previewShown(); }));
        s_server->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});  // snap assist finds nothing else
    }
}

// A window whose frame is flush with the top of the work area cannot follow the pointer up: its
// title bar is within openbox's edge resistance of the screen's top, which holds the frame there.
// Pushed straight up into the top band (5 points, as at every edge), the drag still previews and
// maximises.
TEST_F(SnapByDragOnX11, AWindowAtTheTopPushedStraightIntoTheTopBandMaximises)
{
    start();
    const QString term = startActive({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("70x20+300+150")});
    ASSERT_FALSE(term.isEmpty());
    const QRect area = workArea();
    ASSERT_FALSE(area.isEmpty());
    s_server->xdotool({QStringLiteral("windowmove"), term, QStringLiteral("300"), QString::number(area.y())});
    ASSERT_TRUE(waitUntil([&] { return frame(term).topLeft() == QPoint(300, area.y()); })) << text(frame(term));
    const QRect from = settledFrame(term);
    const QPoint grab = grabTitleBar(term);
    moveInSteps(grab, {grab.x(), 5}, 2);
    EXPECT_TRUE(previewWhile([&](const std::optional<QRect>& p) { return p == area.adjusted(6, 6, -6, -6); }, {0, -1}))
        << (previewShown() ? "elsewhere" : "not shown") << ", window at " << text(frame(term)) << "\n"
        << logText();
    EXPECT_EQ(frame(term).topLeft(), from.topLeft());  // openbox held it where it was
    mouse("mouseup");
    EXPECT_TRUE(waitUntil([&] { return fills(frame(term), area, area.x(), area.width()); }))
        << "window at " << text(frame(term)) << "\n"
        << logText();
}

}  // namespace snap_drag_on_x11
