#include "Capture/ScreenCaptureController.h"

#include "Base/Json.h"
#include "Capture/CaptureCanvas.h"
#include "Capture/CapturePanel.h"
#include "Platform/Alerts.h"
#include "Platform/Displays.h"
#include "Platform/HostServices.h"
#include "Platform/Pasteboard.h"
#include "Platform/SaveChooser.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimApplicationControl.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimPointer.h"
#include "Platform/Sim/SimPreferenceDomains.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Platform/Sim/SimSystemEvents.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/WindowLevel.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/Permissions.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TextImage.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QWindow>
#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>

namespace {

// A picture no background looks like: a gradient with a pattern.
QImage gradient(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 251));
    return image;
}

QImage plain(const QImage& image)
{
    QImage copy = image.convertToFormat(QImage::Format_RGB32);
    copy.setColorSpace(QColorSpace());
    return copy;
}

CaptureMark rectMark(const Rect& r)
{
    CaptureMark mark;
    mark.kind = CaptureMark::Kind::rectangle;
    mark.start = r.origin;
    mark.end = Point{r.maxX(), r.maxY()};
    return mark;
}

bool waitFor(const std::function<bool()>& condition, int ms = 10000)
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

// A simulated desktop with displays, an editor window holding a known picture, the scripted alerts
// and save chooser, and a controller over the simulated pasteboard.
class ScreenCaptureControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        alerts = std::make_shared<ScriptedAlerts>();
        chooser = std::make_shared<ScriptedSaveChooser>();
        host->services().service<Alerts>([this]() -> std::shared_ptr<Alerts> { return alerts; });
        host->services().service<SaveChooser>([this]() -> std::shared_ptr<SaveChooser> { return chooser; });
        host->simPermissions().setScreenRecording(true);
        oneDisplay();
        const auto app = host->desktop().launch(QStringLiteral("com.example.editor"), QStringLiteral("Editor"));
        editorPid = app.pid;
        const auto window = host->simWindows().addWindow(app.pid, Rect(100, 100, 400, 300), QStringLiteral("文稿"));
        host->simScreenCapture().setContent(window, gradient(QSize(400, 300)));
        host->simPointer().moveTo(Point{300, 300});
    }

    void TearDown() override
    {
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void oneDisplay() { host->simDisplays().setDisplays({SimDisplays::make(1, Rect(0, 0, 1440, 900), true)}); }
    void sideBySide()
    {
        host->simDisplays().setDisplays(
            {SimDisplays::make(1, Rect(0, 0, 1440, 900), true), SimDisplays::make(2, Rect(1440, 0, 1280, 800))});
    }
    void stacked()
    {
        // The second display sits above the first (bottom-left coordinates).
        host->simDisplays().setDisplays(
            {SimDisplays::make(1, Rect(0, 0, 1440, 900), true), SimDisplays::make(2, Rect(0, 900, 1440, 900))});
    }

    ScreenCaptureController& make(ScreenCaptureController::Services services = {},
                                  std::shared_ptr<Pasteboard> pasteboard = nullptr)
    {
        if (!pasteboard) pasteboard = std::shared_ptr<Pasteboard>(&host->simPasteboard(), [](Pasteboard*) {});
        if (!services.colorDefaults) services.colorDefaults = &host->defaults();
        if (!services.recognizeText && !realRecognizer)
            services.recognizeText = [this](const QImage&, Duration, const std::function<bool()>&) { return recognized; };
        if (!services.showPin)
            services.showPin = [this](const QImage&, const QByteArray&, const Rect& frame, std::shared_ptr<Pasteboard>) {
                pinFrames.push_back(frame);
                pinnedWhilePanelsVisible = anyPanelVisible();
                return true;
            };
        if (!services.defaultSaveDirectory) services.defaultSaveDirectory = [this] { return saveFolder; };
        controller = std::make_unique<ScreenCaptureController>(CaptureClipboard(std::move(pasteboard)), std::move(services));
        return *controller;
    }

    bool anyPanelVisible() const
    {
        for (CapturePanel* panel : controller->panels())
            if (panel->isVisible()) return true;
        return false;
    }

    // Starts a session and waits for its panels.
    void startSession(CaptureMode mode = CaptureMode::image)
    {
        if (!controller) make();
        controller->start(mode, false);
        ASSERT_TRUE(waitFor([&] { return !controller->panels().empty(); })) << "no panels appeared";
    }

    CaptureCanvas& canvas(std::size_t i = 0) { return *controller->panels().at(i)->canvas(); }

    void select(const Rect& rect, std::size_t panel = 0)
    {
        canvas(panel).setSelection(rect);
        canvas(panel).refresh();
    }

    // Copies the selection and lets the history encode.
    void copySelection(const Rect& rect, std::size_t panel = 0)
    {
        select(rect, panel);
        canvas(panel).onCopy();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::vector<QString> notices;
    QString notice() const { return controller->noticeText(); }

    SimHost::Scope host;
    std::shared_ptr<ScriptedAlerts> alerts;
    std::shared_ptr<ScriptedSaveChooser> chooser;
    std::unique_ptr<ScreenCaptureController> controller;
    int editorPid = 0;
    QString recognized;
    std::vector<Rect> pinFrames;
    bool pinnedWhilePanelsVisible = true;
    std::optional<QString> saveFolder;
    bool realRecognizer = false;
};

// ---- Start -------------------------------------------------------------------------------------

TEST_F(ScreenCaptureControllerTest, StartCoversEveryDisplayWithAKeyablePanelAtLevel1000AndIgnoresASecondCommand)
{
    sideBySide();
    host->simPointer().moveTo(Point{1500, 100});  // on the second display (top-left coordinates)
    make();
    controller->start(CaptureMode::image, false);
    controller->start(CaptureMode::image, false);
    ASSERT_TRUE(waitFor([&] { return controller->panels().size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->panels().size(), 2u) << "the second command started nothing";

    std::map<std::uint32_t, Rect> frames;
    for (CapturePanel* panel : controller->panels()) {
        frames[panel->displayID()] = panel->frame();
        ASSERT_TRUE(panel->windowHandle());
        EXPECT_EQ(WindowLevel::of(*panel->windowHandle()), 1000);
        EXPECT_TRUE(panel->isVisible());
    }
    EXPECT_EQ(frames[1], Rect(0, 0, 1440, 900));
    EXPECT_EQ(frames[2], Rect(1440, 0, 1280, 800));
    int listed = 0;
    for (const auto& info : host->simWindows().onScreenWindows())
        if (info.layer == 1000 && info.ownerPID == int(QCoreApplication::applicationPid())) ++listed;
    EXPECT_EQ(listed, 2) << "the window server lists both panels at level 1000";
    EXPECT_TRUE(FrontAppTracker::shared().captureActive.read());
    EXPECT_EQ(controller->panels()[0]->displayID() == 2 ? controller->panels()[0]->canvas() : controller->panels()[1]->canvas(),
              QApplication::focusWidget())
        << "the panel under the pointer takes the keyboard";

    controller->cancel();
    EXPECT_FALSE(FrontAppTracker::shared().captureActive.read());
    EXPECT_TRUE(controller->panels().empty());
    EXPECT_FALSE(controller->session());
}

TEST_F(ScreenCaptureControllerTest, AStartFromTheMenuReleasesMenusTwiceAndLogsTheTraceLines)
{
    LogCapture log;
    std::vector<bool> answers{false, true};
    int releases = 0;
    ScreenCaptureController::Services services;
    services.releaseMenuInput = [&](std::function<void(bool)> done) { done(answers.at(std::size_t(releases++))); };
    make(std::move(services));
    controller->start(CaptureMode::image, true);
    ASSERT_TRUE(waitFor([&] { return !controller->panels().empty(); }));
    EXPECT_EQ(releases, 2);
    EXPECT_EQ(log.count(QStringLiteral("capture.begin fromMenu=true windowsOnly=false")), 1);
    const QRegularExpression ready(QStringLiteral("^capture\\.ready displays=1 freezeMs=\\d+ totalMs=\\d+ releasedMenu=true$"));
    int readyLines = 0;
    for (const auto& record : log.records()) readyLines += ready.match(record.message).hasMatch() ? 1 : 0;
    EXPECT_EQ(readyLines, 1);
    controller->cancel();
    const QRegularExpression hide(QStringLiteral("^capture\\.hide pointerEvents=0 hoverChanges=\\d+ axAnswers=0 axFailures=0$"));
    int hideLines = 0;
    for (const auto& record : log.records()) hideLines += hide.match(record.message).hasMatch() ? 1 : 0;
    EXPECT_EQ(hideLines, 1);
}

TEST_F(ScreenCaptureControllerTest, TheKeyboardCursorScaleComesFromThePointerSizeSetting)
{
    const QString suite = QStringLiteral("com.apple.universalaccess"), key = QStringLiteral("mouseDriverCursorSize");
    struct Case {
        std::optional<Json> value;
        CaptureMode mode;
        double scale;
    };
    const std::vector<Case> cases{
        {Json(2.5), CaptureMode::image, 2.5},  {Json(2.5), CaptureMode::text, 1},
        {std::nullopt, CaptureMode::image, 1}, {Json(std::numeric_limits<double>::quiet_NaN()), CaptureMode::image, 1},
        {Json(0.5), CaptureMode::image, 1},    {Json("big"), CaptureMode::image, 1}};
    make();
    for (const Case& c : cases) {
        host->simPreferences().setValue(suite, key, c.value);
        startSession(c.mode);
        EXPECT_DOUBLE_EQ(canvas().keyboardCursorScale, c.scale) << (c.value ? c.value->dump() : "none");
        controller->cancel();
    }
}

TEST_F(ScreenCaptureControllerTest, ARefusedScreenRecordingShowsThePermissionAlertAndItsFirstButtonOpensThePane)
{
    host->simPermissions().setScreenRecording(false);
    alerts->answer(0);
    make();
    controller->start(CaptureMode::image, false);
    ASSERT_TRUE(waitFor([&] { return !alerts->requests().empty(); }));
    const Alerts::Alert& alert = alerts->requests().front();
    EXPECT_EQ(alert.message, QStringLiteral("允许 Tovrane 截取屏幕"));
    EXPECT_EQ(alert.informativeText,
              QStringLiteral("在系统设置的屏幕录制权限中允许 Tovrane，然后重试。如果系统要求重新打开应用，请按提示操作。"));
    EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("打开系统设置"), QStringLiteral("取消")}));
    EXPECT_TRUE(controller->panels().empty());
    EXPECT_FALSE(controller->session());
    // The answer comes on a later turn of the main queue than the request.
    EXPECT_TRUE(waitFor([&] { return host->simWorkspace().openedURLs().contains(QUrl(Permissions::screenRecordingPane)); }));
    EXPECT_GE(host->simApplication().activationRequests(), 1);
}

TEST_F(ScreenCaptureControllerTest, AnotherFreezeErrorShowsItsDescription)
{
    host->simDisplays().setDisplays({});
    make();
    controller->start(CaptureMode::image, false);
    ASSERT_TRUE(waitFor([&] { return !alerts->requests().empty(); }));
    EXPECT_EQ(alerts->requests().front().message, QStringLiteral("无法截取屏幕"));
    EXPECT_EQ(alerts->requests().front().informativeText, FrozenScreen::CaptureError{}.description());
    EXPECT_FALSE(controller->session());
}

// ---- Two displays ------------------------------------------------------------------------------

TEST_F(ScreenCaptureControllerTest, PanelAtGivesTheLowerDisplayTheCommonEdgeAndTheUpperItsTopEdge)
{
    stacked();
    startSession();
    const auto displayAt = [&](Point p) -> std::optional<std::uint32_t> {
        CapturePanel* panel = controller->panel(p);
        return panel ? std::optional<std::uint32_t>(panel->displayID()) : std::nullopt;
    };
    EXPECT_EQ(displayAt({100, 900}), 1u) << "the common edge belongs to the lower display";
    EXPECT_EQ(displayAt({100, 1800}), 2u) << "the top edge of the upper display";
    EXPECT_EQ(displayAt({0, 10}), 1u);
    EXPECT_EQ(displayAt({100, 0}), 1u) << "the bottom edge of the lowest display, second pass";
    EXPECT_EQ(displayAt({1440, 10}), std::nullopt);
    EXPECT_EQ(displayAt({100, 1801}), std::nullopt);
}

TEST_F(ScreenCaptureControllerTest, AnchorsBeginOnTheDisplayUnderThePointerAndWindowsOnlyChangesAllDisplays)
{
    sideBySide();
    host->simPointer().moveTo(Point{1600, 300});
    startSession();
    CapturePanel* first = controller->panel({100, 100});
    CapturePanel* second = controller->panel({1600, 100});
    ASSERT_TRUE(first && second);
    first->canvas()->setSelection(Rect(10, 10, 50, 50));
    second->canvas()->onChooseAnchorMode();
    EXPECT_EQ(first->canvas()->selection(), std::nullopt);
    EXPECT_FALSE(first->canvas()->anchorPoints.has_value());
    EXPECT_TRUE(second->canvas()->anchorPoints.has_value());

    first->canvas()->onToggleWindowsOnly();
    EXPECT_TRUE(first->canvas()->windowsOnly);
    EXPECT_TRUE(second->canvas()->windowsOnly);
    EXPECT_EQ(host->defaults().boolean(QStringLiteral("captureWindowsOnly")), true);
    ASSERT_TRUE(first->canvas()->noticeLabel);
    EXPECT_EQ(first->canvas()->noticeLabel->text(), QStringLiteral("只检测窗口 · Tab 切换"));
    EXPECT_TRUE(!second->canvas()->noticeView || !second->canvas()->noticeView->isVisible());
    first->canvas()->onToggleWindowsOnly();
    EXPECT_EQ(first->canvas()->noticeLabel->text(), QStringLiteral("检测界面元素 · Tab 切换"));
}

// ---- Copy --------------------------------------------------------------------------------------

TEST_F(ScreenCaptureControllerTest, CopyPutsExactlyThePNGOfTheRegionOnThePasteboardAfterThePanelsAreGone)
{
    // A pasteboard that notes whether any capture panel was visible when it was written.
    struct WatchedPasteboard : MemoryPasteboard {
        std::function<void()> onWrite;
        std::optional<std::int64_t> write(const std::vector<PasteboardItem>& items) override
        {
            if (onWrite) onWrite();
            return MemoryPasteboard::write(items);
        }
    };
    auto pasteboard = std::make_shared<WatchedPasteboard>();
    bool panelsVisibleAtWrite = true;
    pasteboard->onWrite = [&] { panelsVisibleAtWrite = anyPanelVisible(); };
    make({}, pasteboard);
    startSession();
    const CaptureImage photo = controller->liveSnapshots().at(1).photo;
    copySelection(Rect(120, 500, 200, 150));
    EXPECT_FALSE(panelsVisibleAtWrite);
    const auto items = pasteboard->items();
    ASSERT_EQ(items.size(), 1u);
    const std::optional<QByteArray> png = items[0].data(PasteboardType::png);
    ASSERT_TRUE(png);
    EXPECT_EQ(items[0].types(), QStringList{PasteboardType::png});
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(*png, "PNG"));
    EXPECT_EQ(plain(decoded), plain(photo.image.copy(photo.pixelRect(Rect(120, 500, 200, 150)).toQRectF().toRect())));
    EXPECT_TRUE(controller->captureClipboard.tracker->containsScreenshot());
    EXPECT_FALSE(controller->session());
    EXPECT_EQ(controller->regionHistory().size(), 1u);
    EXPECT_EQ(controller->captureHistory().size(), 1u);
}

TEST_F(ScreenCaptureControllerTest, ARefusedCopyKeepsTheClipboardAndTheCaptureInHistoryButNoRegion)
{
    PasteboardItem before;
    before.setString(QStringLiteral("用户的文字"));
    host->simPasteboard().write({before});
    startSession();
    host->simPasteboard().setFailsWrites(true);
    copySelection(Rect(120, 500, 200, 150));
    EXPECT_EQ(notice(), QStringLiteral("未能写入剪贴板"));
    EXPECT_FALSE(controller->session());
    EXPECT_TRUE(controller->regionHistory().empty());
    EXPECT_EQ(host->simPasteboard().items().at(0).string(), QStringLiteral("用户的文字"));
    host->simPasteboard().setFailsWrites(false);

    startSession();
    controller->panels()[0]->canvas()->onStepCaptureHistory(true);
    EXPECT_EQ(canvas().selection(), Rect(120, 500, 200, 150)) << "the next session's comma brings the capture back";
}

// ---- Text recognition --------------------------------------------------------------------------

TEST_F(ScreenCaptureControllerTest, RecognisedTextOutcomes)
{
    struct Case {
        QString text;
        bool copyMeanwhile;
        QString notice;
        std::optional<QString> pasteboard;
    };
    const std::vector<Case> cases{
        {QStringLiteral("识别 text"), false, QStringLiteral("已复制识别的文字"), QStringLiteral("识别 text")},
        {QStringLiteral("识别 text"), true, QStringLiteral("剪贴板已更改，请重新取字"), QStringLiteral("其他")},
        {QString(), false, QStringLiteral("选区里没有识别到文字"), std::nullopt}};
    for (const Case& c : cases) {
        auto release = std::make_shared<std::promise<void>>();
        auto released = release->get_future().share();
        ScreenCaptureController::Services services;
        services.recognizeText = [released, text = c.text](const QImage&, Duration timeout, const std::function<bool()>&) {
            EXPECT_EQ(timeout, std::chrono::seconds(30));
            released.wait_for(std::chrono::seconds(20));
            return text;
        };
        make(std::move(services));
        host->simPasteboard().write({});
        startSession(CaptureMode::text);
        copySelection(Rect(120, 500, 200, 150));
        EXPECT_TRUE(controller->isRecognizingText());
        EXPECT_TRUE(controller->panels().empty());
        EXPECT_EQ(notice(), QStringLiteral("正在识别文字…"));
        controller->start(CaptureMode::image, false);
        QCoreApplication::processEvents();
        EXPECT_TRUE(controller->panels().empty()) << "a new capture is refused while recognition runs";
        if (c.copyMeanwhile) {
            PasteboardItem other;
            other.setString(QStringLiteral("其他"));
            host->simPasteboard().write({other});
        }
        release->set_value();
        ASSERT_TRUE(waitFor([&] { return !controller->session(); }));
        EXPECT_EQ(notice(), c.notice);
        const auto items = host->simPasteboard().items();
        EXPECT_EQ(items.empty() ? std::nullopt : items[0].string(), c.pasteboard);
    }
}

TEST_F(ScreenCaptureControllerTest, TextArrivingAfterTheCaptureWasCancelledShowsNothing)
{
    auto release = std::make_shared<std::promise<void>>();
    auto released = release->get_future().share();
    std::atomic<bool> sawCancel{false};
    ScreenCaptureController::Services services;
    services.recognizeText = [&, released](const QImage&, Duration, const std::function<bool()>& cancelled) {
        released.wait_for(std::chrono::seconds(20));
        sawCancel = cancelled();
        return QStringLiteral("迟到的文字");
    };
    make(std::move(services));
    startSession(CaptureMode::text);
    copySelection(Rect(120, 500, 200, 150));
    controller->cancel();
    release->set_value();
    ASSERT_TRUE(waitFor([&] { return sawCancel.load(); }));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_NE(notice(), QStringLiteral("已复制识别的文字"));
    EXPECT_TRUE(host->simPasteboard().items().empty()
                || host->simPasteboard().items()[0].string() != QStringLiteral("迟到的文字"));
}

TEST_F(ScreenCaptureControllerTest, TheRealRecogniserReadsChineseAndEnglishFromTheFrozenPhoto)
{
    // The display has scale 2: the window's 320 × 80 points hold the 640 × 160 pixel text.
    const auto window = host->simWindows().addWindow(editorPid, Rect(100, 600, 320, 80), QStringLiteral("文字"));
    host->simScreenCapture().setContent(window, text_image::render());
    realRecognizer = true;
    make();
    startSession(CaptureMode::text);
    copySelection(Rect(100, 900 - 680, 320, 80));
    ASSERT_TRUE(waitFor([&] { return !controller->session(); }, 60000));
    EXPECT_EQ(notice(), QStringLiteral("已复制识别的文字"));
    const auto items = host->simPasteboard().items();
    ASSERT_FALSE(items.empty());
    const QString text = items[0].string().value_or(QString());
    EXPECT_TRUE(text.contains(QStringLiteral("Hello"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("剪贴板"))) << text.toStdString();
}

// ---- Colour ------------------------------------------------------------------------------------

TEST_F(ScreenCaptureControllerTest, ColourCopyEndsAnUntouchedSessionAndKeepsOneWithUndoHistory)
{
    QImage swatch(QSize(400, 300), QImage::Format_RGB32);
    swatch.fill(QColor(0x1A, 0x2B, 0x3C));
    const auto window = host->simWindows().addWindow(editorPid, Rect(600, 100, 400, 300), QStringLiteral("色板"));
    host->simScreenCapture().setContent(window, swatch);
    host->simPointer().moveTo(Point{800, 250});
    startSession();
    canvas().onCopyColor();
    EXPECT_EQ(notice(), QStringLiteral("已复制色值 #1A2B3C"));
    EXPECT_EQ(host->simPasteboard().items().at(0).string(), QStringLiteral("#1A2B3C"));
    EXPECT_FALSE(controller->session());

    startSession();
    CaptureMark mark = rectMark(Rect(10, 10, 40, 40));
    canvas().annotations.change([&](std::vector<CaptureMark>& marks) { marks.push_back(mark); });
    canvas().annotations.undo();
    canvas().onCopyColor();
    EXPECT_TRUE(controller->session());
    ASSERT_TRUE(canvas().loupe);
    EXPECT_TRUE(canvas().loupe->copied());
}

// ---- Pin ---------------------------------------------------------------------------------------

TEST_F(ScreenCaptureControllerTest, APinCoversTheSelectionInScreenCoordinatesAlsoOnTheSecondDisplay)
{
    sideBySide();
    startSession();
    CapturePanel* second = controller->panel({1600, 100});
    ASSERT_TRUE(second);
    second->canvas()->setSelection(Rect(50, 60, 200, 100));
    second->canvas()->onPin();
    ASSERT_EQ(pinFrames.size(), 1u);
    EXPECT_EQ(pinFrames[0], Rect(1490, 60, 200, 100));
    EXPECT_FALSE(pinnedWhilePanelsVisible);
    EXPECT_FALSE(controller->session());
    EXPECT_EQ(controller->regionHistory().size(), 1u);
}

// ---- Saving ------------------------------------------------------------------------------------

class ScreenCaptureSavingTest : public ScreenCaptureControllerTest {
protected:
    void SetUp() override
    {
        ScreenCaptureControllerTest::SetUp();
        // 2027-03-07 14:05:09 local time (the fake clock starts in January 2027).
        const QDateTime at(QDate(2027, 3, 7), QTime(14, 5, 9));
        host->clock().advance(std::chrono::milliseconds(at.toMSecsSinceEpoch()) - host->clock().wallNow().time_since_epoch());
    }
    static const QString& baseName()
    {
        static const QString name = QStringLiteral("截图 2027-03-07 14.05.09");
        return name;
    }
    void saveSelection(bool force = false)
    {
        select(Rect(120, 500, 200, 150));
        canvas().onSave(force);
    }
    bool waitForSaveEnd()
    {
        return waitFor([&] { return !controller->isSaving(); });
    }
    TempFolder folder;
};

TEST_F(ScreenCaptureSavingTest, TheFolderSettingDecidesBetweenTheChooserAndADirectSave)
{
    struct Case {
        const char* name;
        std::function<std::optional<QString>()> setting;
        bool force;
        bool chooser;
    };
    const QString filePath = folder.file(QStringLiteral("plain.txt"));
    QFile(filePath).open(QIODevice::WriteOnly);
    const std::vector<Case> cases{
        {"empty setting", [] { return std::nullopt; }, false, true},
        {"spaces and a line break", [&] { return QStringLiteral("  ") + folder.path() + QStringLiteral("\n"); }, false, false},
        {"a file", [&] { return filePath; }, false, true},
        {"a removed folder", [&] { return folder.file(QStringLiteral("gone")); }, false, true},
        {"forced", [&] { return folder.path(); }, true, true},
    };
    for (const Case& c : cases) {
        saveFolder = c.setting();
        make();
        startSession();
        const std::size_t askedBefore = chooser->asked().size();
        saveSelection(c.force);
        if (c.chooser) {
            ASSERT_EQ(chooser->asked().size(), askedBefore + 1) << c.name;
            EXPECT_EQ(chooser->asked().back().proposedName, baseName() + QStringLiteral(".png")) << c.name;
            EXPECT_EQ(chooser->asked().back().extension, QStringLiteral("png"));
            EXPECT_TRUE(controller->activatedForSave());
            chooser->finish(std::nullopt);
            EXPECT_TRUE(controller->panels()[0]->isVisible()) << c.name << ": a cancelled chooser brings the panels back";
        } else {
            EXPECT_EQ(chooser->asked().size(), askedBefore) << c.name;
            ASSERT_TRUE(waitFor([&] { return !controller->session(); })) << c.name;
            EXPECT_EQ(notice(), QStringLiteral("已保存截图 · ") + baseName() + QStringLiteral(".png"));
            EXPECT_TRUE(QFileInfo::exists(QDir(folder.path()).filePath(baseName() + QStringLiteral(".png"))));
        }
        controller->cancel();
    }
}

TEST_F(ScreenCaptureSavingTest, ANameTakenGoesToTheNextFreeNumberOrARandomSuffix)
{
    const QDir dir(folder.path());
    QFile(dir.filePath(baseName() + QStringLiteral(".png"))).open(QIODevice::WriteOnly);
    EXPECT_EQ(ScreenCaptureController::uniqueSaveURL(folder.path(), baseName()),
              dir.filePath(baseName() + QStringLiteral(" (2).png")));
    QDir().mkpath(dir.filePath(baseName() + QStringLiteral(" (2).png")));  // a folder counts as taken
    EXPECT_EQ(ScreenCaptureController::uniqueSaveURL(folder.path(), baseName()),
              dir.filePath(baseName() + QStringLiteral(" (3).png")));
    for (int n = 3; n <= 999; ++n)
        QFile(dir.filePath(baseName() + QStringLiteral(" (%1).png").arg(n))).open(QIODevice::WriteOnly);
    const QString last = QFileInfo(ScreenCaptureController::uniqueSaveURL(folder.path(), baseName())).fileName();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^截图 2027-03-07 14\\.05\\.09-[0-9A-F]{6}\\.png$")).match(last).hasMatch())
        << last.toStdString();
}

TEST_F(ScreenCaptureSavingTest, AFileAppearingBeforeTheWriteIsNotReplaced)
{
    saveFolder = folder.path();
    ScreenCaptureController::Services services;
    services.beforeDirectWrite = [](const QString& path) {
        QFile other(path);
        if (!other.exists() && other.open(QIODevice::WriteOnly)) other.write("other program");
    };
    int writes = 0;
    services.beforeDirectWrite = [&writes](const QString& path) {
        if (writes++ > 0) return;
        QFile other(path);
        if (other.open(QIODevice::WriteOnly)) other.write("other program");
    };
    make(std::move(services));
    startSession();
    saveSelection();
    ASSERT_TRUE(waitFor([&] { return !controller->session(); }));
    const QDir dir(folder.path());
    QFile first(dir.filePath(baseName() + QStringLiteral(".png")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("other program"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(baseName() + QStringLiteral(" (2).png"))));
    EXPECT_EQ(notice(), QStringLiteral("已保存截图 · ") + baseName() + QStringLiteral(" (2).png"));
}

TEST_F(ScreenCaptureSavingTest, AFailedWriteShowsTheAlertAndBringsTheCaptureBackWithItsSelectionAndMarks)
{
    QString readOnly = folder.file(QStringLiteral("locked"));
    QDir().mkpath(readOnly);
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
    // A user who may write anywhere still cannot create files in /proc.
    if (QFileInfo(readOnly).isWritable()) readOnly = QStringLiteral("/proc");
    saveFolder = readOnly;
    make();
    startSession();
    const CaptureMark mark = rectMark(Rect(130, 510, 40, 40));
    canvas().annotations.change([&](std::vector<CaptureMark>& marks) { marks.push_back(mark); });
    saveSelection();
    ASSERT_TRUE(waitFor([&] { return !alerts->requests().empty(); }));
    EXPECT_EQ(alerts->requests().front().message, QStringLiteral("无法保存截图"));
    EXPECT_FALSE(alerts->requests().front().informativeText.isEmpty());
    EXPECT_TRUE(waitFor([&] { return controller->panels()[0]->isVisible(); }));
    EXPECT_EQ(canvas().selection(), Rect(120, 500, 200, 150));
    EXPECT_EQ(canvas().annotations.marks, std::vector<CaptureMark>{mark});

    saveFolder = folder.path();
    canvas().onSave(false);
    ASSERT_TRUE(waitFor([&] { return !controller->session(); }));
    EXPECT_EQ(notice(), QStringLiteral("已保存截图 · ") + baseName() + QStringLiteral(".png"));
}

TEST_F(ScreenCaptureSavingTest, TheChooserPathWritesWithoutANoticeIgnoresASecondSaveAndRestoresTheFrontApplication)
{
    make();
    startSession();
    saveSelection();
    ASSERT_EQ(chooser->openCount(), 1);
    canvas().onSave(false);
    EXPECT_EQ(chooser->openCount(), 1) << "a second save while the chooser is open does nothing";
    host->simWorkspace().switchSpace();
    EXPECT_TRUE(controller->session()) << "no screen-bound cancel while the chooser is open";
    const QString path = folder.file(QStringLiteral("chosen.png"));
    chooser->finish(path);
    ASSERT_TRUE(waitFor([&] { return !controller->session(); }));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(notice().isEmpty());
    EXPECT_EQ(controller->captureHistory().size(), 1u);

    // Cancelling after the chooser activated the program gives the focus back.
    host->simWorkspace().activate(editorPid);
    startSession();
    saveSelection();
    host->simApplication().activate();
    QCoreApplication::processEvents();
    controller->cancel();
    QCoreApplication::processEvents();
    const auto front = host->simWorkspace().frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->pid, editorPid);
}

// ---- Screen-bound cancel and notices ----------------------------------------------------------

TEST_F(ScreenCaptureControllerTest, DisplayChangeSleepAndSpaceSwitchEndAShowingSessionButNotARecognition)
{
    make();
    const std::vector<std::pair<const char*, std::function<void()>>> events{
        {"display change", [&] { host->simDisplays().setDisplays({SimDisplays::make(1, Rect(0, 0, 1440, 900), true)}); }},
        {"sleep", [&] { host->simSystemEvents().post(SystemEvent::willSleep); }},
        {"space switch", [&] { host->simWorkspace().switchSpace(); }},
    };
    for (const auto& [name, event] : events) {
        startSession();
        event();
        EXPECT_TRUE(waitFor([&] { return !controller->session(); })) << name;
    }

    auto release = std::make_shared<std::promise<void>>();
    auto released = release->get_future().share();
    ScreenCaptureController::Services services;
    services.recognizeText = [released](const QImage&, Duration, const std::function<bool()>&) {
        released.wait_for(std::chrono::seconds(20));
        return QStringLiteral("x");
    };
    make(std::move(services));
    startSession(CaptureMode::text);
    copySelection(Rect(120, 500, 200, 150));
    host->simWorkspace().switchSpace();
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->session()) << "recognition goes on";
    release->set_value();
    ASSERT_TRUE(waitFor([&] { return !controller->session(); }));
}

TEST_F(ScreenCaptureControllerTest, ANoticeReplacesTheOneBeforeAndSitsAtTheRightLevelAndPlace)
{
    make();
    controller->toast(QStringLiteral("第一条"));
    QWidget* first = controller->notice();
    ASSERT_TRUE(first && first->windowHandle());
    EXPECT_EQ(WindowLevel::of(*first->windowHandle()), WindowLevel::popUpMenu);
    host->clock().advance(std::chrono::milliseconds(1500));
    controller->toast(QStringLiteral("第二条"));
    QWidget* second = controller->notice();
    host->clock().advance(std::chrono::milliseconds(600));
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->notice(), second) << "the first notice's timer leaves the second alone";
    EXPECT_EQ(controller->noticeText(), QStringLiteral("第二条"));
    // Centred on the visible frame, 20 points below its top.
    const Displays::Display display = host->simDisplays().displays().front();
    const QRect frame = second->geometry();
    const double top = display.frame.maxY() - display.visibleFrame.maxY();
    EXPECT_NEAR(frame.top(), top + 20, 1);
    EXPECT_NEAR(frame.center().x(), display.visibleFrame.midX(), 1);
    host->clock().advance(std::chrono::milliseconds(1500));
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->notice(), nullptr);

    startSession();
    controller->toast(QStringLiteral("第三条"));
    ASSERT_TRUE(controller->notice());
    EXPECT_EQ(WindowLevel::of(*controller->notice()->windowHandle()), 1001);
}

// ---- History and regions -----------------------------------------------------------------------

TEST_F(ScreenCaptureControllerTest, HistoryKeepsSixCapturesAndRegionsKeepTenDistinctOnes)
{
    make();
    for (int i = 0; i < 11; ++i) {
        startSession();
        copySelection(Rect(10 + i, 20, 100, 100));
    }
    EXPECT_EQ(controller->captureHistory().size(), 6u);
    EXPECT_EQ(controller->regionHistory().size(), 10u);
    startSession();
    copySelection(Rect(15, 20, 100, 100));
    EXPECT_EQ(controller->regionHistory().size(), 10u) << "the same selection is one record";
    // In pixels of the display's photo (scale 2), from the top-left corner.
    EXPECT_EQ(controller->regionHistory().front().rect, Rect(30, (900 - 120) * 2, 200, 200));

    const auto polygon = [](double x) { return *CapturePolygon::make({{x, 10}, {200, 10}, {100, 200}}); };
    CaptureRegionMemory a{1, {1440, 900}, {1440, 900}, Rect(1, 2, 3, 4), polygon(10)};
    CaptureRegionMemory b = a;
    EXPECT_EQ(a, b);
    b.polygon = polygon(11);
    EXPECT_NE(a, b);
}

TEST_F(ScreenCaptureControllerTest, CommaAndPeriodStepThroughPastCapturesAndBackToTheLivePicture)
{
    make();
    startSession();
    copySelection(Rect(10, 10, 50, 50));
    startSession();
    copySelection(Rect(20, 20, 60, 60));
    // The steps do not wait for the history's encoding (a background queue's work, which a busy
    // machine may hold back for long): each capture shows what it held, picture or PNG.
    // (APhotoOfTheHistoryIsEncodedByTheTimeItsControllerIsGone shows the encoding's end.)

    startSession();
    CaptureCanvas& c = canvas();
    const qint64 live = c.photo.imageID();
    const std::vector<std::pair<bool, std::optional<int>>> steps{{true, 0}, {true, 1}, {false, 0}, {false, std::nullopt}};
    const std::vector<std::optional<Rect>> selections{Rect(20, 20, 60, 60), Rect(10, 10, 50, 50), Rect(20, 20, 60, 60),
                                                      std::nullopt};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        c.onStepCaptureHistory(steps[i].first);
        EXPECT_EQ(controller->browsingHistoryIndex(), steps[i].second) << i;
        EXPECT_EQ(c.selection(), selections[i]) << i;
    }
    EXPECT_EQ(c.photo.imageID(), live);
    EXPECT_EQ(c.noticeLabel->text(), QStringLiteral("已回到当前画面"));
    c.onStepCaptureHistory(false);
    EXPECT_EQ(controller->browsingHistoryIndex(), std::nullopt);

    c.onStepCaptureHistory(true);
    c.onStepCaptureHistory(true);
    c.onStepCaptureHistory(true);
    EXPECT_EQ(c.noticeLabel->text(), QStringLiteral("已是最早的历史截图（2/2）"));
    EXPECT_EQ(controller->browsingHistoryIndex(), 1);

    // An output while browsing records the region but no capture.
    copySelection(Rect(30, 30, 40, 40));
    EXPECT_EQ(controller->captureHistory().size(), 2u);
    EXPECT_EQ(controller->regionHistory().size(), 3u);
}

TEST_F(ScreenCaptureControllerTest, APhotoOfTheHistoryIsEncodedByTheTimeItsControllerIsGone)
{
    // A photo still held (as a pending save holds it) is encoded to its end while the controller
    // ends, not later: an encoding that outlived it ran on into the application's teardown.
    make();
    startSession();
    copySelection(Rect(10, 10, 50, 50));
    const std::shared_ptr<CaptureHistorySnapshot> held = controller->captureHistory().back();
    controller.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(held->pngData.has_value());
    EXPECT_FALSE(held->fallbackImage);
}

TEST_F(ScreenCaptureControllerTest, RestoredMarksUndoToAnEmptyCanvasInOneStep)
{
    make();
    startSession();
    const CaptureMark mark = rectMark(Rect(20, 20, 30, 30));
    canvas().annotations.change([&](std::vector<CaptureMark>& marks) { marks.push_back(mark); });
    copySelection(Rect(10, 10, 80, 80));
    startSession();
    canvas().onStepCaptureHistory(true);
    EXPECT_EQ(canvas().annotations.marks, std::vector<CaptureMark>{mark});
    EXPECT_TRUE(canvas().annotations.future.empty());
    canvas().annotations.undo();
    EXPECT_TRUE(canvas().annotations.marks.empty());
}

TEST_F(ScreenCaptureControllerTest, ACaptureOfTheOtherDisplayShowsOnItsPanelAndAnotherSizeNoLongerFits)
{
    sideBySide();
    make();
    startSession();
    CapturePanel* second = controller->panel({1600, 100});
    second->canvas()->setSelection(Rect(5, 5, 50, 50));
    second->canvas()->onCopy();
    startSession();
    CapturePanel* first = controller->panel({100, 100});
    first->canvas()->onStepCaptureHistory(true);
    second = controller->panel({1600, 100});
    EXPECT_EQ(second->canvas()->selection(), Rect(5, 5, 50, 50));
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == second->canvas(); }, 3000));
    controller->cancel();

    host->simDisplays().setDisplays(
        {SimDisplays::make(1, Rect(0, 0, 1440, 900), true), SimDisplays::make(2, Rect(1440, 0, 1920, 1080))});
    QCoreApplication::processEvents();
    startSession();
    controller->panel({100, 100})->canvas()->onStepCaptureHistory(true);
    EXPECT_EQ(controller->panel({100, 100})->canvas()->noticeLabel->text(), QStringLiteral("暂无历史截图"));
}

TEST_F(ScreenCaptureControllerTest, RAndShiftRCycleThroughRememberedRegions)
{
    make();
    for (const Rect& r : {Rect(10, 10, 50, 50), Rect(20, 20, 60, 60), Rect(30, 30, 70, 70)}) {
        startSession();
        copySelection(r);
    }
    // Newest first: 3 is (30, 30), 1 is (10, 10).
    startSession();
    const std::vector<Rect> cycle{Rect(30, 30, 70, 70), Rect(20, 20, 60, 60), Rect(10, 10, 50, 50), Rect(30, 30, 70, 70)};
    for (std::size_t i = 0; i < cycle.size(); ++i) {
        canvas().onRestoreRegion(false);
        EXPECT_EQ(canvas().selection(), cycle[i]) << i;
    }
    EXPECT_EQ(canvas().noticeLabel->text(), QStringLiteral("最近选区 1/3 · R / ⇧R"));
    controller->cancel();
    startSession();
    canvas().onRestoreRegion(true);
    EXPECT_EQ(canvas().selection(), Rect(10, 10, 50, 50)) << "Shift-R in a fresh session starts at the oldest";
}

// ---- Scrolling hand-off ------------------------------------------------------------------------

TEST_F(ScreenCaptureControllerTest, APlainSelectionStartsAScrollingCaptureAndItsEndEndsTheSession)
{
    std::optional<ScrollCaptureRegion> asked;
    std::function<void(std::variant<ScrollCaptureSource, ScrollStreamError>)> started;
    ScreenCaptureController::Services services;
    services.makeScrollSource = [&](const ScrollCaptureRegion& region, const std::set<std::uint32_t>&,
                                    std::function<void(std::variant<ScrollCaptureSource, ScrollStreamError>)> done) {
        asked = region;
        started = std::move(done);
    };
    make(std::move(services));
    startSession();
    select(Rect(100, 200, 300, 150));
    // An arrow drawn, or a polygon: nothing starts.
    CaptureMark arrow;
    arrow.kind = CaptureMark::Kind::arrow;
    arrow.start = {120, 220};
    arrow.end = {200, 300};
    canvas().annotations.marks = {arrow};
    canvas().onScrollCapture();
    EXPECT_FALSE(controller->scrolling());
    canvas().annotations.marks.clear();
    canvas().polygon = CapturePolygon::make(std::vector<Point>{{100, 200}, {400, 200}, {250, 350}});
    ASSERT_TRUE(canvas().polygon);
    canvas().onScrollCapture();
    EXPECT_FALSE(controller->scrolling());
    canvas().polygon.reset();

    canvas().onScrollCapture();
    ASSERT_TRUE(controller->scrolling());
    EXPECT_TRUE(controller->panels().empty());
    EXPECT_TRUE(controller->session());
    ASSERT_TRUE(asked);
    // A display of scale 2: twice the pixels; the area in global coordinates, y up.
    EXPECT_EQ(asked->display, 1u);
    EXPECT_EQ(asked->screen, Rect(0, 0, 1440, 900));
    EXPECT_EQ(asked->area, Rect(100, 200, 300, 150));
    EXPECT_EQ(asked->source, Rect(100, 550, 300, 150));
    EXPECT_EQ(asked->width, 600);
    EXPECT_EQ(asked->height, 300);
    // A second command is refused while it runs.
    controller->start(CaptureMode::image, false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->panels().empty());

    // The stream cannot start: the alert, then the session ends and a new capture is accepted.
    started(ScrollStreamError::of(ScrollCaptureError::screenChanged));
    ASSERT_TRUE(waitFor([&] { return !controller->session(); }));
    EXPECT_EQ(alerts->requests().back().message, QStringLiteral("显示器已更改，请重新截图。"));
    EXPECT_FALSE(controller->scrolling());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    startSession();
}
