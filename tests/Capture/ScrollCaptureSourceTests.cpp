#include "Capture/ScrollCaptureSource.h"
#include "Platform/Host.h"
#include "Platform/ScreenCapture.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimDocumentViewer.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimMouse.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimPointer.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Platform/WindowServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

template <typename Done>
bool sourceSpinUntil(Done done, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

bool sourceSamePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff)) return false;
    return true;
}

}  // namespace

// The frame source over the simulated screen capture: a document viewer at (120, 60) in a
// 1000 × 700 display, the region over the middle of its page view.
class ScrollCaptureSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim->simPermissions().setScreenRecording(true);
        sim->simDisplays().setDisplays({SimDisplays::make(1, Rect(0, 0, 1000, 700), true)});
        sim->simDisplays().setMainDisplay(0);
        sim->simMouse().setNaturalScrolling(false);
        viewer = sim->launch<SimDocumentViewer>();
        // Top-left (200, 200) to (500, 380) on the display: inside the page view.
        region = regionAt(Rect(200, 200, 300, 180));
        sim->simPointer().moveTo(Point{350, 290});
    }
    void TearDown() override
    {
        if (source && source->stop) source->stop();
        source.reset();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    // A region given by its rectangle in top-left points of the display (scale 1).
    static ScrollCaptureRegion regionAt(const Rect& topLeft)
    {
        ScrollCaptureRegion r;
        r.display = 1;
        r.screen = Rect(0, 0, 1000, 700);
        r.source = topLeft;
        r.area = Rect(topLeft.minX(), 700 - topLeft.maxY(), topLeft.width(), topLeft.height());
        r.width = int(topLeft.width());
        r.height = int(topLeft.height());
        return r;
    }

    // Starts the stream; the answer, which comes on the main thread.
    std::variant<ScrollCaptureSource, ScrollStreamError> startStream(const ScrollCaptureRegion& r,
                                                                     std::set<std::uint32_t> excluded = {})
    {
        auto answer = std::make_shared<std::optional<std::variant<ScrollCaptureSource, ScrollStreamError>>>();
        ScrollCaptureSource::stream(
            r, excluded, [answer](std::variant<ScrollCaptureSource, ScrollStreamError> made) { *answer = std::move(made); });
        EXPECT_FALSE(answer->has_value()) << "answered inside the call";
        EXPECT_TRUE(sourceSpinUntil([&] { return answer->has_value(); }));
        if (!answer->has_value()) return ScrollStreamError{QStringLiteral("no answer"), std::nullopt};
        if (auto* made = std::get_if<ScrollCaptureSource>(&**answer)) source = *made;
        return **answer;
    }
    std::optional<ScrollCaptureError> errorOf(const std::variant<ScrollCaptureSource, ScrollStreamError>& made)
    {
        const auto* error = std::get_if<ScrollStreamError>(&made);
        return error ? error->code : std::nullopt;
    }

    // The next event of the frames, waited for (none when nothing came).
    std::optional<ScrollFrameChannel::Event> nextEvent(int ms = 3000)
    {
        auto got = std::make_shared<std::optional<ScrollFrameChannel::Event>>();
        source->frames->next([got](ScrollFrameChannel::Event e) { *got = std::move(e); });
        sourceSpinUntil([&] { return got->has_value(); }, ms);
        return *got;
    }
    // One wheel click toward the user, delivered, then one frame interval.
    void scrollAndTick()
    {
        sim->simMouse().wheel(std::nullopt, SimWheelTurn(-1));
        ASSERT_TRUE(sim->events().settle());
        sim->clock().advance(1.0 / 30);
    }

    SimHost::Scope sim;
    std::shared_ptr<SimDocumentViewer> viewer;
    ScrollCaptureRegion region;
    std::optional<ScrollCaptureSource> source;
};

TEST_F(ScrollCaptureSourceTest, RegionsTheStitcherCannotTakeAndAGoneDisplayStartNoStream)
{
    struct Case {
        const char* name;
        int width;
        int height;
    };
    for (const Case c : {Case{"31 wide", 31, 400}, Case{"30001 rows", 400, 30001}, Case{"6000 x 6000", 6000, 6000}}) {
        SCOPED_TRACE(c.name);
        ScrollCaptureRegion r = region;
        r.width = c.width;
        r.height = c.height;
        EXPECT_EQ(errorOf(startStream(r)), ScrollCaptureError::noImage);
    }
    EXPECT_EQ(sim->simScreenCapture().streamStarts(), 0);

    // The display was unplugged since the selection.
    sim->simScreenCapture().leaveOutOfContent(1);
    EXPECT_EQ(errorOf(startStream(region)), ScrollCaptureError::screenChanged);
    EXPECT_EQ(sim->simScreenCapture().streamStarts(), 0);
    sim->simScreenCapture().leaveOutOfContent(1, false);

    // The window system refuses the stream: its error, and nothing runs.
    sim->simScreenCapture().refuseStreams(ScreenCaptureError{ScreenCaptureError::Kind::failed, QStringLiteral("busy")});
    const auto refused = startStream(region);
    ASSERT_TRUE(std::holds_alternative<ScrollStreamError>(refused));
    EXPECT_EQ(std::get<ScrollStreamError>(refused).description, QStringLiteral("截屏失败：busy"));
    EXPECT_EQ(sim->simScreenCapture().runningStreams(), 0);
}

TEST_F(ScrollCaptureSourceTest, FramesShowTheRegionAsItScrollsAndStopEndsThemNormally)
{
    ASSERT_TRUE(std::holds_alternative<ScrollCaptureSource>(startStream(region)));
    EXPECT_EQ(source->frames->capacity(), 12);
    const QImage page = viewer->page();
    // The page view starts 64 points below the window's top at y 60; the region's top is at 200.
    const int viewTop = int(viewer->viewFrame().minY());
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        scrollAndTick();
        const auto event = nextEvent();
        ASSERT_TRUE(event && event->frame);
        EXPECT_EQ(event->frame->size(), QSize(300, 180));
        const QImage expected = page.copy(200 - 120, 200 - viewTop + viewer->offset(), 300, 180);
        EXPECT_TRUE(sourceSamePixels(*event->frame, expected)) << "the frame is not that part of the page";
    }
    source->stop();
    const auto end = nextEvent();
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->frame);
    EXPECT_FALSE(end->error);
    EXPECT_EQ(sim->simScreenCapture().runningStreams(), 0);
}

TEST_F(ScrollCaptureSourceTest, IdleOrBlankFramesForThreeSecondsEndWithNoImage)
{
    for (auto status : {ScreenCapture::FrameStatus::idle, ScreenCapture::FrameStatus::blank}) {
        sim->simScreenCapture().setStreamFrameStatus(status);
        ASSERT_TRUE(std::holds_alternative<ScrollCaptureSource>(startStream(region)));
        for (int i = 0; i < 89; ++i) sim->clock().advance(1.0 / 30);
        ASSERT_TRUE(sim->events().settle());
        EXPECT_FALSE(source->frames->isFinished());
        sim->clock().advance(0.1);
        const auto end = nextEvent();
        ASSERT_TRUE(end && end->error);
        EXPECT_EQ(end->error->code, ScrollCaptureError::noImage);
        source->stop();
    }
    // A stream that delivers nothing at all ends the same way.
    sim->simScreenCapture().setStreamFrameStatus(ScreenCapture::FrameStatus::complete);
    sim->simScreenCapture().setStreamSilent(true);
    ASSERT_TRUE(std::holds_alternative<ScrollCaptureSource>(startStream(region)));
    sim->clock().advance(3.0);
    const auto end = nextEvent();
    ASSERT_TRUE(end && end->error);
    EXPECT_EQ(end->error->code, ScrollCaptureError::noImage);
}

TEST_F(ScrollCaptureSourceTest, FramesOfAnotherSizeOrAGoneDisplayEndTheFrames)
{
    sim->simScreenCapture().setStreamFrameSize(QSize(600, 360));
    ASSERT_TRUE(std::holds_alternative<ScrollCaptureSource>(startStream(region)));
    sim->clock().advance(1.0 / 30);
    auto end = nextEvent();
    ASSERT_TRUE(end && end->error);
    EXPECT_EQ(end->error->code, ScrollCaptureError::screenChanged);
    source->stop();

    sim->simScreenCapture().setStreamFrameSize(std::nullopt);
    ASSERT_TRUE(std::holds_alternative<ScrollCaptureSource>(startStream(region)));
    scrollAndTick();
    ASSERT_TRUE(nextEvent()->frame);
    sim->simDisplays().setDisplays({SimDisplays::make(2, Rect(0, 0, 1000, 700), true)});
    sim->clock().advance(1.0 / 30);
    end = nextEvent();
    ASSERT_TRUE(end && end->error);
    EXPECT_FALSE(end->error->code);
    EXPECT_EQ(end->error->description, QStringLiteral("显示器已不存在"));
}

// The window under the middle is looked at with the first frame and then at the first frame 0.25 s
// or more after the last look.
TEST_F(ScrollCaptureSourceTest, AMovedWindowEndsTheFramesAtTheNextLook)
{
    ASSERT_TRUE(std::holds_alternative<ScrollCaptureSource>(startStream(region)));
    scrollAndTick();  // 1/30 s: the first look
    ASSERT_TRUE(nextEvent()->frame);
    scrollAndTick();
    ASSERT_TRUE(nextEvent()->frame);
    sim->simWindows().setBounds(viewer->windowNumber(), viewer->frame().offsetBy(4, 0));
    // Frames 3 to 8 (up to 0.27 s) come before the next look; frame 9 (0.3 s) ends them.
    for (int k = 3; k <= 8; ++k) {
        SCOPED_TRACE(k);
        scrollAndTick();
        const auto event = nextEvent();
        ASSERT_TRUE(event && event->frame);
    }
    scrollAndTick();
    const auto end = nextEvent();
    ASSERT_TRUE(end && end->error);
    EXPECT_EQ(end->error->code, ScrollCaptureError::windowChanged);
}

TEST_F(ScrollCaptureSourceTest, AMiddleOverTheBareDesktopStaysValidUntilAWindowAppearsThere)
{
    // Over the viewer's right part (it ends at x 680); the middle (700, 290) is bare desktop.
    region = regionAt(Rect(400, 200, 600, 180));
    sim->simPointer().moveTo(Point{640, 290});
    ASSERT_TRUE(std::holds_alternative<ScrollCaptureSource>(startStream(region)));
    for (int k = 1; k <= 12; ++k) {
        scrollAndTick();
        ASSERT_TRUE(nextEvent()->frame) << k;
    }
    const int pid = sim->desktop().launch(QStringLiteral("com.example.notes"), QStringLiteral("Notes")).pid;
    sim->simWindows().addWindow(pid, Rect(690, 250, 100, 100));
    std::optional<ScrollFrameChannel::Event> event;
    int frames = 0;
    do {
        scrollAndTick();
        event = nextEvent();
    } while (event && event->frame && ++frames < 12);
    ASSERT_TRUE(event && event->error);
    EXPECT_EQ(event->error->code, ScrollCaptureError::windowChanged);
}

TEST_F(ScrollCaptureSourceTest, TheProgramsOtherWindowsShowWhileTheExcludedOnesNeverDo)
{
    auto ownWindow = [](const QRect& frame, QColor colour) {
        auto window = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        window->setAutoFillBackground(true);
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, colour);
        window->setPalette(palette);
        window->setGeometry(frame);
        window->show();
        return window;
    };
    // Qt's coordinates are the display's top-left ones here.
    auto pin = ownWindow(QRect(220, 210, 60, 40), QColor(255, 0, 0));
    auto panel = ownWindow(QRect(400, 300, 60, 40), QColor(0, 0, 255));
    ASSERT_TRUE(sourceSpinUntil([&] {
        return Host::current().windowServer().windowNumber(*panel->windowHandle()).value_or(0) > 0
               && Host::current().windowServer().windowNumber(*pin->windowHandle()).value_or(0) > 0;
    }));
    const auto number = *Host::current().windowServer().windowNumber(*panel->windowHandle());
    ASSERT_TRUE(std::holds_alternative<ScrollCaptureSource>(startStream(region, {std::uint32_t(number)})));
    sim->clock().advance(1.0 / 30);
    const auto event = nextEvent();
    ASSERT_TRUE(event && event->frame);
    const QImage frame = *event->frame;
    // The pin at (20, 10) in the frame; the panel at (200, 100) is left out: the page shows there.
    EXPECT_EQ(frame.pixel(40, 30), qRgb(255, 0, 0));
    const QImage page = viewer->page();
    const int viewTop = int(viewer->viewFrame().minY());
    EXPECT_EQ(frame.pixel(230, 120), page.pixel(200 - 120 + 230, 200 - viewTop + 120));
}
