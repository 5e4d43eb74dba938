#include "Capture/CaptureActionButton.h"
#include "Capture/ScrollCaptureControls.h"
#include "Capture/ScrollCapturePreview.h"
#include "Capture/ScrollCaptureSource.h"
#include "Capture/ScrollCaptureStatus.h"
#include "Capture/ScrollingCapture.h"
#include "Platform/Alerts.h"
#include "Platform/HostServices.h"
#include "Platform/PasteboardItem.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/UI/ActivitySpinner.h"
#include "Shared/UI/Symbol.h"
#include "support/LogCapture.h"
#include "support/ScrollDocument.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace {

template <typename Done>
bool samplingSpinUntil(Done done, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A frame of noise that overlaps nothing.
QImage noiseFrame(int width, int height, std::uint32_t seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t x = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y)
        for (int c = 0; c < width; ++c) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            image.setPixel(c, y, 0xff000000u | (x & 0xffffffu));
        }
    return image;
}

// Whether `image` shows rows [0, rows) of `document`, pixel for pixel.
bool samplingShowsRows(const QImage& image, const QImage& document, int rows)
{
    const QImage a = image.convertToFormat(QImage::Format_RGB32);
    const QImage b = document.convertToFormat(QImage::Format_RGB32);
    if (a.width() != b.width() || a.height() != rows) return false;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff)) return false;
    return true;
}

}  // namespace

TEST(ScrollCaptureSource, BufferDepthAndTheChannelKeepsTheNewestFrames)
{
    EXPECT_EQ(ScrollFrameChannel::bufferDepth(800, 600), 12);
    EXPECT_EQ(ScrollFrameChannel::bufferDepth(2000, 2000), 4);
    EXPECT_EQ(ScrollFrameChannel::bufferDepth(4000, 5000), 1);

    SimHost::Scope sim;
    ScrollFrameChannel channel(2);
    for (int i = 1; i <= 4; ++i) {
        QImage frame(1, 1, QImage::Format_RGB32);
        frame.fill(QColor(i, 0, 0));
        channel.push(frame);
    }
    channel.finish(ScrollStreamError::of(ScrollCaptureError::windowChanged));
    channel.push(QImage(1, 1, QImage::Format_RGB32));  // after the end: dropped
    std::vector<int> seen;
    std::optional<ScrollStreamError> error;
    bool ended = false;
    std::function<void()> ask = [&] {
        channel.next([&](ScrollFrameChannel::Event e) {
            if (e.frame) {
                seen.push_back(qRed(e.frame->pixel(0, 0)));
                return ask();
            }
            error = e.error;
            ended = true;
        });
    };
    ask();
    ASSERT_TRUE(samplingSpinUntil([&] { return ended; }));
    EXPECT_EQ(seen, (std::vector<int>{3, 4}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description, QStringLiteral("选区里的窗口已改变。"));
}

class ScrollCaptureSamplingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        host->services().service<Alerts>([this]() -> std::shared_ptr<Alerts> { return alerts; });
        host->simDisplays().setDisplays({SimDisplays::make(1, Rect(0, 0, 1000, 725), true)});
        host->simDisplays().setMainDisplay(0);
        scroll_fixtures::DocumentShape shape;
        shape.width = 240;
        shape.height = 2000;
        shape.seed = 5;
        document = scroll_fixtures::document(shape);
        region.display = 1;
        region.screen = Rect(0, 0, 1000, 725);
        region.area = Rect(300, 300, 240, 180);
        region.source = Rect(300, 245, 240, 180);
        region.width = 240;
        region.height = 180;
        capture = std::make_unique<ScrollingCapture>(
            region, CaptureClipboard(std::make_shared<MemoryPasteboard>(QStringLiteral("s"))), [this] {
                ++closes;
                capture->close();
            });
    }
    void TearDown() override { capture.reset(); }

    // Starts the capture; the source starts when the test says so.
    void start()
    {
        capture->start([this](const ScrollCaptureRegion&, const std::set<std::uint32_t>& excluded,
                              std::function<void(std::variant<ScrollCaptureSource, ScrollStreamError>)> done) {
            excludedWindows = excluded;
            makeDone = std::move(done);
        });
    }
    void startSource()
    {
        ASSERT_TRUE(makeDone);
        ScrollCaptureSource source;
        source.frames = channel;
        source.stop = [this] {
            ++stops;
            channel->finish();
        };
        makeDone(source);
    }
    QImage frameAt(int offset) const { return scroll_fixtures::frame(document, offset, scroll_fixtures::FrameLayout{}); }
    // Pushes a frame and waits until the session has taken it and asks for the next.
    void feed(const QImage& frame, std::function<bool()> until)
    {
        channel->push(frame);
        ASSERT_TRUE(samplingSpinUntil([&] { return until() && channel->isWaiting(); }));
    }

    SimHost::Scope host;
    std::shared_ptr<ScriptedAlerts> alerts = std::make_shared<ScriptedAlerts>();
    QImage document;
    ScrollCaptureRegion region;
    std::shared_ptr<ScrollFrameChannel> channel = std::make_shared<ScrollFrameChannel>(12);
    std::set<std::uint32_t> excludedWindows;
    std::function<void(std::variant<ScrollCaptureSource, ScrollStreamError>)> makeDone;
    int stops = 0;
    int closes = 0;
    std::unique_ptr<ScrollingCapture> capture;
};

TEST_F(ScrollCaptureSamplingTest, ThePanelSitsBesideTheRegionInsideTheVisibleArea)
{
    const Rect visible(0, 0, 1000, 700);
    const Size panel(300, 100);
    struct Case {
        const char* name;
        Rect area;
        Rect expected;
    };
    const Case cases[] = {
        {"below, right-aligned", Rect(300, 300, 400, 200), Rect(400, 192, 300, 100)},
        {"too little room below: 8 above", Rect(300, 50, 400, 200), Rect(400, 258, 300, 100)},
        {"above but kept 6 from the top", Rect(300, 50, 400, 600), Rect(400, 594, 300, 100)},
        {"at the right edge: 6 inside", Rect(800, 300, 200, 200), Rect(694, 192, 300, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScrollingCapture::placeControls(panel, c.area, visible), c.expected);
    }
    // A visible area narrower than the panel keeps the left margin.
    EXPECT_EQ(ScrollingCapture::placeControls(Size(300, 100), Rect(10, 300, 100, 100), Rect(0, 0, 200, 700))->minX(), 6);
    EXPECT_FALSE(ScrollingCapture::placeControls(Size(0, 100), Rect(10, 300, 100, 100), visible));
}

TEST_F(ScrollCaptureSamplingTest, FramesAreStitchedAndFinishingPresentsThem)
{
    start();
    EXPECT_TRUE(FrontAppTracker::shared().scrollingCaptureActive.read());
    EXPECT_TRUE(capture->hud->isVisible());
    EXPECT_TRUE(capture->outline->isVisible());
    EXPECT_EQ(capture->outline->geometry().size(), QSize(244, 184));
    EXPECT_EQ(excludedWindows.size(), 2u);
    EXPECT_EQ(capture->status->message(), QStringLiteral("正在准备长截图…"));
    // Return before the first frame does nothing.
    capture->requestFinish();
    EXPECT_FALSE(capture->finishDelay);

    startSource();
    feed(frameAt(0), [&] { return capture->status->canFinish(); });
    EXPECT_EQ(capture->status->message(), QStringLiteral("在蓝框内向下滚动，结束后点“完成”。"));
    feed(frameAt(60), [&] { return capture->status->height() == 240; });
    feed(frameAt(120), [&] { return capture->status->height() == 300; });

    // Return twice: one finish delay; frames arriving during it are still stitched.
    capture->requestFinish();
    ASSERT_TRUE(capture->finishDelay);
    const auto delay = *capture->finishDelay;
    capture->requestFinish();
    EXPECT_EQ(capture->finishDelay, delay);
    EXPECT_FALSE(capture->controls->finishButton()->isEnabled());
    feed(frameAt(170), [&] { return capture->status->height() == 350; });
    EXPECT_EQ(stops, 0);
    host->clock().advance(0.15);
    ASSERT_TRUE(samplingSpinUntil([&] { return bool(capture->preview); }));
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(FrontAppTracker::shared().scrollingCaptureActive.read());
    EXPECT_FALSE(capture->hud->isVisible());
    EXPECT_FALSE(capture->outline->isVisible());
    ASSERT_TRUE(capture->output);
    EXPECT_TRUE(samplingShowsRows(capture->output->image, document, 350));
    EXPECT_EQ(capture->previewView()->notice(), nullptr);
    EXPECT_TRUE(alerts->requests().empty());
}

TEST_F(ScrollCaptureSamplingTest, MissesAskToScrollBackAndAFailedStreamKeepsWhatWasStitched)
{
    start();
    startSource();
    feed(frameAt(0), [&] { return capture->status->canFinish(); });
    feed(frameAt(80), [&] { return capture->status->height() == 260; });
    int messages = 0, backtracks = 0, heights = 0;
    QObject::connect(capture->status, &ScrollCaptureStatus::messageChanged, [&] { ++messages; });
    QObject::connect(capture->status, &ScrollCaptureStatus::needsBacktrackChanged, [&] { ++backtracks; });
    QObject::connect(capture->status, &ScrollCaptureStatus::heightChanged, [&] { ++heights; });
    const QString guidance = capture->status->message();

    // Three frames that overlap nothing: the third asks to scroll back.
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        feed(noiseFrame(240, 180, seed), [&] { return channel->isWaiting(); });
        EXPECT_EQ(capture->status->needsBacktrack(), seed == 3);
        if (seed < 3) {
            EXPECT_EQ(capture->status->message(), guidance);
        }
    }
    EXPECT_TRUE(capture->status->needsBacktrack());
    EXPECT_EQ(capture->status->message(), QStringLiteral("未找到重叠内容，请往回滚一些，再慢慢向下。"));
    EXPECT_TRUE(capture->controls->warning()->isVisibleTo(capture->controls));
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(backtracks, 1);
    EXPECT_EQ(heights, 0);
    // The last stitched frame again: unchanged, which clears the warning and the notice.
    feed(frameAt(80), [&] { return !capture->status->needsBacktrack(); });
    EXPECT_EQ(capture->status->message(), guidance);
    EXPECT_EQ(messages, 2);
    EXPECT_EQ(backtracks, 2);

    // The stream fails: what was stitched is presented with the notice.
    channel->push(noiseFrame(240, 180, 9));
    channel->finish(ScrollStreamError{QStringLiteral("屏幕录制中断"), std::nullopt});
    ASSERT_TRUE(samplingSpinUntil([&] { return bool(capture->preview); }));
    ASSERT_NE(capture->previewView()->notice(), nullptr);
    EXPECT_EQ(capture->previewView()->notice()->text(), QStringLiteral("取屏已停止：屏幕录制中断"));
    EXPECT_TRUE(samplingShowsRows(capture->output->image, document, 260));
    EXPECT_EQ(closes, 0);
}

TEST_F(ScrollCaptureSamplingTest, FailuresBeforeTheFirstFrameAlertAndEndTheCapture)
{
    struct Case {
        const char* name;
        std::optional<ScrollStreamError> end;  // none: the stream just ends
        bool refusedStart;
        QString alert;
    };
    const Case cases[] = {
        {"stream ends", std::nullopt, false, QStringLiteral("无法生成图片，请重新选择区域。")},
        {"stream fails", ScrollStreamError::of(ScrollCaptureError::screenChanged), false,
         QStringLiteral("显示器已更改，请重新截图。")},
        {"start refused", ScrollStreamError{QStringLiteral("拒绝"), std::nullopt}, true, QStringLiteral("拒绝")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        closes = 0;
        channel = std::make_shared<ScrollFrameChannel>(12);
        const std::size_t before = alerts->requests().size();
        start();
        if (c.refusedStart) {
            makeDone(*c.end);
        } else {
            startSource();
            channel->finish(c.end);
        }
        ASSERT_TRUE(samplingSpinUntil([&] { return closes == 1; }));
        ASSERT_EQ(alerts->requests().size(), before + 1);
        EXPECT_EQ(alerts->requests().back().message, c.alert);
        EXPECT_FALSE(capture->preview);
        EXPECT_FALSE(capture->hud->isVisible());
        EXPECT_FALSE(FrontAppTracker::shared().scrollingCaptureActive.read());
    }
}

TEST_F(ScrollCaptureSamplingTest, ClosingStopsALateSourceAndEndsSilently)
{
    start();
    capture->close();
    startSource();
    EXPECT_EQ(stops, 1);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(alerts->requests().empty());
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(capture->preview);
}

TEST_F(ScrollCaptureSamplingTest, TheControlsFollowTheStatus)
{
    ScrollCaptureStatus status(180);
    int finishes = 0, cancels = 0;
    ScrollCaptureControls controls(
        &status, [&] { ++finishes; }, [&] { ++cancels; });
    controls.resize(460, controls.heightForWidth(460));
    controls.show();
    QApplication::processEvents();
    EXPECT_TRUE(controls.spinner()->isVisible());
    EXPECT_FALSE(controls.symbol()->isVisible());
    EXPECT_EQ(controls.heading()->text(), QStringLiteral("长截图 · 180 px"));
    EXPECT_EQ(controls.finishButton()->drawnOpacity(), 0.45);
    controls.finishButton()->click();
    controls.cancelButton()->click();
    EXPECT_EQ(finishes, 0);
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(controls.warning()->isVisible());
    const QColor secondary = controls.message()->palette().color(QPalette::WindowText);

    status.setCanFinish(true);
    status.setHeight(2400);
    EXPECT_FALSE(controls.spinner()->isVisible());
    EXPECT_TRUE(controls.symbol()->isVisible());
    EXPECT_EQ(controls.heading()->text(), QStringLiteral("长截图 · 2400 px"));
    controls.finishButton()->click();
    EXPECT_EQ(finishes, 1);
    status.setNeedsBacktrack(true);
    EXPECT_TRUE(controls.warning()->isVisible());
    EXPECT_NE(controls.message()->palette().color(QPalette::WindowText), secondary);
    status.setNeedsBacktrack(false);
    EXPECT_FALSE(controls.warning()->isVisible());

    // Narrow: the buttons under the heading, Cancel before Finish.
    EXPECT_TRUE(controls.fitsOneRow(460));
    controls.resize(200, controls.heightForWidth(200));
    QApplication::processEvents();
    EXPECT_FALSE(controls.fitsOneRow(200));
    EXPECT_GT(controls.cancelButton()->y(), controls.heading()->geometry().bottom());
    EXPECT_LT(controls.cancelButton()->x(), controls.finishButton()->x());
}

// Escape while the result is being generated: everything closes and no preview ever shows.
TEST_F(ScrollCaptureSamplingTest, ClosingWhileGeneratingShowsNothing)
{
    start();
    startSource();
    feed(frameAt(0), [&] { return capture->status->canFinish(); });
    feed(frameAt(50), [&] { return capture->status->height() == 230; });
    bool closedWhileGenerating = false;
    QObject::connect(capture->status, &ScrollCaptureStatus::messageChanged, [&] {
        if (capture->status->message() != QStringLiteral("正在生成长图预览…")) return;
        capture->close();
        closedWhileGenerating = true;
    });
    channel->finish();
    ASSERT_TRUE(samplingSpinUntil([&] { return closedWhileGenerating; }));
    // The result the assembly still delivers is dropped.
    samplingSpinUntil([] { return false; }, 500);
    EXPECT_FALSE(capture->preview);
    EXPECT_TRUE(alerts->requests().empty());
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(capture->hud->isVisible());
    EXPECT_FALSE(FrontAppTracker::shared().scrollingCaptureActive.read());
}

TEST(ScrollCaptureSource, RegionLimitsAndTheWindowUnderTheMiddle)
{
    struct Case {
        int width;
        int height;
        bool refused;
    };
    for (const Case c : {Case{31, 400, true}, Case{400, 30001, true}, Case{6000, 6000, true}, Case{400, 31, true},
                         Case{32, 32, false}, Case{1066, 30000, false}, Case{1067, 30000, true}}) {
        ScrollCaptureRegion region;
        region.width = c.width;
        region.height = c.height;
        EXPECT_EQ(ScrollCaptureSource::checkRegion(region).has_value(), c.refused) << c.width << " x " << c.height;
    }

    SimHost::Scope sim;
    sim->simDisplays().setDisplays({SimDisplays::make(1, Rect(0, 0, 1000, 700), true)});
    ScrollCaptureRegion region;
    region.area = Rect(100, 100, 200, 200);  // bottom-left: its middle is 500 from the top
    EXPECT_EQ(ScrollCaptureSource::targetPoint(region), Point(200, 500));
    // The bare desktop: none.
    EXPECT_FALSE(ScrollCaptureSource::window({200, 500}));
    const int pid = sim->desktop().launch(QStringLiteral("com.example.reader"), QStringLiteral("Reader")).pid;
    const std::uint32_t page = sim->simWindows().addWindow(pid, Rect(50, 300, 400, 400));
    sim->simWindows().addWindow(pid, Rect(150, 450, 100, 100), std::nullopt, 0, 0);  // fully transparent
    sim->simWindows().addWindow(pid, Rect(150, 450, 100, 100), std::nullopt, 3);  // a floating panel
    const std::optional<ScrollCaptureSource::Target> target = ScrollCaptureSource::window({200, 500});
    ASSERT_TRUE(target);
    EXPECT_EQ(target->id, page);
    EXPECT_EQ(target->bounds, Rect(50, 300, 400, 400));
    sim->simWindows().setBounds(page, Rect(60, 300, 400, 400));
    EXPECT_FALSE(ScrollCaptureSource::sameTarget(target, ScrollCaptureSource::window({200, 500})));
}

// Where the frames would show the panel (X11 without a compositor) it keeps off the region when
// there is room beside it.
TEST(ScrollCapturePlacement, OffTheRegionWhereFramesWouldShowThePanel)
{
    const Rect visible(0, 0, 1000, 700);
    const Size panel(300, 100);
    struct Case {
        const char* name;
        Rect area;
        Rect expected;
    };
    const Case cases[] = {
        {"room below: as before", Rect(300, 300, 400, 200), Rect(400, 192, 300, 100)},
        {"tall, room to the right", Rect(100, 10, 400, 680), Rect(506, 590, 300, 100)},
        {"tall at the right, room to the left", Rect(600, 10, 390, 680), Rect(294, 590, 300, 100)},
        {"the whole area: stays", Rect(0, 0, 1000, 700), Rect(694, 594, 300, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScrollingCapture::placeControls(panel, c.area, visible, true), c.expected);
    }
    // Without the rule the tall region gets the panel over it.
    EXPECT_TRUE(ScrollingCapture::placeControls(panel, Rect(100, 10, 400, 680), visible)->intersects(Rect(100, 10, 400, 680)));

    // A region over the whole visible area: the panel stays over it, said once in the log.
    SimHost::Scope sim;
    sim->simDisplays().setDisplays({SimDisplays::make(1, Rect(0, 0, 1000, 700), true)});
    sim->simScreenCapture().setLeavesWindowsOut(false);
    ScrollCaptureRegion region;
    region.display = 1;
    region.screen = Rect(0, 0, 1000, 700);
    region.area = region.screen;
    region.source = Rect(0, 0, 1000, 700);
    region.width = 1000;
    region.height = 700;
    LogCapture logs;
    ScrollingCapture capture(region, CaptureClipboard(std::make_shared<MemoryPasteboard>(QStringLiteral("p"))), [] {});
    capture.status->setHeight(1400);
    capture.status->setMessage(QStringLiteral("x"));
    EXPECT_EQ(logs.count(QStringLiteral("长截图的控制面板盖住了截取区域")), 1);
}
