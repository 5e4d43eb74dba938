#include "ControllerTestSupport.h"

#include "ClipboardStore/ClipboardWatcher.h"
#include "ClipboardSync/LiveClipboardSyncService.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/UserDefaults.h"
#include "Shared/Localization.h"

#include <QGuiApplication>
#include <QWindow>

class ClipboardControllerTest : public ControllerTest {
protected:
    // A hosted opening that counts its callbacks and notes what was true when `resigned` ran.
    struct HostRecord {
        int backs = 0;
        int resigns = 0;
        bool hiddenAtResign = false;
        bool inactiveAtResign = false;
    };
    ClipboardController::Host host(HostRecord& record)
    {
        ClipboardController::Host h;
        h.anchor = Rect(200, 300, 600, 50);
        h.back = [&record] { ++record.backs; };
        h.resigned = [this, &record] {
            ++record.resigns;
            record.hiddenAtResign = !controller->panel().isVisible() && !controller->host();
            record.inactiveAtResign = !panelActive();
        };
        return h;
    }
    UserDefaults& defaults() { return sim->defaults(); }
};

TEST_F(ClipboardControllerTest, ShowingAnOpenPanelOnlyMakesItKeyAgain)
{
    makeController();
    frontField(Rect(100, 700, 200, 24));
    showAtPointer();
    const Rect frame = panelFrame();
    const int target = controller->pasteTarget()->pid;

    // Another application comes to the front; the panel is shown again, with a host this time.
    const int other = sim->desktop().launch(QStringLiteral("com.example.Other"), QStringLiteral("Other")).pid;
    sim->desktop().activate(other);
    HostRecord record;
    controller->show(host(record), {10, 10});
    deliver();
    EXPECT_EQ(panelFrame(), frame);
    EXPECT_EQ(controller->pasteTarget()->pid, target);
    EXPECT_FALSE(controller->host());
    EXPECT_FALSE(controller->pendingPaste());
    EXPECT_EQ(QGuiApplication::focusWindow(), controller->panel().windowHandle());
}

TEST_F(ClipboardControllerTest, HidingBeforeAnyOpeningCreatesNothing)
{
    makeController();
    FrontAppTracker::shared().clipboardPanelActive.write(true);
    controller->hide();
    EXPECT_FALSE(controller->modelLoaded());
    EXPECT_FALSE(controller->panelLoaded());
    EXPECT_FALSE(panelActive());
    EXPECT_FALSE(controller->host());
    EXPECT_FALSE(controller->pasteTarget());
}

TEST_F(ClipboardControllerTest, CloseCallsBackAndHideCallsResignedLast)
{
    makeController();
    HostRecord closed;
    showAtPointer(host(closed));
    controller->close();
    EXPECT_EQ(closed.backs, 1);
    EXPECT_EQ(closed.resigns, 0);

    HostRecord hidden;
    showAtPointer(host(hidden));
    controller->hide();
    controller->hide();
    EXPECT_EQ(hidden.backs, 0);
    EXPECT_EQ(hidden.resigns, 1);
    EXPECT_TRUE(hidden.hiddenAtResign);
    EXPECT_TRUE(hidden.inactiveAtResign);
}

TEST_F(ClipboardControllerTest, AHostedOpeningHasNoTargetAndIsNeverPinned)
{
    makeController();
    editClipboard([](ClipboardConfig& c) { c.openPinned = true; });
    frontField(Rect(100, 700, 200, 24));
    HostRecord record;
    showAtPointer(host(record));
    EXPECT_FALSE(controller->pasteTarget());
    EXPECT_FALSE(controller->model().isWindowPinned());
    EXPECT_EQ(panelFrame(), Rect(200, 354, 400, 460));
    controller->hide();

    showAtPointer();
    EXPECT_TRUE(controller->pasteTarget());
    EXPECT_TRUE(controller->model().isWindowPinned());
}

TEST_F(ClipboardControllerTest, ResigningTheKeyboardHidesAnUnpinnedPanelOnly)
{
    makeController();
    auto other = std::make_unique<QWidget>();
    other->show();
    showAtPointer();
    ASSERT_TRUE(controller->panel().isKey());

    controller->model().toggleWindowPin();
    other->activateWindow();
    deliver();
    EXPECT_TRUE(controller->panel().isVisible());
    EXPECT_FALSE(panelActive());

    controller->panel().activateWindow();
    deliver();
    EXPECT_TRUE(panelActive());
    controller->model().toggleWindowPin();
    other->activateWindow();
    deliver();
    EXPECT_FALSE(controller->panel().isVisible());
}

TEST_F(ClipboardControllerTest, ThePreviewComesBackWidenedOnlyWhereTheScreenHasRoom)
{
    makeController();
    addTexts({"a"});
    struct Case {
        const char* name;
        double displayWidth;
        bool restorePreview;
        bool previewOpen;
        double width;
    };
    const Case cases[] = {
        {"wide screen", 1440, true, true, 744},
        {"just wide enough", 760, true, true, 744},
        {"too narrow", 759, true, true, 400},
        {"not restored", 1440, false, false, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setDisplays({SimDisplays::make(1, {0, 0, c.displayWidth, 900}, true)});
        editClipboard([&](ClipboardConfig& config) { config.restorePreview = c.restorePreview; });
        showAtPointer();
        controller->model().setPreviewOpen(true);
        controller->hide();
        ASSERT_TRUE(controller->lastPreviewWasOpen());
        EXPECT_FALSE(controller->panel().isVisible());

        showAtPointer();
        EXPECT_EQ(controller->model().isPreviewOpen(), c.previewOpen);
        EXPECT_EQ(panelFrame().width(), c.width);
        // Closing the pane gives the width back.
        controller->model().setPreviewOpen(false);
        EXPECT_EQ(panelFrame().width(), 400);
        controller->hide();
    }
}

TEST_F(ClipboardControllerTest, TheRememberedSizeStaysInRange)
{
    makeController();
    struct Stored {
        Size asked;
        bool previewOpen;
        double width;
        double height;
    };
    addTexts({"a"});
    showAtPointer();
    const Stored stored[] = {
        {{1000, 100}, false, 640, 280},
        {{500, 900}, false, 500, 780},
        {{800, 500}, true, 456, 500},
        {{500, 500}, true, 340, 500},
    };
    for (const Stored& s : stored) {
        controller->model().setPreviewOpen(s.previewOpen);
        controller->persistPanelSize(s.asked);
        EXPECT_EQ(defaults().number(ClipboardController::panelListWidthKey), s.width);
        EXPECT_EQ(defaults().number(ClipboardController::panelHeightKey), s.height);
    }

    struct Read {
        std::optional<double> width;
        std::optional<double> height;
        Size saved;
    };
    const Read reads[] = {
        {std::nullopt, std::nullopt, {400, 460}},
        {1000, 500, {400, 500}},
        {500, 100, {500, 460}},
        {339, 781, {400, 460}},
        {640, 280, {640, 280}},
    };
    for (const Read& r : reads) {
        defaults().remove(ClipboardController::panelListWidthKey);
        defaults().remove(ClipboardController::panelHeightKey);
        if (r.width) defaults().setNumber(ClipboardController::panelListWidthKey, *r.width);
        if (r.height) defaults().setNumber(ClipboardController::panelHeightKey, *r.height);
        EXPECT_EQ(controller->savedPanelSize(), r.saved);
    }
}

TEST_F(ClipboardControllerTest, ASelfTestNeitherReadsNorWritesTheSizeNorDiscoversPeers)
{
    ClipboardController::Options options;
    options.selfTest = true;
    auto selfTest = std::make_unique<ClipboardController>(config, std::move(store), sim->sharedPasteboard(), nullptr,
                                                          std::move(options));
    defaults().setNumber(ClipboardController::panelListWidthKey, 600);
    defaults().setNumber(ClipboardController::panelHeightKey, 600);
    EXPECT_EQ(selfTest->savedPanelSize(), (Size{400, 460}));
    selfTest->persistPanelSize({500, 300});
    EXPECT_EQ(defaults().number(ClipboardController::panelListWidthKey), 600);

    auto* idle = dynamic_cast<LiveClipboardSyncService*>(&selfTest->sync());
    ASSERT_TRUE(idle);
    EXPECT_FALSE(idle->discoveryEnabled());
    ASSERT_TRUE(idle->identityStore().directory());
    EXPECT_TRUE(idle->identityStore().directory()->endsWith(QStringLiteral("Tovrane/Sync")));
    EXPECT_TRUE(idle->cacheManager().rootDirectory().endsWith(QStringLiteral("Tovrane/SharedFiles")));
    std::optional<ClipboardSyncService::PullResult> result;
    idle->pullRemoteFiles(RemoteFileInfo(), false, false, [&](const ClipboardSyncService::PullResult& r) { result = r; });
    EXPECT_FALSE(result);  // never inside the call
    deliver();
    ASSERT_TRUE(result);
    ASSERT_TRUE(std::holds_alternative<QString>(*result));
    EXPECT_EQ(std::get<QString>(*result), L("跨设备剪贴板共享未开启"));
}

TEST_F(ClipboardControllerTest, AResizeByTheUserIsRememberedOnceItStops)
{
    makeController();
    showAtPointer();
    sim->clock().advance(1);
    EXPECT_FALSE(defaults().number(ClipboardController::panelListWidthKey));  // the opening's own frame

    controller->panel().resize(500, 400);
    deliver();
    sim->clock().advance(0.2);
    controller->panel().resize(520, 420);
    deliver();
    sim->clock().advance(0.2);
    EXPECT_FALSE(defaults().number(ClipboardController::panelListWidthKey));
    sim->clock().advance(0.3);
    EXPECT_EQ(defaults().number(ClipboardController::panelListWidthKey), 520);
    EXPECT_EQ(defaults().number(ClipboardController::panelHeightKey), 420);
    EXPECT_EQ(controller->savedPanelSize(), (Size{520, 420}));
}

TEST_F(ClipboardControllerTest, SwitchingTheClipboardOffHidesStopsAndSilencesSharing)
{
    makeController();
    editClipboard([](ClipboardConfig& c) { c.sync.enabled = true; });
    controller->applyConfig();
    EXPECT_TRUE(controller->watcher().isRunning());
    ASSERT_FALSE(sync->applied.empty());
    EXPECT_TRUE(sync->applied.back().enabled);
    showAtPointer();

    editClipboard([](ClipboardConfig& c) { c.enabled = false; });
    controller->applyConfig();
    EXPECT_FALSE(controller->panel().isVisible());
    EXPECT_FALSE(controller->watcher().isRunning());
    EXPECT_FALSE(sync->applied.back().enabled);
    EXPECT_FALSE(panelActive());
    // While off the panel does not open, and pausing does nothing.
    showAtPointer();
    EXPECT_FALSE(controller->panel().isVisible());
    controller->toggleRecordingPause();
    EXPECT_FALSE(controller->isRecordingPaused());
}

TEST_F(ClipboardControllerTest, PausingRecordingStopsTheWatcherAndShowsInTheModel)
{
    makeController();
    controller->applyConfig();
    controller->model();
    controller->toggleRecordingPause();
    EXPECT_FALSE(controller->watcher().isRunning());
    EXPECT_TRUE(controller->model().recordingPaused());
    controller->applyConfig();  // a configuration change keeps the pause
    EXPECT_FALSE(controller->watcher().isRunning());
    controller->toggleRecordingPause();
    EXPECT_TRUE(controller->watcher().isRunning());

    controller->toggleSyncPause();  // not running: nothing
    EXPECT_FALSE(sync->isPaused.value());
    sync->isRunning = true;
    controller->toggleSyncPause();
    EXPECT_TRUE(sync->isPaused.value());
}

TEST_F(ClipboardControllerTest, ThePanelsChoicesReachTheConfigurationAtOnce)
{
    makeController();
    controller->model().setCurrentTabAsDefault(QStringLiteral("images"));
    EXPECT_EQ(config.config().clipboard.defaultOpenFilter, QStringLiteral("images"));
    controller->model().onBatchSeparatorChanged(ClipboardBatchSeparator::comma);
    EXPECT_EQ(config.config().clipboard.batchSeparator, ClipboardBatchSeparator::comma);
    // And the configuration's preferences reach the model at the next opening.
    editClipboard([](ClipboardConfig& c) { c.pastePlainByDefault = true; });
    showAtPointer();
    EXPECT_TRUE(controller->model().pastePlainByDefault());
}

TEST_F(ClipboardControllerTest, SendingToADeviceNamesThePeerOrAllDevices)
{
    makeController();
    addTexts({"a"});
    sync->connect(QStringLiteral("dev-1"), QStringLiteral("书房的电脑"));
    ClipboardPanelModel& model = controller->model();
    const ClipboardItem item = controller->store().items().front();
    struct Case {
        std::optional<QString> device;
        QString feedback;
    };
    const Case cases[] = {
        {QStringLiteral("dev-1"), QStringLiteral("已发送到 书房的电脑")},
        {QStringLiteral("dev-gone"), L("已发送到所有在线设备")},
        {std::nullopt, L("已发送到所有在线设备")},
    };
    for (const Case& c : cases) {
        model.onSendToDevice(item, c.device);
        EXPECT_EQ(model.copyFeedback(), c.feedback);
        EXPECT_EQ(sync->sent.back().itemID, item.id);
        EXPECT_EQ(sync->sent.back().targetDeviceID, c.device);
    }
}

TEST_F(ClipboardControllerTest, LocalCopiesGoToSharingAndTheLastOtherApplicationIsKept)
{
    makeController();
    controller->applyConfig();
    MemoryPasteboard& board = sim->simPasteboard();
    PasteboardItem copied;
    copied.setData(QByteArrayLiteral("shared text"), PasteboardType::string);
    ASSERT_TRUE(board.write({copied}));
    controller->watcher().check();
    ASSERT_EQ(sync->broadcasts.size(), 1u);
    EXPECT_EQ(sync->broadcasts[0].capture.text, QStringLiteral("shared text"));
    EXPECT_FALSE(sync->broadcasts[0].targetDeviceID);
    EXPECT_FALSE(sync->broadcasts[0].explicitSend);

    // Its own write, reported by the model, is not recorded again.
    ASSERT_TRUE(board.write({copied}));
    controller->model().onCopiedToPasteboard();
    controller->watcher().check();
    EXPECT_EQ(sync->broadcasts.size(), 1u);

    controller->panel();
    const int pid = sim->desktop().launch(QStringLiteral("com.example.Other"), QStringLiteral("Other")).pid;
    sim->desktop().activate(pid);
    deliver();
    EXPECT_EQ(controller->lastExternalPID(), pid);
    sim->desktop().activate(int(QCoreApplication::applicationPid()));
    deliver();
    EXPECT_EQ(controller->lastExternalPID(), pid);
}

TEST_F(ClipboardControllerTest, TheClearButtonPointIsMeasuredFromTheTopLeft)
{
    makeController();
    frontField(Rect(100, 700, 200, 24));  // opens above: the search row at the bottom
    showAtPointer();
    const Rect frame = panelFrame();
    EXPECT_EQ(controller->clearButtonPoint(), (Point{frame.maxX() - 36, 900 - (frame.minY() + 25)}));
    controller->hide();
    sim->desktop().terminate(appPID);
    movePointer({300, 800});  // opens below
    showAtPointer();
    EXPECT_FALSE(controller->model().opensAbove());
    EXPECT_EQ(controller->clearButtonPoint(), (Point{panelFrame().maxX() - 36, 900 - (panelFrame().maxY() - 25)}));
}
