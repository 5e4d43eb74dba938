#include "Capture/ScreenCaptureController.h"

#include "Capture/CaptureCanvas.h"
#include "Capture/CapturePanel.h"
#include "Platform/Pasteboard.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimPointer.h"
#include "support/Gate.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

namespace {

bool hoverWaitFor(const std::function<bool()>& condition, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace

// One display (1440 × 900) with an application window (100, 100, 600 × 400 in top-left points)
// whose accessibility tree holds a button, a scripted pixel analysis that counts its calls and
// can be held on a gate, and a controller over them.
class CaptureHoverFeedingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host->simPermissions().setScreenRecording(true);
        host->simDisplays().setDisplays({SimDisplays::make(1, Rect(0, 0, 1440, 900), true)});
        pid = host->desktop().launch(QStringLiteral("com.example.app"), QStringLiteral("App")).pid;
        auto& ax = host->simAccessibility();
        window = ax.addWindow(pid, Rect(100, 100, 600, 400), QStringLiteral("Doc"));
        windowID = *ax.listedWindow(window);
        button = ax.addElement(window, QStringLiteral("AXButton"),
                               {{QStringLiteral("AXPosition"), AXValue::point(Point{200, 200})},
                                {QStringLiteral("AXSize"), AXValue::size(Size{120, 40})}});
        host->simPointer().moveTo(Point{1000, 800});
    }
    void TearDown() override
    {
        if (gate) gate->open();
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ScreenCaptureController& make()
    {
        ScreenCaptureController::Services services;
        services.colorDefaults = &host->defaults();
        services.detectVisualRegions = [this](const CaptureImage&, const Rect& window) -> std::vector<Rect> {
            const int call = ++detectCalls;
            if (auto g = std::atomic_load(&gate)) g->pass();
            // With distinct results each call finds a rectangle of its own.
            return {Rect(window.minX() + 10 + (distinctResults ? call : 0), window.minY() + 10, 100, 50)};
        };
        controller = std::make_unique<ScreenCaptureController>(
            CaptureClipboard(std::shared_ptr<Pasteboard>(&host->simPasteboard(), [](Pasteboard*) {})), std::move(services));
        return *controller;
    }
    void startSession()
    {
        if (!controller) make();
        controller->start(CaptureMode::image, false);
        ASSERT_TRUE(hoverWaitFor([&] { return !controller->panels().empty(); }));
    }
    CaptureCanvas& canvas() { return *controller->panels().at(0)->canvas(); }
    std::vector<Rect> discovered()
    {
        const auto it = canvas().discoveredControls.find(windowID);
        return it == canvas().discoveredControls.end() ? std::vector<Rect>{} : it->second;
    }
    int hitTests()
    {
        int n = 0;
        for (const auto& r : host->simAccessibility().requests(pid)) n += r.kind == SimAccessibility::Request::Kind::hitTest;
        return n;
    }
    // A canvas point (bottom-left, y up) from a top-left screen point.
    static Point local(double x, double y) { return Point{x, 900 - y}; }
    // Hovers and lets the probe's answer arrive when one is expected.
    void hover(double x, double y) { canvas().hover(local(x, y)); }

    SimHost::Scope host;
    std::unique_ptr<ScreenCaptureController> controller;
    std::atomic<int> detectCalls{0};
    bool distinctResults = false;
    std::shared_ptr<Gate> gate;
    int pid = 0;
    AXUIElement window, button;
    std::uint32_t windowID = 0;
    const Rect buttonLocal{200, 900 - 240, 120, 40};
};

TEST_F(CaptureHoverFeedingTest, WindowsOnlyAsksNeitherSource)
{
    host->defaults().setBool(QStringLiteral("captureWindowsOnly"), true);
    startSession();
    hover(250, 220);
    hover(400, 300);
    controller->probeElement(canvas().windowTargets.at(0), local(250, 220), controller->panels().at(0));
    QCoreApplication::processEvents();
    EXPECT_EQ(detectCalls.load(), 0);
    EXPECT_EQ(hitTests(), 0);
}

TEST_F(CaptureHoverFeedingTest, AnalysisOncePerWindowAndTheProbeOncePerCell)
{
    startSession();
    // The panels' prewarm analyses the front normal window once.
    ASSERT_TRUE(hoverWaitFor([&] { return !discovered().empty(); }));
    EXPECT_EQ(detectCalls.load(), 1);

    hover(250, 220);
    ASSERT_TRUE(hoverWaitFor([&] {
        const auto d = discovered();
        return std::find(d.begin(), d.end(), buttonLocal) != d.end();
    }));
    EXPECT_EQ(hitTests(), 1);
    // Within the same 6-point cell (cell 41, 36): nothing more; the next cell asks again.
    hover(251, 221);
    hover(246.5, 216.2);
    QCoreApplication::processEvents();
    EXPECT_EQ(hitTests(), 1);
    hover(253, 221);
    ASSERT_TRUE(hoverWaitFor([&] { return controller->axAnswers() == 2; }));
    // Back to an answered cell: nothing; the analysis was not repeated either.
    hover(250, 220);
    QCoreApplication::processEvents();
    EXPECT_EQ(hitTests(), 2);
    EXPECT_EQ(detectCalls.load(), 1);
    // A window numbered 0 is never analysed.
    CaptureWindowTarget unnumbered = canvas().windowTargets.at(0);
    unnumbered.windowID = 0;
    unnumbered.supportsAXProbe = false;
    controller->scheduleVisualAnalysis(unnumbered, controller->panels().at(0));
    QCoreApplication::processEvents();
    EXPECT_EQ(detectCalls.load(), 1);

    LogCapture log;
    controller->cancel();
    EXPECT_EQ(log.count(QStringLiteral("axAnswers=2 axFailures=0")), 1);
}

TEST_F(CaptureHoverFeedingTest, AnAnswerSlowerThan150MillisecondsIsAFailureAndTheCellIsAskedAgain)
{
    // A window without controls: the hit test and four reads of the window element, 5 requests.
    auto& ax = host->simAccessibility();
    ax.removeElement(button);
    startSession();
    ax.setResponseDelay(pid, std::chrono::microseconds(30200));  // 151 ms in all
    hover(250, 220);
    ASSERT_TRUE(hoverWaitFor([&] { return controller->axAnswers() == 1; }));
    EXPECT_EQ(controller->axFailures(), 1);
    ax.setResponseDelay(pid, std::chrono::milliseconds(30));  // 150 ms in all
    hover(251, 221);
    // The window backs off 0.4 s after a slow answer; the newest request runs then.
    EXPECT_EQ(hitTests(), 1);
    host->clock().advance(0.4);
    ASSERT_TRUE(hoverWaitFor([&] { return controller->axAnswers() == 2; }));
    EXPECT_EQ(hitTests(), 2);
    EXPECT_EQ(controller->axFailures(), 1);
    // The 150 ms answer is used: the cell is not asked again.
    host->clock().advance(1.0);
    hover(250, 219);
    QCoreApplication::processEvents();
    EXPECT_EQ(hitTests(), 2);

    LogCapture log;
    controller->hidePanels();
    EXPECT_EQ(log.count(QStringLiteral("axAnswers=2 axFailures=1")), 1);
}

TEST_F(CaptureHoverFeedingTest, ACancelledAnalysisIsDroppedAndNotRevivedByTheNextCapture)
{
    distinctResults = true;
    const auto held = std::make_shared<Gate>();
    std::atomic_store(&gate, held);
    startSession();
    held->awaitArrival();
    controller->cancel();
    std::atomic_store(&gate, std::shared_ptr<Gate>());
    // A new capture at once; its own analysis waits behind the held one, which is let go now.
    startSession();
    held->open();
    ASSERT_TRUE(hoverWaitFor([&] { return !discovered().empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(detectCalls.load(), 2);
    // Only the second analysis's rectangle (offset 2) reached the new canvas.
    EXPECT_EQ(discovered(), (std::vector<Rect>{Rect(112, 410, 100, 50)}));
}

TEST_F(CaptureHoverFeedingTest, PanelsShownAgainAreAnalysedAgainWithoutDuplicates)
{
    startSession();
    ASSERT_TRUE(hoverWaitFor([&] { return !discovered().empty(); }));
    const std::vector<Rect> first = discovered();
    controller->hidePanels();
    controller->showPanels(&canvas());
    ASSERT_TRUE(hoverWaitFor([&] { return detectCalls.load() == 2; }));
    // Its result is delivered again and held once.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(discovered(), first);
}

TEST_F(CaptureHoverFeedingTest, ImplausibleRectanglesOfAnAnswerAreDropped)
{
    startSession();
    ASSERT_TRUE(hoverWaitFor([&] { return !discovered().empty(); }));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CaptureAXProbe::Answer answer;
    answer.displayID = controller->panels().at(0)->displayID();
    answer.windowID = windowID;
    answer.cell = {windowID, 1, 1};
    answer.ok = true;
    answer.elapsedMs = 20;
    answer.localControls = {Rect(nan, 10, 50, 50), Rect(200, 200, 50, 50), Rect(10, 5000, 50, 50), Rect(-3000, 100, 40, 40),
                            Rect(300, 300, 1e9, 20)};
    const std::size_t before = discovered().size();
    controller->handleAXProbeAnswer(answer);
    const auto after = discovered();
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_EQ(after.back(), Rect(200, 200, 50, 50));
}
