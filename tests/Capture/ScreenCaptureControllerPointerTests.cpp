#include "Capture/ScreenCaptureController.h"

#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureLoupe.h"
#include "Capture/CapturePanel.h"
#include "Platform/Pasteboard.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimPointer.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Platform/Sim/SimWindowServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// One or two displays over an editor window with a plain swatch, a controller over them, and keys
// and mouse events sent to the real capture panel's canvas.
class CapturePointerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host->simPermissions().setScreenRecording(true);
        host->simDisplays().setDisplays({SimDisplays::make(1, Rect(0, 0, 1440, 900), true)});
        pid = host->desktop().launch(QStringLiteral("com.example.editor"), QStringLiteral("Editor")).pid;
        QImage swatch(QSize(1000, 700), QImage::Format_RGB32);
        swatch.fill(QColor(0x1A, 0x2B, 0x3C));
        const auto window = host->simWindows().addWindow(pid, Rect(100, 100, 1000, 700), QStringLiteral("色板"));
        host->simScreenCapture().setContent(window, swatch);
        host->simPointer().moveTo(Point{300, 300});
    }
    void TearDown() override
    {
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void twoDisplays()
    {
        host->simDisplays().setDisplays(
            {SimDisplays::make(1, Rect(0, 0, 1440, 900), true), SimDisplays::make(2, Rect(1440, 0, 1280, 800))});
    }
    void startSession()
    {
        if (!controller) {
            ScreenCaptureController::Services services;
            services.colorDefaults = &host->defaults();
            services.detectVisualRegions = [](const CaptureImage&, const Rect&) { return std::vector<Rect>{}; };
            controller = std::make_unique<ScreenCaptureController>(
                CaptureClipboard(std::shared_ptr<Pasteboard>(&host->simPasteboard(), [](Pasteboard*) {})), std::move(services));
        }
        controller->start(CaptureMode::image, false);
        QElapsedTimer timer;
        timer.start();
        while (controller->panels().empty() && timer.elapsed() < 10000) QCoreApplication::processEvents();
        ASSERT_FALSE(controller->panels().empty());
        // The panels' showing and activation are posted events of their own: let them all land
        // before the test's keys arrive.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }
    CaptureCanvas& canvas(std::size_t i = 0) { return *controller->panels().at(i)->canvas(); }
    // A key event as the window system delivers it, with the X11 key code of its physical key.
    void key(QEvent::Type type, int qtKey, Qt::KeyboardModifiers modifiers, quint32 x11Code = 0, std::size_t panel = 0)
    {
        QKeyEvent event(type, qtKey, modifiers, x11Code, 0, 0);
        QApplication::sendEvent(&canvas(panel), &event);
    }
    void shiftAlone()
    {
        key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, leftShift);
        key(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, leftShift);
    }
    QString loupeText(std::size_t i = 0) { return canvas(i).loupe ? canvas(i).loupe->valueLabel->text() : QString(); }
    QString stored() { return host->defaults().string(QStringLiteral("captureColorFormat")).value_or(QString()); }
    Point pointer() { return host->simPointer().location(); }

    static constexpr quint32 leftShift = 50;
    static constexpr quint32 rightShift = 62;
    SimHost::Scope host;
    std::unique_ptr<ScreenCaptureController> controller;
    int pid = 0;
};

TEST_F(CapturePointerTest, ShiftAloneCyclesTheColourFormatOfEveryLoupe)
{
    twoDisplays();
    startSession();
    ASSERT_TRUE(controller->colorUnderPointer());
    EXPECT_EQ(controller->colorUnderPointer()->second, QStringLiteral("#1A2B3C"));
    shiftAlone();
    EXPECT_EQ(controller->colorFormat(), CaptureColorFormat::rgb);
    EXPECT_EQ(stored(), QStringLiteral("rgb"));
    EXPECT_EQ(loupeText(0), QStringLiteral("rgb(26, 43, 60)"));
    for (std::size_t i = 0; i < 2; ++i) ASSERT_TRUE(canvas(i).loupe) << i;
    EXPECT_EQ(canvas(1).loupe->colorFormat(), CaptureColorFormat::rgb);
    shiftAlone();
    EXPECT_EQ(stored(), QStringLiteral("hsl"));
    EXPECT_TRUE(loupeText(0).startsWith(QStringLiteral("hsl(")));
    shiftAlone();
    EXPECT_EQ(stored(), QStringLiteral("hex"));
    EXPECT_EQ(loupeText(0), QStringLiteral("#1A2B3C"));
    EXPECT_EQ(canvas(1).loupe->colorFormat(), CaptureColorFormat::hex);
}

TEST_F(CapturePointerTest, WhatKeepsAShiftPressFromBeingAlone)
{
    startSession();
    QWidget& c = canvas();
    const QPoint at(400, 400);
    struct Case {
        const char* name;
        std::function<void()> between;
        bool changes;
    };
    const std::vector<Case> cases{
        {"a click", [&] { QTest::mouseClick(&c, Qt::LeftButton, Qt::ShiftModifier, at); }, false},
        {"a pointer move", [&] { QTest::mouseMove(&c, at + QPoint(5, 3)); }, true},
        {"a wheel turn",
         [&] {
             QWheelEvent wheel(QPointF(at), QPointF(c.mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ShiftModifier,
                               Qt::NoScrollPhase, false);
             QApplication::sendEvent(&c, &wheel);
         },
         false},
        {"another key",
         [&] {
             key(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, 38);
             key(QEvent::KeyRelease, Qt::Key_A, Qt::ShiftModifier, 38);
         },
         false},
    };
    for (const Case& test : cases) {
        canvas().clearSelection(false, false, false);
        const CaptureColorFormat before = controller->colorFormat();
        key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, leftShift);
        test.between();
        key(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, leftShift);
        EXPECT_EQ(controller->colorFormat() != before, test.changes) << test.name;
    }

    // Shift together with Command (Qt's Control).
    CaptureColorFormat before = controller->colorFormat();
    key(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, 37);
    key(QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier, leftShift);
    key(QEvent::KeyRelease, Qt::Key_Shift, Qt::ControlModifier, leftShift);
    key(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, 37);
    EXPECT_EQ(controller->colorFormat(), before);

    // Left Shift held while the right one is pressed and released.
    key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, leftShift);
    key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, rightShift);
    key(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, rightShift);
    key(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, leftShift);
    EXPECT_EQ(controller->colorFormat(), before);

    // While a direction key is held.
    key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, 114);
    ASSERT_TRUE(canvas().heldDirection);
    key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, leftShift);
    key(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, leftShift);
    key(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, 114);
    EXPECT_EQ(controller->colorFormat(), before);
}

TEST_F(CapturePointerTest, AStoredFormatOtherThanLowerCaseRgbOrHslStartsWithHex)
{
    host->defaults().setString(QStringLiteral("captureColorFormat"), QStringLiteral("HSL"));
    startSession();
    EXPECT_EQ(controller->colorFormat(), CaptureColorFormat::hex);
    EXPECT_EQ(loupeText(), QStringLiteral("#1A2B3C"));
}

TEST_F(CapturePointerTest, DirectionKeysNudgeTheRealPointerByPixels)
{
    // The simulated displays are photographed at scale 2: a pixel is half a point.
    startSession();
    key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, 114);
    key(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, 114);
    // The next pixel's centre (300.75, 599.75) lies on the pointer's own spot: no warp, and the
    // drawn pointer sits on the centre.
    EXPECT_EQ(pointer(), (Point{300, 300}));
    ASSERT_TRUE(canvas().keyboardPointer);
    EXPECT_EQ(canvas().keyboardPointer->pixelCenter, (Point{300.75, 599.75}));
    // Shift as the only modifier: ten pixels on from the drawn pointer.
    key(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier, 114);
    key(QEvent::KeyRelease, Qt::Key_Right, Qt::ShiftModifier, 114);
    EXPECT_EQ(pointer(), (Point{305.75, 300.25}));
    EXPECT_EQ(canvas().keyboardPointer->pixelCenter, (Point{305.75, 599.75}));
    // The mouse moved: the next nudge starts from its pixel.
    host->simPointer().moveTo(Point{500, 400});
    controller->nudgePointer(0, 1, controller->panels().at(0));
    EXPECT_EQ(pointer(), (Point{500.25, 399.75}));
    EXPECT_EQ(canvas().keyboardPointer->pixelCenter, (Point{500.25, 500.25}));
    // At the last column nothing moves.
    host->simPointer().moveTo(Point{1439.75, 300.25});
    controller->nudgePointer(1, 0, controller->panels().at(0));
    EXPECT_EQ(pointer(), (Point{1439.75, 300.25}));
    // A warp that fails moves neither the pointer nor the drawn pointer.
    host->simPointer().moveTo(Point{700, 300});
    controller->nudgePointer(4, 0, controller->panels().at(0));
    EXPECT_EQ(pointer(), (Point{702.25, 300.25}));
    const auto drawn = canvas().keyboardPointer;
    host->simPointer().setWarpFailure(1001);
    controller->nudgePointer(4, 0, controller->panels().at(0));
    EXPECT_EQ(pointer(), (Point{702.25, 300.25}));
    EXPECT_EQ(canvas().keyboardPointer, drawn);
}

TEST_F(CapturePointerTest, NudgesFollowThePointersDisplayButNotDuringADrag)
{
    twoDisplays();
    startSession();
    CapturePanel* first = controller->panel(Point{100, 800});
    CapturePanel* second = controller->panel(Point{1600, 700});
    ASSERT_TRUE(first && second && first != second);
    host->simPointer().moveTo(Point{1600, 200});
    controller->nudgePointer(4, 0, first);
    EXPECT_EQ(pointer(), (Point{1602.25, 200.25}));
    EXPECT_TRUE(second->canvas()->keyboardPointer);

    // A drag on the first display keeps the nudges there.
    QTest::mousePress(first->canvas(), Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseMove(first->canvas(), QPoint(260, 240));
    ASSERT_TRUE(first->canvas()->drag);
    controller->nudgePointer(1, 0, first);
    EXPECT_LT(pointer().x, 1440);
    EXPECT_TRUE(first->canvas()->keyboardPointer);
    EXPECT_FALSE(second->canvas()->keyboardPointer);
    QTest::mouseRelease(first->canvas(), Qt::LeftButton, {}, QPoint(260, 240));
}
