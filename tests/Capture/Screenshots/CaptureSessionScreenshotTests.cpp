// The capture session as a user sees it (offscreen platform): a capture panel with a selection over
// a display holding Chinese text and a notice above it, and the Screen Recording alert, written to
// build/screenshots/capture/session-*.png.
#include "Capture/CaptureCanvas.h"
#include "Capture/CapturePanel.h"
#include "Capture/ScreenCaptureController.h"
#include "Platform/Alerts.h"
#include "Platform/Displays.h"
#include "Platform/Pasteboard.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPointer.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Shared/Localization.h"
#include "Shared/UI/Symbol.h"
#include "support/TestPaths.h"
#include "support/TextImage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

bool processEventsUntil(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 10000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace

class SessionShots : public ::testing::Test {
protected:
    SessionShots() : folder(QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/capture"))) { }
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        auto display = SimDisplays::make(1, Rect(0, 0, 1280, 800), true);
        display.backingScale = 1;
        sim->simDisplays().setDisplays({display});
        const auto app = sim->desktop().launch(QStringLiteral("com.example.notes"), QStringLiteral("Notes"));
        const auto window = sim->simWindows().addWindow(app.pid, Rect(160, 140, 640, 320), QStringLiteral("笔记"));
        sim->simScreenCapture().setContent(
            window, text_image::render({QStringLiteral("会议纪要 Meeting notes"), QStringLiteral("剪贴板与截图 2026"),
                                        QStringLiteral("下一步：发布 Tovrane")},
                                       QSize(640, 320)));
        sim->simPointer().moveTo(Point{420, 300});
    }

    SimHost::Scope sim;
    QString folder;
};

TEST_F(SessionShots, APanelWithASelectionAndANoticeAboveIt)
{
    ScreenCaptureController::Services services;
    services.colorDefaults = &sim->defaults();
    ScreenCaptureController controller(CaptureClipboard(std::shared_ptr<Pasteboard>(&sim->simPasteboard(), [](Pasteboard*) {})),
                                       std::move(services));
    controller.start(CaptureMode::image, false);
    ASSERT_TRUE(processEventsUntil([&] { return !controller.panels().empty(); }));
    CapturePanel* panel = controller.panels().front();
    CaptureCanvas* canvas = panel->canvas();
    canvas->setSelection(Rect(180, 800 - 440, 520, 280));
    canvas->refresh();
    controller.toast(L("已复制色值 %@", QStringLiteral("#1A2B3C")));
    ASSERT_TRUE(controller.notice());
    QApplication::processEvents();

    QImage shot = panel->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(1280, 800)) << "the panel covers its display";
    QPainter painter(&shot);
    QWidget* notice = controller.notice();
    painter.drawImage(notice->geometry().topLeft() - panel->geometry().topLeft(), notice->grab().toImage());
    painter.end();
    EXPECT_GT(notice->width(), 28 + 50) << "the notice holds its text";
    EXPECT_EQ(notice->geometry().top(), 20 + int(800 - sim->simDisplays().displays().front().visibleFrame.maxY()));
    ASSERT_TRUE(shot.save(folder + QStringLiteral("/session-1-selection-and-notice.png")));
    controller.cancel();
}

TEST_F(SessionShots, TheScreenRecordingAlert)
{
    DialogAlerts alerts;
    alerts.begin(Alerts::Alert{L("允许 Tovrane 截取屏幕"),
                               L("在系统设置的屏幕录制权限中允许 Tovrane，然后重试。如果系统要求重新打开应用，请按提示操作。"),
                               {L("打开系统设置"), L("取消")},
                               std::nullopt},
                 nullptr, {});
    QMessageBox* box = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if ((box = qobject_cast<QMessageBox*>(w)) && box->isVisible()) return true;
        return false;
    }));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    ASSERT_EQ(box->buttons().size(), 2);
    ASSERT_TRUE(box->grab().toImage().save(folder + QStringLiteral("/session-2-permission-alert.png")));
    box->reject();
    QApplication::processEvents();
}
