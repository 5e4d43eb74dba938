// The long capture on a real X server: the X11 region stream against root grabs, and the whole
// capture through tests/CaptureHarness's scroll harness over the tests' Qt client and an xterm,
// scrolled with xdotool's wheel clicks.
#include "Base/SerialQueue.h"
#include "Platform/Linux/QtDisplays.h"
#include "Platform/Linux/X11ScreenCapture.h"
#include "XServerSuite.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <mutex>

namespace {

QString scrollScreenshots()
{
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/capture"));
    QDir().mkpath(folder);
    return folder;
}

// Rows of `image` as a comparable block.
bool scrollSameRows(const QImage& a, int aTop, const QImage& b, int bTop, int rows)
{
    if (a.width() != b.width()) return false;
    for (int y = 0; y < rows; ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(aTop + y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(bTop + y));
        for (int x = 0; x < a.width(); ++x)
            if ((p[x] & 0xffffff) != (q[x] & 0xffffff)) return false;
    }
    return true;
}

int scrollDifferingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += (a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff);
    return n;
}

} // namespace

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

    // Where the client area of a window titled `title` lies on the root.
    std::optional<QPoint> clientOrigin(const QString& title)
    {
        const QString info = s_server->run({QStringLiteral("xwininfo"), QStringLiteral("-name"), title});
        const auto x = QRegularExpression(QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)")).match(info);
        const auto y = QRegularExpression(QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)")).match(info);
        if (!x.hasMatch() || !y.hasMatch() || !info.contains(QStringLiteral("IsViewable"))) return std::nullopt;
        return QPoint(x.captured(1).toInt(), y.captured(1).toInt());
    }

    // The whole screen as an independent client grabs it.
    QImage rootGrab()
    {
        const QString path = folder.filePath(QStringLiteral("root.png"));
        QFile::remove(path);
        s_server->run({qtClient(), QStringLiteral("--grab"), path});
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }

    void xdotool(const QStringList& args) { s_server->run(QStringList{QStringLiteral("xdotool")} + args); }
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
        harness->start(QCoreApplication::applicationDirPath() + QStringLiteral("/../CaptureHarness/tovrane_scroll_capture_harness"),
                       {folder.path(), QString::number(region.x()), QString::number(region.y()),
                        QString::number(region.width()), QString::number(region.height())});
        return harness->waitForStarted(10000);
    }

    // The next line starting with `prefix` (the lines before it are dropped).
    std::optional<QString> waitForLine(const QString& prefix, int ms = 20000)
    {
        std::optional<QString> found;
        waitUntil([&] {
            while (harness->waitForReadyRead(0)) {}
            while (harness->canReadLine()) pending << QString::fromUtf8(harness->readLine()).trimmed();
            while (!pending.isEmpty()) {
                const QString line = pending.takeFirst();
                if (line.startsWith(prefix)) {
                    found = line;
                    return true;
                }
            }
            return harness->state() == QProcess::NotRunning;
        }, std::chrono::milliseconds(ms));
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
    bool waitForHeight(int height)
    {
        return waitForLine(QStringLiteral("height %1").arg(height)).has_value();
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
    QtDisplays displays([] {
        QtDisplays::ScreenInfo s;
        s.name = QStringLiteral("Xvfb");
        s.geometry = QRect(0, 0, 1280, 1024);
        s.availableGeometry = s.geometry;
        s.primary = true;
        return std::vector<QtDisplays::ScreenInfo>{s};
    });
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
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard guard(seen->mutex);
        for (const auto& frame : seen->frames) {
            if (frame.status == ScreenCapture::FrameStatus::complete && frame.image.pixel(259, 169) == (pattern(279, 179) | 0xff000000u))
                shown = frame.image;
            if (!shown.isNull() && frame.status == ScreenCapture::FrameStatus::idle) idle = true;
        }
        return idle;
    }, std::chrono::seconds(20)));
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
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    std::lock_guard guard(seen->mutex);
    EXPECT_EQ(seen->frames.size(), count) << "frames came after stop()";
}

// The long capture of the Qt client's page: the outline and the panel beside the region, wheel
// clicks stitched as they come, the panel's Finish, then the preview's Copy: the stitched picture
// and the real clipboard's PNG are the page's rows from the region's top at the start to its
// bottom at the last offset.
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
    waitUntil([] { return false; }, std::chrono::milliseconds(500));

    const QRect region(origin->x() + 40, origin->y() + 100, 300, 220);
    ASSERT_TRUE(startHarness(region));
    const auto outline = waitForLine(QStringLiteral("outline "));
    const auto hud = waitForLine(QStringLiteral("hud "));
    const auto finish = waitForLine(QStringLiteral("finish "));
    ASSERT_TRUE(outline && hud && finish) << "the long capture did not start";
    EXPECT_EQ(rectOf(*outline), region.adjusted(-2, -2, 2, 2));
    EXPECT_FALSE(rectOf(*hud).intersects(region)) << hud->toStdString();
    ASSERT_TRUE(waitForLine(QStringLiteral("message 在蓝框内向下滚动"))) << "no first frame";
    screenshot(QStringLiteral("scroll-outline-and-panel"));

    xdotool({QStringLiteral("mousemove"), QString::number(region.center().x()), QString::number(region.center().y())});
    for (int click = 1; click <= 6; ++click) {
        xdotool({QStringLiteral("click"), QStringLiteral("5")});
        ASSERT_TRUE(waitUntil([&] { return offset() == 40 * click; })) << "the page did not scroll: " << offset();
        ASSERT_TRUE(waitForHeight(220 + 40 * click)) << "click " << click << " was not stitched";
    }
    screenshot(QStringLiteral("scroll-capturing"));
    const QPoint button = pointOf(*finish);
    xdotool({QStringLiteral("mousemove"), QString::number(button.x()), QString::number(button.y()), QStringLiteral("click"),
             QStringLiteral("1")});
    const auto result = waitForLine(QStringLiteral("result "));
    ASSERT_TRUE(result) << "no preview";
    const QImage stitched = QImage(result->mid(7)).convertToFormat(QImage::Format_RGB32);
    const QImage expected = page.copy(40, 100, 300, 220 + 240);
    EXPECT_EQ(scrollDifferingPixels(stitched, expected), 0);
    stitched.save(scrollScreenshots() + QStringLiteral("/x11-scroll-stitched-qt-page.png"));
    const auto copyLine = waitForLine(QStringLiteral("copy "));
    ASSERT_TRUE(copyLine);
    screenshot(QStringLiteral("scroll-preview"));

    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) return;
    const QPoint copy = pointOf(*copyLine);
    xdotool({QStringLiteral("mousemove"), QString::number(copy.x()), QString::number(copy.y()), QStringLiteral("click"),
             QStringLiteral("1")});
    ASSERT_TRUE(waitForLine(QStringLiteral("closed"))) << "the copy did not end the long capture";
    const QString png = folder.filePath(QStringLiteral("clipboard.png"));
    QImage copied;
    ASSERT_TRUE(waitUntil([&] {
        s_server->run({QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("xclip -selection clipboard -t image/png -o > '%1'").arg(png)});
        copied = QImage(png, "PNG");
        return !copied.isNull();
    })) << "no PNG on the clipboard";
    EXPECT_EQ(scrollDifferingPixels(copied.convertToFormat(QImage::Format_RGB32), expected), 0);
}

// An xterm's scroll-back, scrolled from its top by wheel clicks: the stitched picture equals the
// one the test builds from its own root grabs of the region after each click.
TEST_F(ScrollCaptureOnX11, AnXtermsScrollBackIsStitchedAsTheTestsOwnGrabsShowIt)
{
    s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-sl"), QStringLiteral("3000"), QStringLiteral("+sb"),
                     QStringLiteral("-T"), QStringLiteral("Tovrane long xterm"), QStringLiteral("-geometry"),
                     QStringLiteral("70x30+120+90"), QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("i=1; while [ $i -le 300 ]; do echo \"line $i: $(echo $i | md5sum | cut -c1-$((i % 40 + 8)))\"; "
                                    "i=$((i+1)); done; sleep 600")});
    std::optional<QPoint> origin;
    ASSERT_TRUE(waitUntil([&] { return (origin = clientOrigin(QStringLiteral("Tovrane long xterm"))).has_value(); },
                          std::chrono::seconds(20)));
    waitUntil([] { return false; }, std::chrono::seconds(1));
    const QRect region(origin->x() + 10, origin->y() + 60, 360, 260);
    // To the top of the scroll-back.
    xdotool({QStringLiteral("mousemove"), QString::number(region.center().x()), QString::number(region.center().y())});
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("150"), QStringLiteral("--delay"),
             QStringLiteral("5"), QStringLiteral("4")});
    waitUntil([] { return false; }, std::chrono::milliseconds(500));

    ASSERT_TRUE(startHarness(region));
    const auto finish = waitForLine(QStringLiteral("finish "));
    ASSERT_TRUE(finish) << "the long capture did not start";
    ASSERT_TRUE(waitForLine(QStringLiteral("message 在蓝框内向下滚动"))) << "no first frame";
    std::vector<QImage> grabs{rootGrab().copy(region)};
    int height = region.height();
    QImage reference = grabs.front();
    xdotool({QStringLiteral("mousemove"), QString::number(region.center().x()), QString::number(region.center().y())});
    for (int click = 1; click <= 4; ++click) {
        xdotool({QStringLiteral("click"), QStringLiteral("5")});
        // The test's own grab once the xterm has redrawn (two grabs alike).
        QImage now, before = grabs.back();
        ASSERT_TRUE(waitUntil([&] {
            const QImage a = rootGrab().copy(region);
            const bool settled = !now.isNull() && scrollDifferingPixels(a, now) == 0 && scrollDifferingPixels(a, before) != 0;
            now = a;
            return settled;
        })) << "the xterm did not scroll";
        // The shift: the smallest one under which the old rows continue into the new grab.
        int shift = 0;
        for (int s = 1; s < region.height() / 2 && !shift; ++s)
            if (scrollSameRows(before, s, now, 0, region.height() - s)) shift = s;
        ASSERT_GT(shift, 0) << "no shift found after click " << click;
        QImage grown(reference.width(), reference.height() + shift, QImage::Format_RGB32);
        for (int y = 0; y < reference.height(); ++y)
            std::memcpy(grown.scanLine(y), reference.constScanLine(y), std::size_t(reference.width()) * 4);
        for (int y = 0; y < shift; ++y)
            std::memcpy(grown.scanLine(reference.height() + y), now.constScanLine(region.height() - shift + y),
                        std::size_t(reference.width()) * 4);
        reference = grown;
        height += shift;
        grabs.push_back(now);
        ASSERT_TRUE(waitForHeight(height)) << "click " << click << " was not stitched to " << height;
    }
    const QPoint button = pointOf(*finish);
    xdotool({QStringLiteral("mousemove"), QString::number(button.x()), QString::number(button.y()), QStringLiteral("click"),
             QStringLiteral("1")});
    const auto result = waitForLine(QStringLiteral("result "));
    ASSERT_TRUE(result) << "no preview";
    const QImage stitched = QImage(result->mid(7)).convertToFormat(QImage::Format_RGB32);
    stitched.save(scrollScreenshots() + QStringLiteral("/x11-scroll-stitched-xterm.png"));
    reference.save(scrollScreenshots() + QStringLiteral("/x11-scroll-xterm-reference.png"));
    EXPECT_EQ(scrollDifferingPixels(stitched, reference), 0);
    ASSERT_TRUE(waitForLine(QStringLiteral("copy ")));
    screenshot(QStringLiteral("scroll-xterm-preview"));
}
