#include "TrayProgramFixture.h"
#include "XtermScrollBack.h"

#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardPaths>

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace x11tests {

// The long capture of the program from its bundle: a capture started from the status menu over the
// tests' Qt client's tall page, a region dragged inside it, the canvas toolbar's long-capture
// button, wheel clicks over the region, then the keys the capture claims (Return, Escape).
class ScrollCaptureProgramOnX11 : public TrayProgramFixture {
protected:
    void SetUp() override
    {
        TrayProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        startDesktop({"trayer", "xdotool", "xclip", "xwininfo", "import"});
        if (IsSkipped() || HasFatalFailure()) return;
        m_offsetFile = m_home.file(QStringLiteral("offset.txt"));
        const QString pageFile = m_home.file(QStringLiteral("page.png"));
        s_server->spawn({qtClient(), QStringLiteral("--scroll"), m_offsetFile, pageFile},
                        {QStringLiteral("QT_QPA_PLATFORM=xcb")});
        ASSERT_TRUE(waitUntil([&] { return (m_origin = clientOrigin(QStringLiteral("Tovrane test scroll"))).has_value(); },
                              std::chrono::seconds(20)))
            << "the page did not show";
        ASSERT_TRUE(waitUntil([&] { return offset() == 0; }));
        m_page = QImage(pageFile).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(m_page.size(), QSize(400, 3000));
        // Something that is not a picture, to tell a copy from none.
        s_server->run({QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("printf nothing | xclip -selection clipboard >/dev/null 2>&1")});
        startProgram({QStringLiteral("QT_LOGGING_RULES=Tovrane.capture.toolbar.debug=true;Tovrane.capture.scroll.debug=true")});
    }

    int offset() const
    {
        QFile f(m_offsetFile);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).toInt() : -1;
    }

    std::optional<QPoint> clientOrigin(const QString& title) { return ::clientOrigin(*s_server, title); }

    // The viewable windows whose title is exactly `title`, with their frames.
    std::vector<QRect> windowsTitled(const QString& title)
    {
        std::vector<QRect> found;
        const QString ids = s_server->xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')});
        static const QRegularExpression corner(
            QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)[\\s\\S]*Absolute upper-left "
                           "Y:\\s+(-?\\d+)[\\s\\S]*Width:\\s+(\\d+)[\\s\\S]*Height:\\s+(\\d+)"));
        for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const auto m = corner.match(s_server->run({QStringLiteral("xwininfo"), QStringLiteral("-id"), id.trimmed()}));
            if (m.hasMatch())
                found.push_back(
                    QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()));
        }
        return found;
    }

    // From the icon: the status menu, then 快捷操作 (four rows up from the bottom) and its fourth
    // row, 开始截图; then the capture's panel.
    void startCaptureFromTheStatusMenu(int n)
    {
        s_server->xdotool({QStringLiteral("mousemove"), QString::number(m_icon.center().x()),
                           QString::number(m_icon.center().y()), QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(waitUntil([&] { return bigOwnWindows().size() == 1; })) << "the click opened no menu";
        s_server->xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"),
                           QStringLiteral("Up"), QStringLiteral("Right")});
        ASSERT_TRUE(waitUntil([&] { return bigOwnWindows().size() == 2; })) << "the quick actions did not open";
        s_server->xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
        ASSERT_TRUE(waitUntil([&] {
            drain();
            return m_log.count(QStringLiteral("capture.ready displays=1")) >= n;
        })) << "capture "
            << n << " did not start";
        ASSERT_TRUE(waitUntil([&] { return bigOwnWindows().size() == 1; })) << "no capture panel";
    }

    // A selection dragged as a hand does it, then the toolbar's long-capture button clicked once the
    // toolbar shows it enabled; waits for the first frame.
    void startLongCapture(QPoint from, QPoint to)
    {
        drain();
        const qsizetype before = m_log.size();
        const QImage unselected = rootGrab();
        s_server->xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                           QStringLiteral("mousedown"), QStringLiteral("1")});
        for (int i = 1; i <= 4; ++i)
            s_server->xdotool({QStringLiteral("mousemove"), QString::number(from.x() + (to.x() - from.x()) * i / 4),
                               QString::number(from.y() + (to.y() - from.y()) * i / 4)});
        s_server->xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        static const QRegularExpression traced(QStringLiteral("capture\\.toolbar scroll=(-?\\d+),(-?\\d+) enabled=1"));
        std::optional<QPoint> button;
        ASSERT_TRUE(waitUntil([&] {
            drain();
            for (auto it = traced.globalMatch(m_log.mid(before)); it.hasNext();) {
                const auto m = it.next();
                button = QPoint(m.captured(1).toInt(), m.captured(2).toInt());
            }
            return button.has_value();
        })) << "the toolbar offered no long capture";
        // Clicked once the toolbar is on the screen where it said its button is.
        ASSERT_TRUE(grabRootOnceChanged(QStringLiteral("scroll-program-selection"), QRect(*button - QPoint(4, 4), QSize(9, 9)),
                                        unselected))
            << "the toolbar was not drawn";
        s_server->xdotool({QStringLiteral("mousemove"), QString::number(button->x()), QString::number(button->y()),
                           QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(loggedSoon(QStringLiteral("capture.scroll message=在蓝框内向下滚动"))) << "no first frame";
    }

    // Whether the program's log holds `text`, waiting for it up to 20 s (frames and the result are
    // slow to come on a loaded machine).
    bool loggedSoon(const QString& text)
    {
        return waitUntil(
            [&] {
                drain();
                return m_log.contains(text);
            },
            std::chrono::seconds(20));
    }

    // The stitched heights traced so far, in order.
    std::vector<int> heights()
    {
        drain();
        std::vector<int> out;
        static const QRegularExpression traced(QStringLiteral("capture\\.scroll height=(\\d+)"));
        for (auto it = traced.globalMatch(m_log); it.hasNext();) out.push_back(it.next().captured(1).toInt());
        return out;
    }

    // Turns the wheel over `at` `clicks` times, each time waiting for the page's offset and for the
    // stitched picture to grow by that much.
    void scrollAndStitch(QPoint at, int clicks)
    {
        s_server->xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        std::optional<int> first;
        for (int click = 1; click <= clicks; ++click) {
            s_server->xdotool({QStringLiteral("click"), QStringLiteral("5")});
            ASSERT_TRUE(waitUntil([&] { return offset() == 40 * click; })) << "the page did not scroll: " << offset();
            ASSERT_TRUE(waitUntil(
                [&] {
                    const std::vector<int> h = heights();
                    if (h.empty()) return false;
                    if (!first) first = h.front();
                    return h.back() == *first + 40 * (click - 1);
                },
                std::chrono::seconds(20)))
                << "click " << click << " was not stitched";
        }
    }

    // The clipboard's PNG as xclip reads it; null when there is none.
    QImage clipboardPng()
    {
        const QString path = m_home.file(QStringLiteral("clipboard.png"));
        QFile::remove(path);
        s_server->run({QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("xclip -selection clipboard -t image/png -o > '%1' 2>/dev/null").arg(path)});
        return QImage(path, "PNG").convertToFormat(QImage::Format_RGB32);
    }

    // The whole screen as an independent client grabs it.
    QImage rootGrab()
    {
        const QString path = m_home.file(QStringLiteral("root.png"));
        QFile::remove(path);
        s_server->run({QStringLiteral("env"), QStringLiteral("QT_QPA_PLATFORM=xcb"), qtClient(), QStringLiteral("--grab"), path});
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }

    // Saves the screen as grabRoot(name) does, once `area` of it differs from `before` there (a
    // window drawn over it); whether it did within 20 s.
    bool grabRootOnceChanged(const QString& name, const QRect& area, const QImage& before)
    {
        const QImage was = before.convertToFormat(QImage::Format_RGB32).copy(area);
        return waitUntil(
            [&] {
                const QImage now = grabRoot(name).convertToFormat(QImage::Format_RGB32);
                return !now.isNull() && now.copy(area) != was;
            },
            std::chrono::seconds(20));
    }

    // `area` of the screen once it has stopped changing and differs from `other`; null when it
    // did not within 20 s.
    // The rows by which a picture moved up from the one before (0 when no rows of the two match).
    static int rowsMoved(const QImage& before, const QImage& now)
    {
        const int w = now.width(), h = now.height();
        if (before.size() != now.size()) return 0;
        for (int d = 1; d < h; ++d)
            if (before.copy(0, d, w, h - d) == now.copy(0, 0, w, h - d)) return d;
        return 0;
    }

    // The area as the screen shows it once it has stopped changing. After a wheel click down
    // (`scrolled`), only a picture that is the one before moved up: a terminal copies its rows up,
    // and what it copied from under a window above it (the capture's outline) stays stale until
    // it has redrawn that strip, which on a busy computer comes well after the copy.
    QImage settledGrab(const QRect& area, const QImage& other, bool scrolled = false)
    {
        QImage now, last;
        const bool settled = waitUntil(
            [&] {
                now = rootGrab().copy(area);
                const bool same = !now.isNull() && now == last && now != other && (!scrolled || rowsMoved(other, now) > 0);
                last = now;
                return same;
            },
            std::chrono::seconds(20));
        return settled ? now : QImage();
    }

    // Whether the test's xterm has acted on `clicks` wheel clicks in all.
    bool wheelHandled(int clicks)
    {
        return waitUntil([&] { return xtermWheelClicks(m_home.path()) >= clicks; }, std::chrono::seconds(20));
    }

    static QString qtClient() { return QCoreApplication::applicationDirPath() + QStringLiteral("/tovrane_x11_qt_client"); }

    static int differingPixels(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size()) return -1;
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) n += (a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff);
        return n;
    }

    QString m_offsetFile;
    std::optional<QPoint> m_origin;
    QImage m_page;
};

// Status menu, a region dragged inside the page, the toolbar's long-capture button: the outline
// and the control panel show beside the region; wheel clicks are stitched as they come; Return
// (claimed while the capture samples) finishes, and Return in the preview copies: the real
// clipboard holds the page's rows from the region's top at the start to its bottom at the end.
TEST_F(ScrollCaptureProgramOnX11, TheToolbarButtonStitchesThePageAndReturnFinishesAndCopies)
{
    startCaptureFromTheStatusMenu(1);
    const QPoint from = *m_origin + QPoint(40, 100), to = *m_origin + QPoint(340, 320);
    startLongCapture(from, to);
    const QRect selection = QRect(from, to);

    // The control panel beside the region, the outline just around it (the canvas may have drawn
    // an edge of the selection to a nearby edge of the page's content by a few pixels).
    std::vector<QRect> panels;
    ASSERT_TRUE(waitUntil([&] { return (panels = windowsTitled(QStringLiteral("长截图"))).size() == 1; })) << "no control panel";
    EXPECT_FALSE(panels[0].intersects(selection.adjusted(8, 8, -8, -8)));
    bool outlined = false;
    for (const XWindow& w : windowTree(*s_server))
        outlined |= w.frame.contains(selection.adjusted(8, 8, -8, -8)) && selection.adjusted(-8, -8, 8, 8).contains(w.frame)
                    && w.name != QLatin1String("Tovrane test scroll");
    EXPECT_TRUE(outlined) << "no outline around the region";
    grabRoot(QStringLiteral("scroll-program-outline-and-panel"));

    scrollAndStitch(selection.center(), 5);
    // The region's height in pixels: the stitched height before the first click.
    const int regionHeight = heights().front() - 40;
    const QImage capturing = grabRoot(QStringLiteral("scroll-program-capturing"));
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(loggedSoon(QStringLiteral("capture.scroll preview"))) << "Return did not finish the capture";
    std::vector<QRect> previews;
    ASSERT_TRUE(waitUntil([&] { return (previews = windowsTitled(QStringLiteral("长截图预览"))).size() == 1; })) << "no preview";
    EXPECT_TRUE(grabRootOnceChanged(QStringLiteral("scroll-program-preview"), previews.front(), capturing))
        << "the preview was not drawn";

    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QImage copied;
    ASSERT_TRUE(waitUntil([&] { return !(copied = clipboardPng()).isNull(); })) << "no PNG on the clipboard";
    copied.save(QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/capture/x11-scroll-program-copied.png")));
    EXPECT_TRUE(waitUntil([&] { return windowsTitled(QStringLiteral("长截图预览")).empty(); })) << "the preview stayed";
    // The page's rows from the region's top: the region lies where the selection was dragged, its
    // edges within a few pixels.
    const int top = selection.top() - m_origin->y();
    const int left = selection.left() - m_origin->x();
    bool same = false;
    for (int dy = -6; dy <= 6 && !same; ++dy)
        for (int dx = -6; dx <= 6 && !same; ++dx)
            same = differingPixels(m_page.copy(left + dx, top + dy, copied.width(), copied.height()), copied) == 0;
    EXPECT_TRUE(same) << "the copied picture is not the page's rows: " << copied.width() << "x" << copied.height();
    EXPECT_EQ(copied.height(), regionHeight + 200);
    EXPECT_NEAR(copied.width(), selection.width(), 8);
}

// Escape while the capture samples ends it: no preview, nothing copied, and the next capture
// starts.
TEST_F(ScrollCaptureProgramOnX11, EscapeWhileSamplingEndsTheCaptureWithNothingCopied)
{
    startCaptureFromTheStatusMenu(1);
    const QPoint from = *m_origin + QPoint(60, 120), to = *m_origin + QPoint(300, 300);
    startLongCapture(from, to);
    scrollAndStitch(QRect(from, to).center(), 1);
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(waitUntil([&] { return windowsTitled(QStringLiteral("长截图")).empty(); })) << "the control panel stayed";
    // The next capture starts and ends: what the ended one still had under way on the program's
    // main thread (a preview, a copy) came before.
    startCaptureFromTheStatusMenu(2);
    // Escape goes to the window with the keyboard: the capture's panel once the window manager has
    // given it the focus, which on a busy computer comes a while after the panel shows.
    const std::vector<XWindow> panel = bigOwnWindows();
    ASSERT_EQ(panel.size(), 1u);
    ASSERT_TRUE(waitUntil([&] {
        return s_server->xdotool({QStringLiteral("getwindowfocus")}).trimmed().toULongLong()
               == panel[0].id.toULongLong(nullptr, 16);
    })) << "the capture panel did not get the keyboard";
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitUntil([&] { return bigOwnWindows().empty(); }));
    drain();
    EXPECT_FALSE(m_log.contains(QStringLiteral("capture.scroll preview")));
    EXPECT_TRUE(windowsTitled(QStringLiteral("长截图预览")).empty());
    EXPECT_TRUE(clipboardPng().isNull()) << "a picture was copied";
    EXPECT_EQ(
        s_server->run({QStringLiteral("xclip"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")}),
        QStringLiteral("nothing"));
}

// The same over an xterm's scroll-back (scrolled to its top first, no scroll bar): the copied
// picture equals the one the test joins from its own root grabs of the region (where the outline
// shows it) taken after each wheel click.
TEST_F(ScrollCaptureProgramOnX11, AnXtermsScrollBackIsStitchedAndCopied)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty()) GTEST_SKIP() << "xterm is not installed";
    QString why;
    const std::optional<QPoint> origin = startXtermScrollBack(*s_server, m_home.path(), QPoint(560, 60), &why);
    ASSERT_TRUE(origin) << why.toStdString();
    const QRect inside(*origin + QPoint(8, 40), QSize(320, 200));
    const QImage bottom = settledGrab(inside, QImage());
    ASSERT_FALSE(bottom.isNull()) << "the terminal did not settle";
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(inside.center().x()), QString::number(inside.center().y())});
    s_server->xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("80"), QStringLiteral("--delay"),
                       QStringLiteral("5"), QStringLiteral("4")});
    ASSERT_TRUE(wheelHandled(80)) << "the terminal acted on " << xtermWheelClicks(m_home.path()) << " of 80 wheel clicks";
    ASSERT_FALSE(settledGrab(inside, bottom).isNull()) << "the wheel did not scroll the terminal back";

    startCaptureFromTheStatusMenu(1);
    startLongCapture(inside.topLeft(), inside.bottomRight());
    // The region as the capture took it: inside its outline.
    std::optional<QRect> region;
    ASSERT_TRUE(waitUntil([&] {
        for (const XWindow& w : windowTree(*s_server))
            if (w.frame.contains(inside.adjusted(8, 8, -8, -8)) && inside.adjusted(-8, -8, 8, 8).contains(w.frame)
                && w.name != QLatin1String("Tovrane test xterm"))
                region = w.frame.adjusted(2, 2, -2, -2);
        return region.has_value();
    })) << "no outline around the region";

    const int h = region->height();
    QImage reference = settledGrab(*region, QImage());
    ASSERT_FALSE(reference.isNull());
    QImage previous = reference;
    s_server->xdotool(
        {QStringLiteral("mousemove"), QString::number(region->center().x()), QString::number(region->center().y())});
    for (int click = 1; click <= 4; ++click) {
        s_server->xdotool({QStringLiteral("click"), QStringLiteral("5")});
        ASSERT_TRUE(wheelHandled(80 + click)) << "click " << click << " was not acted on";
        const QImage now = settledGrab(*region, previous, true);
        ASSERT_FALSE(now.isNull()) << "click " << click << " did not scroll the terminal by whole rows";
        const int moved = rowsMoved(previous, now);
        QImage joined(region->width(), reference.height() + moved, QImage::Format_RGB32);
        QPainter painter(&joined);
        painter.drawImage(0, 0, reference);
        painter.drawImage(0, reference.height(), now.copy(0, h - moved, region->width(), moved));
        painter.end();
        reference = joined;
        previous = now;
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::vector<int> traced = heights();
                return !traced.empty() && traced.back() == reference.height();
            },
            std::chrono::seconds(20)))
            << "click " << click << " was not stitched";
    }
    const QImage capturing = grabRoot(QStringLiteral("scroll-program-xterm-capturing"));
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(loggedSoon(QStringLiteral("capture.scroll preview"))) << "Return did not finish the capture";
    std::vector<QRect> previews;
    ASSERT_TRUE(waitUntil([&] { return (previews = windowsTitled(QStringLiteral("长截图预览"))).size() == 1; })) << "no preview";
    EXPECT_TRUE(grabRootOnceChanged(QStringLiteral("scroll-program-xterm-preview"), previews.front(), capturing))
        << "the preview was not drawn";
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QImage copied;
    ASSERT_TRUE(waitUntil([&] { return !(copied = clipboardPng()).isNull(); })) << "no PNG on the clipboard";
    const QString shots = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/capture"));
    copied.save(shots + QStringLiteral("/x11-scroll-program-xterm-copied.png"));
    reference.save(shots + QStringLiteral("/x11-scroll-program-xterm-reference.png"));
    EXPECT_EQ(differingPixels(copied, reference), 0)
        << copied.width() << "x" << copied.height() << " against " << reference.width() << "x" << reference.height();
}

// A user's wheel down the whole of an xterm: 36 clicks 12 ms apart (xdotool's own pace), five lines
// each, no pause for the terminal to redraw. Everything the terminal scrolled through is stitched,
// and the copied picture runs from its first picture down to its last, line by line.
TEST_F(ScrollCaptureProgramOnX11, AQuickRunOfWheelClicksDownAWholeXtermIsStitchedAllTheWay)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty()) GTEST_SKIP() << "xterm is not installed";
    QString why;
    const std::optional<QPoint> origin = startXtermScrollBack(*s_server, m_home.path(), QPoint(560, 60), &why);
    ASSERT_TRUE(origin) << why.toStdString();
    const QString info = s_server->run(
        {QStringLiteral("xwininfo"), QStringLiteral("-name"), QStringLiteral("Tovrane test xterm")});
    const int width = QRegularExpression(QStringLiteral("Width:\\s+(\\d+)")).match(info).captured(1).toInt();
    const int height = QRegularExpression(QStringLiteral("Height:\\s+(\\d+)")).match(info).captured(1).toInt();
    ASSERT_GT(width, 100);
    const QRect inside(*origin + QPoint(4, 4), QSize(width - 8, height - 8));
    const QImage bottom = settledGrab(inside, QImage());
    ASSERT_FALSE(bottom.isNull()) << "the terminal did not settle";
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(inside.center().x()), QString::number(inside.center().y())});
    s_server->xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("80"), QStringLiteral("--delay"),
                       QStringLiteral("5"), QStringLiteral("4")});
    ASSERT_TRUE(wheelHandled(80)) << "the terminal acted on " << xtermWheelClicks(m_home.path()) << " of 80 wheel clicks";
    ASSERT_FALSE(settledGrab(inside, bottom).isNull()) << "the wheel did not scroll the terminal back";

    startCaptureFromTheStatusMenu(1);
    startLongCapture(inside.topLeft(), inside.bottomRight());
    std::optional<QRect> region;
    ASSERT_TRUE(waitUntil([&] {
        for (const XWindow& w : windowTree(*s_server))
            if (w.frame.contains(inside.adjusted(8, 8, -8, -8)) && inside.adjusted(-8, -8, 8, 8).contains(w.frame)
                && w.name != QLatin1String("Tovrane test xterm"))
                region = w.frame.adjusted(2, 2, -2, -2);
        return region.has_value();
    })) << "no outline around the region";
    const QImage first = settledGrab(*region, QImage());
    ASSERT_FALSE(first.isNull());
    s_server->xdotool(
        {QStringLiteral("mousemove"), QString::number(region->center().x()), QString::number(region->center().y())});
    s_server->xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("36"), QStringLiteral("--delay"),
                       QStringLiteral("12"), QStringLiteral("5")});
    ASSERT_TRUE(wheelHandled(116)) << "the terminal acted on " << xtermWheelClicks(m_home.path()) - 80 << " of 36 clicks down";
    const QImage last = settledGrab(*region, first);
    ASSERT_FALSE(last.isNull());
    // 180 lines of at least 12 pixels each below the first picture.
    const int wanted = region->height() + 36 * 5 * 12;
    const bool stitched = waitUntil(
        [&] {
            const std::vector<int> traced = heights();
            return !traced.empty() && traced.back() >= wanted;
        },
        std::chrono::seconds(20));
    std::string traced;
    for (const int t : heights()) traced += std::to_string(t) + " ";
    EXPECT_TRUE(stitched) << "stitched heights: " << traced << "\n" << m_log.toStdString();
    grabRoot(QStringLiteral("scroll-program-xterm-quick"));
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(loggedSoon(QStringLiteral("capture.scroll preview"))) << "Return did not finish the capture";
    ASSERT_TRUE(waitUntil([&] { return windowsTitled(QStringLiteral("长截图预览")).size() == 1; })) << "no preview";
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QImage copied;
    ASSERT_TRUE(waitUntil([&] { return !(copied = clipboardPng()).isNull(); })) << "no PNG on the clipboard";
    copied.save(QDir::cleanPath(TestPaths::bundle()
                                + QStringLiteral("/../screenshots/capture/x11-scroll-program-xterm-quick-copied.png")));
    // The picture is the first one and 180 whole lines more, ending with the last one: the region
    // the capture took lies inside the outline, its edges within a few pixels (the canvas may have
    // drawn them to the terminal's text), and only one height of it leaves whole lines below.
    bool same = false;
    for (int h = first.height(); h >= first.height() - 6 && !same; --h) {
        if (h <= 0 || (copied.height() - h) % 180 != 0) continue;
        for (int dy = 0; dy + h <= first.height() && !same; ++dy)
            for (int dx = 0; dx + copied.width() <= first.width() && !same; ++dx)
                same = differingPixels(copied.copy(0, 0, copied.width(), h), first.copy(dx, dy, copied.width(), h)) == 0
                       && differingPixels(copied.copy(0, copied.height() - h, copied.width(), h),
                                          last.copy(dx, dy, copied.width(), h))
                              == 0;
    }
    EXPECT_TRUE(same) << "the copied picture is not the terminal's first picture and 180 lines more down to its last: "
                      << copied.width() << "x" << copied.height() << " from a region of " << first.width() << "x"
                      << first.height();
}

}  // namespace x11tests
