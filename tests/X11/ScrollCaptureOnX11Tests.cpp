// The long capture on a real X server: the X11 region stream against root grabs, and the whole
// capture through tests/CaptureHarness's scroll harness over the tests' Qt client's page,
// scrolled with xdotool's wheel clicks.
#include "Base/SerialQueue.h"
#include "Platform/Linux/QtDisplays.h"
#include "Platform/Linux/X11ScreenCapture.h"
#include "XServerSuite.h"
#include "XtermScrollBack.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>

namespace {

QString scrollScreenshots()
{
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/capture"));
    QDir().mkpath(folder);
    return folder;
}

// The test server's one screen, as Qt would report it.
std::vector<QtDisplays::ScreenInfo> theServersScreen()
{
    QtDisplays::ScreenInfo s;
    s.name = QStringLiteral("Xvfb");
    s.geometry = QRect(0, 0, 1280, 1024);
    s.availableGeometry = s.geometry;
    s.primary = true;
    return {s};
}

int scrollDifferingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += (a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff);
    return n;
}

}  // namespace

class ScrollCaptureOnX11 : public XServerSuite {
protected:
    void TearDown() override
    {
        if (harness) {
            harness->kill();
            harness->waitForFinished(5000);
        }
        if (s_server) s_server->endClients();
    }

    QString qtClient() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/tovrane_x11_qt_client"); }

    std::optional<QPoint> clientOrigin(const QString& title) { return ::clientOrigin(*s_server, title); }

    // The whole screen as an independent client grabs it.
    QImage rootGrab()
    {
        const QString path = folder.filePath(QStringLiteral("root.png"));
        QFile::remove(path);
        s_server->run({QStringLiteral("env"), QStringLiteral("QT_QPA_PLATFORM=xcb"), qtClient(), QStringLiteral("--grab"), path});
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }
    void screenshot(const QString& name)
    {
        s_server->run({QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"),
                       scrollScreenshots() + QStringLiteral("/x11-") + name + QStringLiteral(".png")});
    }

    bool startHarness(const QRect& region)
    {
        harness = std::make_unique<QProcess>();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), s_server->display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), folder.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
        harness->setProcessEnvironment(env);
        harness->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        harness->start(QCoreApplication::applicationDirPath()
                           + QStringLiteral("/../CaptureHarness/tovrane_scroll_capture_harness"),
                       {folder.path(), QString::number(region.x()), QString::number(region.y()), QString::number(region.width()),
                        QString::number(region.height())});
        return harness->waitForStarted(10000);
    }

    // The first line not yet taken that starts with `prefix` (or is `prefix` when `exact`); it is taken.
    std::optional<QString> waitForLine(const QString& prefix, int ms = 20000, bool exact = false)
    {
        std::optional<QString> found;
        waitUntil(
            [&] {
                while (harness->waitForReadyRead(0)) { }
                while (harness->canReadLine()) pending << QString::fromUtf8(harness->readLine()).trimmed();
                for (int i = 0; i < pending.size(); ++i)
                    if (exact ? pending[i] == prefix : pending[i].startsWith(prefix)) {
                        found = pending.takeAt(i);
                        return true;
                    }
                return harness->state() == QProcess::NotRunning;
            },
            std::chrono::milliseconds(ms));
        return found;
    }
    static QRect rectOf(const QString& line)
    {
        const QStringList parts = line.split(QLatin1Char(' '));
        return parts.size() == 5 ? QRect(parts[1].toInt(), parts[2].toInt(), parts[3].toInt(), parts[4].toInt()) : QRect();
    }
    static QPoint pointOf(const QString& line)
    {
        const QStringList parts = line.split(QLatin1Char(' '));
        return parts.size() == 3 ? QPoint(parts[1].toInt(), parts[2].toInt()) : QPoint();
    }
    // Waits for the stitched height to reach `height`.
    bool waitForHeight(int height) { return waitForLine(QStringLiteral("height %1").arg(height), 20000, true).has_value(); }

    // The clipboard's PNG as xclip reads it; null when there is none.
    QImage clipboardPng()
    {
        const QString path = folder.filePath(QStringLiteral("clipboard.png"));
        QFile::remove(path);
        s_server->run({QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("xclip -selection clipboard -t image/png -o > '%1' 2>/dev/null").arg(path)});
        return QImage(path, "PNG").convertToFormat(QImage::Format_RGB32);
    }

    // A stream of `area` of the test screen; its complete pictures go to `onPicture` on the
    // stream's queue. Empty when it did not start.
    struct RegionStream {
        std::unique_ptr<X11ScreenCapture> capture;
        std::shared_ptr<SerialQueue> queue;
        std::shared_ptr<ScreenCapture::Stream> stream;
        // Stops the stream and waits for the picture under way.
        void stop()
        {
            stream->stop();
            queue->sync([] {});
        }
    };
    static std::optional<RegionStream> streamRegion(X11ScreenCapture::Options options, const Displays& displays,
                                                    const QRect& area, std::function<void(QImage)> onPicture)
    {
        options.displayName = s_server->display();
        RegionStream region;
        region.capture = X11ScreenCapture::open(std::move(options), displays);
        if (!region.capture) return std::nullopt;
        ScreenCapture::StreamRequest request;
        request.displayID = *displays.displays().front().number;
        request.sourceRect = Rect(area.x(), area.y(), area.width(), area.height());
        request.pixelSize = area.size();
        region.queue = std::make_shared<SerialQueue>(QStringLiteral("Tovrane.ScrollCapture.Frames"));
        auto started = region.capture->startStream(
            request, region.queue,
            [onPicture = std::move(onPicture)](ScreenCapture::Frame frame) {
                if (frame.status == ScreenCapture::FrameStatus::complete) onPicture(std::move(frame.image));
            },
            [](ScreenCaptureError) {});
        auto* stream = std::get_if<std::shared_ptr<ScreenCapture::Stream>>(&started);
        if (!stream) return std::nullopt;
        region.stream = std::move(*stream);
        return region;
    }

    std::unique_ptr<QProcess> harness;
    QTemporaryDir folder;
    QStringList pending;
};

// Frames of the X11 stream over the Qt client's pattern window equal the same region of a root
// grab by another client; an unchanged screen comes as idle frames; nothing comes after stop().
TEST_F(ScrollCaptureOnX11, TheRegionStreamShowsWhatARootGrabShows)
{
    s_server->spawn({qtClient(), QStringLiteral("--pattern")}, {QStringLiteral("QT_QPA_PLATFORM=xcb")});
    std::optional<QPoint> origin;
    ASSERT_TRUE(waitUntil([&] { return (origin = clientOrigin(QStringLiteral("Tovrane test pattern"))).has_value(); },
                          std::chrono::seconds(20)));
    QtDisplays displays(theServersScreen);
    X11ScreenCapture::Options options;
    options.displayName = s_server->display();
    auto capture = X11ScreenCapture::open(options, displays);
    ASSERT_TRUE(capture);

    struct Seen {
        std::mutex mutex;
        std::vector<ScreenCapture::Frame> frames;
        std::optional<ScreenCaptureError> stopped;
    };
    auto seen = std::make_shared<Seen>();
    ScreenCapture::StreamRequest request;
    request.displayID = *displays.displays().front().number;
    request.sourceRect = Rect(origin->x() + 20, origin->y() + 10, 260, 170);
    request.pixelSize = QSize(260, 170);
    auto queue = std::make_shared<SerialQueue>(QStringLiteral("Tovrane.ScrollCapture.Frames"));
    auto started = capture->startStream(
        request, queue,
        [seen](ScreenCapture::Frame frame) {
            std::lock_guard guard(seen->mutex);
            seen->frames.push_back(std::move(frame));
        },
        [seen](ScreenCaptureError error) {
            std::lock_guard guard(seen->mutex);
            seen->stopped = error;
        });
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<ScreenCapture::Stream>>(started));
    auto stream = std::get<std::shared_ptr<ScreenCapture::Stream>>(started);
    const auto pattern = [](int x, int y) { return qRgb(x % 256, y % 256, (x + 2 * y) % 256); };
    // The window paints once it is mapped: wait for a complete frame showing the pattern, then for
    // an idle one (the screen no longer changes).
    QImage shown;
    bool idle = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            std::lock_guard guard(seen->mutex);
            for (const auto& frame : seen->frames) {
                if (frame.status == ScreenCapture::FrameStatus::complete
                    && frame.image.pixel(259, 169) == (pattern(279, 179) | 0xff000000u))
                    shown = frame.image;
                if (!shown.isNull() && frame.status == ScreenCapture::FrameStatus::idle) idle = true;
            }
            return idle;
        },
        std::chrono::seconds(20)));
    EXPECT_EQ(shown.format(), QImage::Format_RGB32);
    EXPECT_EQ(shown.size(), QSize(260, 170));
    const QImage root = rootGrab();
    ASSERT_FALSE(root.isNull());
    EXPECT_EQ(scrollDifferingPixels(shown, root.copy(origin->x() + 20, origin->y() + 10, 260, 170)), 0);

    stream->stop();
    std::size_t count = 0;
    {
        std::lock_guard guard(seen->mutex);
        count = seen->frames.size();
        EXPECT_FALSE(seen->stopped);
    }
    // The region changes on the screen (the pattern's window goes), which a running stream would
    // deliver; once the screen shows it, whatever the stream had under way has reached the queue.
    s_server->endClients();
    ASSERT_TRUE(waitUntil([&] {
        return scrollDifferingPixels(rootGrab().copy(origin->x() + 20, origin->y() + 10, 260, 170), shown) > 0;
    })) << "the pattern stayed on the screen";
    queue->sync([] {});
    std::lock_guard guard(seen->mutex);
    EXPECT_EQ(seen->frames.size(), count) << "frames came after stop()";
}

// A client's drawing is a run of requests the server may break off to serve a grab. A window
// filled in two halves, the second one drawn in the moment after the stream read the first: the
// stream hands on no picture with one half filled, only the whole one.
TEST_F(ScrollCaptureOnX11, TheRegionStreamHandsOnOnlyPicturesTheClientFinishedDrawing)
{
    xcb_connection_t* c = xcb_connect(s_server->display().toLocal8Bit().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const std::shared_ptr<xcb_connection_t> connection(c, xcb_disconnect);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    constexpr std::uint32_t before = 0x2060a0;
    constexpr std::uint32_t after = 0xe0c040;
    const QRect area(120, 90, 240, 160);
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {before, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, std::int16_t(area.x()), std::int16_t(area.y()),
                      std::uint16_t(area.width()), std::uint16_t(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, XCB_GC_FOREGROUND, &after);
    // Fills one half of the window and waits for the server to have drawn it.
    const auto fill = [c, window, gc, &area](int half) {
        const xcb_rectangle_t rows{0, std::int16_t(half * area.height() / 2), std::uint16_t(area.width()),
                                   std::uint16_t(area.height() / 2)};
        xcb_poly_fill_rectangle(c, window, gc, 1, &rows);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    };
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    QtDisplays displays(theServersScreen);
    // What a picture shows in its top and bottom halves: 0 the colour before, 1 the one after, -1
    // anything else.
    const auto halves = [](const QImage& picture) {
        const auto half = [&](int top) {
            const QRgb first = picture.pixel(0, top) & 0xffffff;
            for (int y = top; y < top + picture.height() / 2; ++y)
                for (int x = 0; x < picture.width(); ++x)
                    if ((picture.pixel(x, y) & 0xffffff) != first) return -1;
            return first == before ? 0 : first == after ? 1 : -1;
        };
        return std::pair{half(0), half(picture.height() / 2)};
    };
    // The client goes on drawing the moment the stream has read its first half alone.
    std::atomic<int> caughtHalfway{0};
    X11ScreenCapture::Options options;
    options.afterGrab = [&](const QImage& grab) {
        if (halves(grab) != std::pair{1, 0}) return;
        ++caughtHalfway;
        fill(1);
    };
    struct Seen {
        std::mutex mutex;
        std::vector<QImage> pictures;
    };
    auto seen = std::make_shared<Seen>();
    auto region = streamRegion(options, displays, area, [seen](QImage picture) {
        std::lock_guard guard(seen->mutex);
        seen->pictures.push_back(std::move(picture));
    });
    ASSERT_TRUE(region);
    const auto shown = [&](std::pair<int, int> wanted) {
        std::lock_guard guard(seen->mutex);
        return std::any_of(seen->pictures.begin(), seen->pictures.end(),
                           [&](const QImage& picture) { return halves(picture) == wanted; });
    };
    ASSERT_TRUE(waitUntil([&] { return shown({0, 0}); }, std::chrono::seconds(20))) << "the window did not show";
    fill(0);
    ASSERT_TRUE(waitUntil([&] { return shown({1, 1}); }, std::chrono::seconds(20))) << "the filled window did not come";
    region->stop();
    EXPECT_EQ(caughtHalfway, 1) << "the stream read the window with one half filled " << caughtHalfway << " times";
    EXPECT_FALSE(shown({1, 0})) << "a picture with only its top half filled was handed on";
}

// A page scrolled up eight rows at a time, each step drawn the moment the stream has read the one
// before, so that every picture the stream reads is followed at once by more drawing: each step
// is handed on, in order, and none is left out (a step left out is a jump a stitcher may not
// bridge).
TEST_F(ScrollCaptureOnX11, TheRegionStreamHandsOnEveryStepOfAScrollDrawnWithoutPause)
{
    xcb_connection_t* c = xcb_connect(s_server->display().toLocal8Bit().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const std::shared_ptr<xcb_connection_t> connection(c, xcb_disconnect);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const QRect area(120, 90, 240, 160);
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {0, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, std::int16_t(area.x()), std::int16_t(area.y()),
                      std::uint16_t(area.width()), std::uint16_t(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, 0, nullptr);
    // Row r of the page: its number in the left half's red and green, the right half the inverse.
    constexpr int stepRows = 8;
    constexpr int lastStep = 12;
    const auto colourOf = [](int r) { return std::uint32_t(((r & 0xff) << 16) | (((r >> 8) & 0xff) << 8) | 0x40); };
    // Draws the page scrolled by `step` steps and waits for the server to have drawn it.
    const auto draw = [c, window, gc, &area, colourOf](int step) {
        for (int y = 0; y < area.height(); ++y) {
            const std::uint32_t left = colourOf(y + step * stepRows);
            const std::uint32_t right = ~left & 0xffffffu;
            const xcb_rectangle_t halves[] = {
                {0, std::int16_t(y), std::uint16_t(area.width() / 2), 1},
                {std::int16_t(area.width() / 2), std::int16_t(y), std::uint16_t(area.width() / 2), 1}};
            xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &left);
            xcb_poly_fill_rectangle(c, window, gc, 1, &halves[0]);
            xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &right);
            xcb_poly_fill_rectangle(c, window, gc, 1, &halves[1]);
        }
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    };
    draw(0);
    // The step a picture shows, from its top-left pixel; -1 for anything else.
    const auto stepOf = [colourOf](const QImage& picture) {
        const QRgb top = picture.pixel(0, 0) & 0xffffff;
        const int row = int(((top >> 16) & 0xff) | (((top >> 8) & 0xff) << 8));
        return colourOf(row) == top && row % stepRows == 0 ? row / stepRows : -1;
    };

    QtDisplays displays(theServersScreen);
    std::atomic<int> drawn{0};
    X11ScreenCapture::Options options;
    options.afterGrab = [&](const QImage& grab) {
        const int step = stepOf(grab);
        if (step == drawn && step < lastStep) draw(drawn = step + 1);
    };
    struct Seen {
        std::mutex mutex;
        std::vector<int> steps;
    };
    auto seen = std::make_shared<Seen>();
    auto region = streamRegion(options, displays, area, [seen, stepOf](QImage picture) {
        std::lock_guard guard(seen->mutex);
        seen->steps.push_back(stepOf(picture));
    });
    ASSERT_TRUE(region);
    ASSERT_TRUE(waitUntil(
        [&] {
            std::lock_guard guard(seen->mutex);
            return std::find(seen->steps.begin(), seen->steps.end(), lastStep) != seen->steps.end();
        },
        std::chrono::seconds(20)))
        << "the last step did not come";
    region->stop();
    std::vector<int> every(lastStep + 1);
    std::iota(every.begin(), every.end(), 0);
    std::lock_guard guard(seen->mutex);
    EXPECT_EQ(seen->steps, every);
}

// The long capture of the Qt client's page: the outline and the panel beside the region, wheel
// clicks stitched as they come, the panel's Finish, then the preview: the stitched picture is the
// page's rows from the region's top at the start to its bottom at the last offset.
TEST_F(ScrollCaptureOnX11, TheQtClientsPageIsStitchedAsTheWheelTurns)
{
    const QString offsetFile = folder.filePath(QStringLiteral("offset.txt"));
    const QString pageFile = folder.filePath(QStringLiteral("page.png"));
    s_server->spawn({qtClient(), QStringLiteral("--scroll"), offsetFile, pageFile}, {QStringLiteral("QT_QPA_PLATFORM=xcb")});
    std::optional<QPoint> origin;
    ASSERT_TRUE(waitUntil([&] { return (origin = clientOrigin(QStringLiteral("Tovrane test scroll"))).has_value(); },
                          std::chrono::seconds(20)));
    const auto offset = [&] {
        QFile f(offsetFile);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).toInt() : -1;
    };
    ASSERT_TRUE(waitUntil([&] { return offset() == 0; }));
    const QImage page = QImage(pageFile).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(page.size(), QSize(400, 3000));

    // The capture starts once the screen shows the page's top inside the region.
    const QRect region(origin->x() + 40, origin->y() + 100, 300, 220);
    ASSERT_TRUE(waitUntil([&] { return scrollDifferingPixels(rootGrab().copy(region), page.copy(40, 100, 300, 220)) == 0; }))
        << "the page was not drawn";
    ASSERT_TRUE(startHarness(region));
    const auto outline = waitForLine(QStringLiteral("outline "));
    const auto hud = waitForLine(QStringLiteral("hud "));
    const auto finish = waitForLine(QStringLiteral("finish "));
    ASSERT_TRUE(outline && hud && finish) << "the long capture did not start";
    EXPECT_EQ(rectOf(*outline), region.adjusted(-2, -2, 2, 2));
    EXPECT_FALSE(rectOf(*hud).intersects(region)) << hud->toStdString();
    ASSERT_TRUE(waitForLine(QStringLiteral("message 在蓝框内向下滚动"))) << "no first frame";
    screenshot(QStringLiteral("scroll-outline-and-panel"));

    s_server->xdotool({QStringLiteral("mousemove"), QString::number(region.center().x()), QString::number(region.center().y())});
    for (int click = 1; click <= 6; ++click) {
        s_server->xdotool({QStringLiteral("click"), QStringLiteral("5")});
        ASSERT_TRUE(waitUntil([&] { return offset() == 40 * click; })) << "the page did not scroll: " << offset();
        ASSERT_TRUE(waitForHeight(220 + 40 * click)) << "click " << click << " was not stitched";
    }
    screenshot(QStringLiteral("scroll-capturing"));
    const QPoint button = pointOf(*finish);
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(button.x()), QString::number(button.y()),
                       QStringLiteral("click"), QStringLiteral("1")});
    const auto result = waitForLine(QStringLiteral("result "));
    ASSERT_TRUE(result) << "no preview";
    const QImage stitched = QImage(result->mid(7)).convertToFormat(QImage::Format_RGB32);
    const QImage expected = page.copy(40, 100, 300, 220 + 240);
    EXPECT_EQ(scrollDifferingPixels(stitched, expected), 0);
    stitched.save(scrollScreenshots() + QStringLiteral("/x11-scroll-stitched-qt-page.png"));
    const auto copyLine = waitForLine(QStringLiteral("copy "));
    ASSERT_TRUE(copyLine);
    screenshot(QStringLiteral("scroll-preview"));

    // The preview's Copy leaves the PNG on the real clipboard, served while the program runs.
    const QPoint copy = pointOf(*copyLine);
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(copy.x()), QString::number(copy.y()), QStringLiteral("click"),
                       QStringLiteral("1")});
    ASSERT_TRUE(waitForLine(QStringLiteral("closed"))) << "Copy did not end the long capture";
    QImage copied;
    ASSERT_TRUE(waitUntil([&] { return !(copied = clipboardPng()).isNull(); })) << "no PNG on the clipboard";
    EXPECT_EQ(scrollDifferingPixels(copied, expected), 0);
}

// The long capture of an xterm's scroll-back (scrolled to its top first, no scroll bar): each wheel
// click scrolls the terminal, and the stitched picture equals the one the test joins from its own
// root grabs of the region taken after each click.
TEST_F(ScrollCaptureOnX11, AnXtermsScrollBackIsStitchedAsTheWheelTurns)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty()) GTEST_SKIP() << "xterm is not installed";
    QString why;
    const std::optional<QPoint> origin = startXtermScrollBack(*s_server, folder.path(), QPoint(100, 60), &why);
    ASSERT_TRUE(origin) << why.toStdString();
    const QRect region(origin->x() + 8, origin->y() + 40, 320, 200);
    const int w = region.width(), h = region.height();
    // The rows by which a picture moved up from the one before (0 when no rows of the two match).
    const auto rowsMoved = [&](const QImage& before, const QImage& now) {
        for (int d = 1; d < h; ++d)
            if (before.copy(0, d, w, h - d) == now.copy(0, 0, w, h - d)) return d;
        return 0;
    };
    // The region as the screen shows it once it has stopped changing. After a wheel click down
    // (`scrolled`), only a picture that is the one before moved up: the terminal copies its rows
    // up, and the strip it copied from under the outline's bottom edge stays stale inside the
    // region until it has redrawn that strip, which on a busy computer comes well after the copy.
    QImage last;
    const auto settledGrab = [&](const QImage& other, bool scrolled = false) {
        QImage now;
        int same = 0;
        waitUntil(
            [&] {
                now = rootGrab().copy(region);
                same = !now.isNull() && now == last && now != other && (!scrolled || rowsMoved(other, now) > 0) ? same + 1 : 0;
                last = now;
                return same >= 1;
            },
            std::chrono::seconds(20));
        return same >= 1 ? now : QImage();
    };
    // Whether the terminal has acted on `clicks` wheel clicks in all.
    const auto handled = [&](int clicks) {
        return waitUntil([&] { return xtermWheelClicks(folder.path()) >= clicks; }, std::chrono::seconds(20));
    };
    const QImage bottom = settledGrab(QImage());
    ASSERT_FALSE(bottom.isNull()) << "the terminal did not settle";
    // To the top of the scroll-back: wheel clicks up until the picture no longer changes.
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(region.center().x()), QString::number(region.center().y())});
    s_server->xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("80"), QStringLiteral("--delay"),
                       QStringLiteral("5"), QStringLiteral("4")});
    ASSERT_TRUE(handled(80)) << "the terminal acted on " << xtermWheelClicks(folder.path()) << " of 80 wheel clicks";
    QImage top = settledGrab(bottom);
    ASSERT_FALSE(top.isNull()) << "the wheel did not scroll the terminal back";
    s_server->xdotool({QStringLiteral("click"), QStringLiteral("4")});
    ASSERT_TRUE(handled(81)) << "the terminal did not act on one more wheel click";
    ASSERT_EQ(scrollDifferingPixels(settledGrab(QImage()), top), 0) << "not at the top of the scroll-back";
    screenshot(QStringLiteral("scroll-xterm-top"));

    ASSERT_TRUE(startHarness(region));
    const auto hud = waitForLine(QStringLiteral("hud "));
    const auto finish = waitForLine(QStringLiteral("finish "));
    ASSERT_TRUE(hud && finish) << "the long capture did not start";
    EXPECT_FALSE(rectOf(*hud).intersects(region)) << hud->toStdString();
    ASSERT_TRUE(waitForLine(QStringLiteral("message 在蓝框内向下滚动"))) << "no first frame";

    // The reference: the first picture, then what each click brought in at the bottom (the rows
    // by which the picture moved, found by matching the one before).
    QImage reference = top;
    QImage previous = top;
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(region.center().x()), QString::number(region.center().y())});
    for (int click = 1; click <= 4; ++click) {
        s_server->xdotool({QStringLiteral("click"), QStringLiteral("5")});
        ASSERT_TRUE(handled(81 + click)) << "click " << click << " was not acted on";
        const QImage now = settledGrab(previous, true);
        ASSERT_FALSE(now.isNull()) << "click " << click << " did not scroll the terminal by whole rows";
        const int moved = rowsMoved(previous, now);
        QImage joined(region.width(), reference.height() + moved, QImage::Format_RGB32);
        QPainter painter(&joined);
        painter.drawImage(0, 0, reference);
        painter.drawImage(0, reference.height(), now.copy(0, h - moved, region.width(), moved));
        painter.end();
        reference = joined;
        previous = now;
        ASSERT_TRUE(waitForHeight(reference.height())) << "click " << click << " was not stitched";
    }
    screenshot(QStringLiteral("scroll-xterm-capturing"));
    const QPoint button = pointOf(*finish);
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(button.x()), QString::number(button.y()),
                       QStringLiteral("click"), QStringLiteral("1")});
    const auto result = waitForLine(QStringLiteral("result "));
    ASSERT_TRUE(result) << "no preview";
    const QImage stitched = QImage(result->mid(7)).convertToFormat(QImage::Format_RGB32);
    stitched.save(scrollScreenshots() + QStringLiteral("/x11-scroll-stitched-xterm.png"));
    reference.save(scrollScreenshots() + QStringLiteral("/x11-scroll-xterm-reference.png"));
    EXPECT_EQ(scrollDifferingPixels(stitched, reference), 0);
    ASSERT_TRUE(waitForLine(QStringLiteral("copy ")));
    screenshot(QStringLiteral("scroll-xterm-preview"));
}
