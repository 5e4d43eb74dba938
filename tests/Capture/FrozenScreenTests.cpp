#include "Capture/FrozenScreen.h"

#include "Platform/Displays.h"
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Platform/Sim/SimSystem.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Platform/WindowLevel.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QPainter>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

// Runs captureAll and lets the main thread work until it answers (the simulated stills are drawn
// on a queue of their own); delayed stills need the fake clock moved, which `between` does.
class FrozenScreenTest : public ::testing::Test {
protected:
    std::optional<FrozenScreen::Result> capture(std::set<std::uint32_t> excluded = {}, const std::function<void()>& between = {})
    {
        auto result = std::make_shared<std::optional<FrozenScreen::Result>>();
        FrozenScreen::captureAll(std::move(excluded), nullptr, [result](FrozenScreen::Result r) { *result = std::move(r); });
        pump(*result, between);
        return *result;
    }

    template <typename T>
    static void pump(const std::optional<T>& until, const std::function<void()>& between = {})
    {
        QElapsedTimer timer;
        timer.start();
        while (!until && timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (between) between();
        }
    }

    static std::vector<FrozenScreen> screensOf(const std::optional<FrozenScreen::Result>& result)
    {
        if (!result) ADD_FAILURE() << "no answer";
        if (!result || !std::holds_alternative<std::vector<FrozenScreen>>(*result)) {
            ADD_FAILURE() << "the capture failed";
            return {};
        }
        return std::get<std::vector<FrozenScreen>>(*result);
    }

    static std::optional<FrozenScreen::Failure> failureOf(const std::optional<FrozenScreen::Result>& result)
    {
        if (!result || !std::holds_alternative<FrozenScreen::Failure>(*result)) return std::nullopt;
        return std::get<FrozenScreen::Failure>(*result);
    }

    static Displays::Display simDisplay(std::uint32_t number, Rect frame, double scale)
    {
        auto d = SimDisplays::make(number, frame, number == 1);
        d.backingScale = scale;
        return d;
    }

    void twoDisplays(double scale = 1)
    {
        host->simDisplays().setDisplays(
            {simDisplay(1, Rect(0, 0, 1440, 900), scale), simDisplay(2, Rect(1440, 0, 1280, 800), scale)});
    }

    // A picture no face or background looks like: a gradient with a cross.
    static QImage fixture(QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 251));
        return image;
    }

    static QImage pixelsAt(const CaptureImage& photo, const Rect& local)
    {
        QImage part = photo.image.copy(photo.pixelRect(local).toQRectF().toRect()).convertToFormat(QImage::Format_RGB32);
        part.setColorSpace(QColorSpace());
        return part;
    }

    // Where two pictures differ first, for the failure message.
    static std::string firstDifference(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size()) return "sizes differ";
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    return QStringLiteral("(%1, %2): %3 vs %4")
                        .arg(x)
                        .arg(y)
                        .arg(a.pixel(x, y), 8, 16)
                        .arg(b.pixel(x, y), 8, 16)
                        .toStdString();
        return "same pixels";
    }

    SimHost::Scope host;
};

TEST_F(FrozenScreenTest, OneDisplayGivesOneScreenInBothFramesWithItsComposedPicture)
{
    host->simDisplays().setDisplays({simDisplay(1, Rect(0, 0, 1440, 900), 1)});
    const auto app = host->desktop().launch(QStringLiteral("com.example.editor"), QStringLiteral("Editor"));
    const auto window = host->simWindows().addWindow(app.pid, Rect(100, 50, 400, 300), QStringLiteral("文稿"));
    host->simScreenCapture().setContent(window, fixture(QSize(400, 300)));

    const auto screens = screensOf(capture());
    ASSERT_EQ(screens.size(), 1u);
    const FrozenScreen& s = screens[0];
    EXPECT_EQ(s.axFrame, Rect(0, 0, 1440, 900));
    EXPECT_EQ(s.frame, Rect(0, 0, 1440, 900));
    EXPECT_EQ(s.photo.image.size(), QSize(1440, 900));
    EXPECT_EQ(s.photo.image.format(), QImage::Format_RGB32);
    EXPECT_EQ(s.photo.size, (Size{1440, 900}));
    ASSERT_EQ(s.windowTargets.size(), 1u);
    EXPECT_EQ(s.windowTargets[0].windowID, window);
    // Display-local: 900 − (50 + 300) from the bottom.
    EXPECT_EQ(s.windowRects, std::vector<Rect>{Rect(100, 550, 400, 300)});
    EXPECT_EQ(firstDifference(pixelsAt(s.photo, s.windowRects[0]), fixture(QSize(400, 300))), "same pixels");
    // Around the window: the display's background.
    EXPECT_EQ(QColor(s.photo.image.pixel(10, 10)), SimScreenCapture::defaultBackground());
}

TEST_F(FrozenScreenTest, ADisplayOfScaleTwoGivesAStillOfTwiceItsPointsDrawnExactly)
{
    host->simDisplays().setDisplays({simDisplay(1, Rect(0, 0, 1512, 982), 2)});
    const auto app = host->desktop().launch(QStringLiteral("com.example.editor"), QStringLiteral("Editor"));
    const auto window = host->simWindows().addWindow(app.pid, Rect(200, 100, 320, 240));
    host->simScreenCapture().setContent(window, fixture(QSize(640, 480)));

    const auto screens = screensOf(capture());
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].photo.image.size(), QSize(3024, 1964));
    EXPECT_EQ(screens[0].photo.size, (Size{1512, 982}));
    ASSERT_EQ(screens[0].windowRects.size(), 1u);
    EXPECT_EQ(screens[0].windowRects[0], Rect(200, 982 - 340, 320, 240));
    EXPECT_EQ(screens[0].photo.pixelRect(screens[0].windowRects[0]), Rect(400, 200, 640, 480));
    EXPECT_EQ(firstDifference(pixelsAt(screens[0].photo, screens[0].windowRects[0]), fixture(QSize(640, 480))), "same pixels");
}

TEST_F(FrozenScreenTest, AWindowAcrossTwoDisplaysHasOneFrameAndTwoLocalRects)
{
    twoDisplays();
    const auto app = host->desktop().launch(QStringLiteral("com.example.editor"), QStringLiteral("Editor"));
    const auto window = host->simWindows().addWindow(app.pid, Rect(1340, 200, 300, 200));
    host->simScreenCapture().setContent(window, fixture(QSize(300, 200)));

    auto screens = screensOf(capture());
    ASSERT_EQ(screens.size(), 2u);
    std::sort(screens.begin(), screens.end(), [](const auto& a, const auto& b) { return a.displayID < b.displayID; });
    EXPECT_EQ(screens[1].axFrame, Rect(1440, 100, 1280, 800));
    EXPECT_EQ(screens[1].frame, Rect(1440, 0, 1280, 800));
    ASSERT_EQ(screens[0].windowTargets.size(), 1u);
    ASSERT_EQ(screens[1].windowTargets.size(), 1u);
    EXPECT_EQ(screens[0].windowTargets[0].axFrame, screens[1].windowTargets[0].axFrame);
    EXPECT_EQ(screens[0].windowRects[0], Rect(1340, 500, 100, 200));
    EXPECT_EQ(screens[1].windowRects[0], Rect(0, 500, 200, 200));
    // Each display shows its part of the window.
    EXPECT_EQ(
        firstDifference(pixelsAt(screens[0].photo, screens[0].windowRects[0]), fixture(QSize(300, 200)).copy(0, 0, 100, 200)),
        "same pixels");
    EXPECT_EQ(
        firstDifference(pixelsAt(screens[1].photo, screens[1].windowRects[0]), fixture(QSize(300, 200)).copy(100, 0, 200, 200)),
        "same pixels");
}

TEST_F(FrozenScreenTest, AnExcludedWindowIsInThePictureButNoTarget)
{
    host->simDisplays().setDisplays({simDisplay(1, Rect(0, 0, 1440, 900), 1)});
    const auto app = host->desktop().launch(QStringLiteral("com.example.editor"), QStringLiteral("Editor"));
    const auto below = host->simWindows().addWindow(app.pid, Rect(0, 100, 800, 600));
    const auto pin = host->simWindows().addWindow(app.pid, Rect(100, 200, 200, 100));
    host->simScreenCapture().setContent(pin, fixture(QSize(200, 100)));

    const auto screens = screensOf(capture({pin}));
    ASSERT_EQ(screens.size(), 1u);
    ASSERT_EQ(screens[0].windowTargets.size(), 1u);
    EXPECT_EQ(screens[0].windowTargets[0].windowID, below);
    EXPECT_EQ(firstDifference(pixelsAt(screens[0].photo, Rect(100, 600, 200, 100)), fixture(QSize(200, 100))), "same pixels");
}

TEST_F(FrozenScreenTest, ADisplayMissingFromTheContentEndsTheCaptureWithNoDisplay)
{
    twoDisplays();
    host->simScreenCapture().leaveOutOfContent(2);
    const auto failure = failureOf(capture());
    ASSERT_TRUE(failure);
    ASSERT_TRUE(std::holds_alternative<FrozenScreen::CaptureError>(*failure));
    EXPECT_EQ(std::get<FrozenScreen::CaptureError>(*failure).description(), QStringLiteral("显示器已更改，请重新截图。"));

    host->simDisplays().setDisplays({});
    EXPECT_TRUE(failureOf(capture()));
}

TEST_F(FrozenScreenTest, DeclinedScreenRecordingIsPassedOnUnchangedAndNoStillIsAsked)
{
    host->simPermissions().setScreenRecording(false);
    const auto failure = failureOf(capture());
    ASSERT_TRUE(failure);
    ASSERT_TRUE(std::holds_alternative<ScreenCaptureError>(*failure));
    const auto error = std::get<ScreenCaptureError>(*failure);
    EXPECT_EQ(error.kind, ScreenCaptureError::Kind::userDeclined);
    EXPECT_EQ(error.code(), -3801);
    EXPECT_EQ(host->simScreenCapture().contentRequests(), 1);
    EXPECT_EQ(host->simScreenCapture().stillRequests(), 0);
}

TEST_F(FrozenScreenTest, AFailingStillEndsTheCaptureOnceTheOthersHaveAnswered)
{
    twoDisplays();
    const ScreenCaptureError broken{ScreenCaptureError::Kind::failed, QStringLiteral("broken")};
    host->simScreenCapture().failStills(1, broken);
    host->simScreenCapture().setStillDelay(2, std::chrono::seconds(1));
    const auto failure = failureOf(capture({}, [&] { host->clock().advance(0.5); }));
    ASSERT_TRUE(failure);
    EXPECT_EQ(std::get<ScreenCaptureError>(*failure), broken);
    EXPECT_EQ(host->simScreenCapture().stillRequests(), 2);
}

TEST_F(FrozenScreenTest, TheListComesInTheOrderTheStillsCompleted)
{
    twoDisplays(2);
    host->simScreenCapture().setStillDelay(1, std::chrono::seconds(2));
    host->simScreenCapture().setStillDelay(2, std::chrono::seconds(1));
    const auto screens = screensOf(capture({}, [&] { host->clock().advance(0.5); }));
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].displayID, 2u);
    EXPECT_EQ(screens[0].photo.image.size(), QSize(2560, 1600));
    EXPECT_EQ(screens[1].displayID, 1u);
}

TEST_F(FrozenScreenTest, TheSystemsWindowsBecomeTargetsAndAFailingDockLeavesOnlyTheDockOut)
{
    const auto system = host->simSystem().showSystemWindows();
    const auto app = host->desktop().launch(QStringLiteral("com.example.editor"), QStringLiteral("Editor"));
    const auto window = host->simWindows().addWindow(app.pid, Rect(100, 100, 400, 300));
    const auto targetIDs = [](const FrozenScreen& s) {
        std::vector<std::uint32_t> ids;
        for (const auto& t : s.windowTargets) ids.push_back(t.windowID);
        return ids;
    };
    auto screens = screensOf(capture());
    ASSERT_EQ(screens.size(), 1u);
    // Front to back: menu bar, the small window-server item, the Dock's bar, the window, Notification Center.
    EXPECT_EQ(targetIDs(screens[0]), (std::vector<std::uint32_t>{system.menuBar, system.windowServer[2], system.dock, window,
                                                                 system.notificationCenter}));
    const auto dock = std::find_if(screens[0].windowTargets.begin(), screens[0].windowTargets.end(),
                                   [](const auto& t) { return t.isDock; });
    ASSERT_NE(dock, screens[0].windowTargets.end());
    EXPECT_EQ(dock->axFrame, system.dockBar);

    host->simAccessibility().setResponseDelay(system.dockPid, SimAccessibility::never);
    screens = screensOf(capture());
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(targetIDs(screens[0]),
              (std::vector<std::uint32_t>{system.menuBar, system.windowServer[2], window, system.notificationCenter}));
}

TEST_F(FrozenScreenTest, ACaptureWhoseOwnerHasGoneDeliversNothing)
{
    host->simScreenCapture().setStillDelay(1, std::chrono::seconds(1));
    auto owner = std::make_unique<QObject>();
    bool delivered = false;
    FrozenScreen::captureAll({}, owner.get(), [&](FrozenScreen::Result) { delivered = true; });
    owner.reset();
    host->clock().advance(2);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(delivered);
}

TEST(FrozenScreenDockRead, AReadThatBeginsAfterItsHostHasEndedAsksNothing)
{
    // Every thread of the pool is held, so the Dock read of a capture waits behind them until its
    // host has gone (the capture itself ends at once: screen recording is declined). Asking the
    // accessibility or the permissions of no host ends the process. (The pool is held only once
    // the desktop is drawn: Qt's painting uses it too.)
    struct Hold {
        std::mutex mutex;
        std::condition_variable wake;
        int arrived = 0;
        bool open = false;
    };
    auto hold = std::make_shared<Hold>();
    QThreadPool& pool = *QThreadPool::globalInstance();
    {
        SimHost::Scope host;
        ASSERT_TRUE(host->simSystem().showSystemWindows().dockPid > 0);
        host->simPermissions().setScreenRecording(false);
        const int threads = pool.maxThreadCount();
        for (int i = 0; i < threads; ++i)
            pool.start([hold] {
                std::unique_lock lock(hold->mutex);
                ++hold->arrived;
                hold->wake.notify_all();
                hold->wake.wait(lock, [&] { return hold->open; });
            });
        {
            std::unique_lock lock(hold->mutex);
            hold->wake.wait(lock, [&] { return hold->arrived == threads; });
        }
        std::optional<FrozenScreen::Result> result;
        FrozenScreen::captureAll({}, nullptr, [&](FrozenScreen::Result r) { result = std::move(r); });
        QElapsedTimer timer;
        timer.start();
        while (!result && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(result && std::holds_alternative<FrozenScreen::Failure>(*result));
    }
    {
        std::lock_guard guard(hold->mutex);
        hold->open = true;
    }
    hold->wake.notify_all();
    pool.waitForDone();
    QCoreApplication::processEvents();
}
