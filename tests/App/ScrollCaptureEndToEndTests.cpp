// A long capture on the simulated desktop, from the delegate's capture command to the pasteboard:
// the real capture controller and frame source over the simulated screen, a document viewer scrolled
// by wheel turns, and Return turned into the finish command by the keyboard engine behind the tap.
#include "App/AppDelegate.h"
#include "App/ControllerCapture.h"
#include "App/ProcessArguments.h"
#include "Capture/CaptureActionButton.h"
#include "Capture/CaptureCanvas.h"
#include "Capture/CapturePanel.h"
#include "Capture/ScreenCaptureController.h"
#include "Capture/ScrollCapturePreview.h"
#include "Capture/ScrollCaptureStatus.h"
#include "Capture/ScrollingCapture.h"
#include "DelegateFakes.h"
#include "Platform/Alerts.h"
#include "Platform/HostServices.h"
#include "Platform/Pasteboard.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimDocumentViewer.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimMouse.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimPointer.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/UI/Symbol.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

template <typename Done>
bool endToEndSpinUntil(Done done, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

QString shots()
{
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/capture"));
    QDir().mkpath(folder);
    return folder;
}

constexpr std::uint16_t returnKey = 36;
constexpr std::uint16_t escapeKey = 53;

}  // namespace

class ScrollCaptureEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        sim->services().service<Alerts>([this]() -> std::shared_ptr<Alerts> { return alerts; });
        sim->simPermissions().setScreenRecording(true);
        sim->simDisplays().setDisplays({SimDisplays::make(1, Rect(0, 0, 1000, 700), true)});
        sim->simDisplays().setMainDisplay(0);
        viewer = sim->launch<SimDocumentViewer>();
        viewer->setPage(7, 3000);
        sim->simWorkspace().activate(viewer->pid());
        // The pointer over the page (bottom-left coordinates).
        sim->simPointer().moveTo(Point{400, 400});

        ProcessArguments::set({QStringLiteral("/opt/Tovrane.app/Contents/MacOS/Tovrane")});
        DelegateServices services = fakes.services();
        services.makeCapture = [](DelegateServices::CaptureHooks hooks) {
            return std::make_unique<ControllerCapture>(std::move(hooks));
        };
        delegate = std::make_unique<AppDelegate>(std::move(services));
        delegate->applicationDidFinishLaunching();
        settle();
        // Which way a wheel turn scrolls the page down here (the program's scroll settings apply).
        turn(-1);
        if (viewer->offset() == 0) down = 1;
        turn(-down);
        turn(-down);
        ASSERT_EQ(viewer->offset(), 0);
    }
    void TearDown() override
    {
        delegate.reset();
        ProcessArguments::set({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void settle()
    {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    void turn(int lines)
    {
        sim->simMouse().wheel(std::nullopt, SimWheelTurn(lines));
        ASSERT_TRUE(sim->events().settle());
        settle();
    }
    void press(std::uint16_t key)
    {
        sim->events().press(key);
        sim->events().release(key);
        ASSERT_TRUE(sim->events().settle());
        settle();
    }
    ScreenCaptureController& controller() { return dynamic_cast<ControllerCapture&>(delegate->screenCapture()).controller(); }

    // A capture session with the region selected over the page, handed to the long capture.
    ScrollingCapture* startLongCapture()
    {
        delegate->run(SystemCommand::capture(CaptureMode::image));
        if (!endToEndSpinUntil([&] { return !controller().panels().empty(); })) return nullptr;
        CaptureCanvas& canvas = *controller().panels().front()->canvas();
        // The canvas counts from the display's bottom edge, y up.
        canvas.setSelection(Rect(selection.minX(), 700 - selection.maxY(), selection.width(), selection.height()));
        canvas.refresh();
        canvas.onScrollCapture();
        ScrollingCapture* capture = controller().scrolling();
        if (!capture || !endToEndSpinUntil([&] { return capture->source.has_value(); })) return nullptr;
        return capture;
    }
    // One frame interval, and the frame stitched.
    void frame(ScrollingCapture* capture)
    {
        sim->clock().advance(1.0 / 30);
        endToEndSpinUntil([&] { return capture->source && capture->source->frames->isWaiting(); }, 2000);
    }

    SimHost::Scope sim;
    std::shared_ptr<ScriptedAlerts> alerts = std::make_shared<ScriptedAlerts>();
    DelegateFakes fakes;
    std::unique_ptr<AppDelegate> delegate;
    std::shared_ptr<SimDocumentViewer> viewer;
    int down = -1;
    // Inside the page view, in the display's top-left points.
    const Rect selection{200, 220, 320, 200};
};

TEST_F(ScrollCaptureEndToEndTest, ScrollingThenReturnThenCopyPutsTheScrolledRowsOnThePasteboard)
{
    ScrollingCapture* capture = startLongCapture();
    ASSERT_TRUE(capture);
    EXPECT_TRUE(FrontAppTracker::shared().scrollingCaptureActive.read());
    sim->clock().advance(1.0 / 30);
    ASSERT_TRUE(endToEndSpinUntil([&] { return capture->status->canFinish(); }));
    const int start = viewer->offset();
    for (int step = 0; step < 10; ++step) {
        turn(down * 4);
        frame(capture);
    }
    const int end = viewer->offset();
    ASSERT_GE(end - start, 200);
    // The desktop as the screen capture sees it now: the outline and the panel beside the region.
    ScreenCapture::StillRequest whole;
    whole.displayID = 1;
    whole.pixelSize = QSize(1000, 700);
    const std::optional<QImage> desktop = sim->simScreenCapture().compose(whole);
    ASSERT_TRUE(desktop);
    desktop->save(shots() + QStringLiteral("/long-sim-outline-and-panel.png"));
    // The display has two pixels a point: the region's rows are twice its points.
    const int k = capture->region.height / int(selection.height());
    ASSERT_EQ(k, 2);
    ASSERT_TRUE(endToEndSpinUntil([&] { return capture->status->height() == k * (selection.height() + (end - start)); }))
        << capture->status->height();

    // Return reaches the keyboard engine through the tap; its finish command ends the sampling.
    press(returnKey);
    ASSERT_TRUE(endToEndSpinUntil([&] { return capture->finishDelay.has_value(); }));
    sim->clock().advance(0.15);
    ASSERT_TRUE(endToEndSpinUntil([&] { return capture->previewView() != nullptr; }));
    EXPECT_FALSE(FrontAppTracker::shared().scrollingCaptureActive.read());

    ScrollCapturePreview* preview = capture->previewView();
    capture->preview->grab().save(shots() + QStringLiteral("/long-sim-preview.png"));
    preview->actionButtons()[3]->click();  // Copy
    const std::optional<QByteArray> png = sim->simPasteboard().data(QStringLiteral("public.png"));
    ASSERT_TRUE(png);
    const QImage copied = QImage::fromData(*png).convertToFormat(QImage::Format_RGB32);
    const int viewTop = int(viewer->viewFrame().minY());
    const QImage rows = viewer->page().copy(int(selection.minX() - viewer->frame().minX()),
                                            int(selection.minY()) - viewTop + start, int(selection.width()),
                                            int(selection.height()) + end - start);
    const QImage expected = rows.scaled(rows.size() * k, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    ASSERT_EQ(copied.size(), expected.size());
    int differ = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) differ += (copied.pixel(x, y) & 0xffffff) != (expected.pixel(x, y) & 0xffffff);
    EXPECT_EQ(differ, 0) << "the stitched image differs from the page's rows";
    copied.save(shots() + QStringLiteral("/long-sim-stitched.png"));
    // The copy ended the long capture and the session: the next capture is accepted.
    ASSERT_TRUE(endToEndSpinUntil([&] { return !controller().scrolling() && !controller().session(); }));
    delegate->run(SystemCommand::capture(CaptureMode::image));
    EXPECT_TRUE(endToEndSpinUntil([&] { return !controller().panels().empty(); }));
    controller().cancel();
}

TEST_F(ScrollCaptureEndToEndTest, EscapeCancelsAndNothingIsCopied)
{
    const std::int64_t changes = sim->simPasteboard().changeCount();
    ScrollingCapture* capture = startLongCapture();
    ASSERT_TRUE(capture);
    sim->clock().advance(1.0 / 30);
    ASSERT_TRUE(endToEndSpinUntil([&] { return capture->status->canFinish(); }));
    turn(down * 4);
    frame(capture);
    press(escapeKey);
    ASSERT_TRUE(endToEndSpinUntil([&] { return !controller().scrolling() && !controller().session(); }));
    EXPECT_FALSE(FrontAppTracker::shared().scrollingCaptureActive.read());
    EXPECT_EQ(sim->simPasteboard().changeCount(), changes);
    EXPECT_TRUE(alerts->requests().empty());
    EXPECT_EQ(sim->simScreenCapture().runningStreams(), 0);
}
