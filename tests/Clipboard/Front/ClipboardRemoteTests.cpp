#include "ClipboardStore/ClipboardWatcher.h"
#include "ControllerTestSupport.h"
#include "ItemBuilders.h"
#include "Platform/Host.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/SimWorkspace.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>

class ClipboardRemoteTest : public ControllerTest {
protected:
    ClipboardRemoteTest()
    {
        ClipboardController::Options options;
        options.makeFileToast = [this] {
            auto made = std::make_unique<FakeSyncFileToast>();
            toast = made.get();
            return made;
        };
        makeController(std::move(options));
        controller->applyConfig();
    }
    static RemoteFileInfo manifest(std::int64_t totalBytes)
    {
        RemoteFileInfo info;
        info.transferID = QUuid::createUuid();
        info.originDeviceID = QStringLiteral("peer-1");
        info.originDeviceName = QStringLiteral("Studio");
        info.totalBytes = totalBytes;
        return info;
    }
    void setSharing(bool notify, int limitMB)
    {
        ClipboardSyncConfig config = sync->config();
        config.notifyIncomingFiles = notify;
        config.autoDownloadFileLimitMB = limitMB;
        sync->apply(config);
    }
    int toastsShown() const { return toast ? int(toast->shown.size()) : 0; }

    FakeSyncFileToast* toast = nullptr;
};

TEST_F(ClipboardRemoteTest, RemoteItemsAreRecordedAndWrittenOnlyWhenAsked)
{
    const std::int64_t before = sim->host().pasteboard().changeCount();
    sync->onRemoteClipboard(RemoteClipboard::Text{QStringLiteral("from afar"), QStringLiteral("fp-1"), QStringLiteral("peer-1"),
                                                  QStringLiteral("Studio"), SyncPlatform::windows, false});
    ASSERT_FALSE(history->items().empty());
    const ClipboardItem& text = history->items().front();
    EXPECT_EQ(text.text, QStringLiteral("from afar"));
    EXPECT_EQ(text.sourceDeviceID, QStringLiteral("peer-1"));
    EXPECT_EQ(text.sourceDeviceName, QStringLiteral("Studio"));
    EXPECT_EQ(text.sourcePlatform, SyncPlatform::windows);
    EXPECT_FALSE(text.sourceApp);
    EXPECT_EQ(sim->host().pasteboard().changeCount(), before);

    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    sync->onRemoteClipboard(RemoteClipboard::Image{png, 1, 1, QStringLiteral("fp-2"), QStringLiteral("peer-1"),
                                                   QStringLiteral("Studio"), SyncPlatform::macos, true});
    expectPNGNowAndTIFFOnDemand(png);
    const std::size_t count = history->items().size();
    controller->watcher().check(std::nullopt);
    EXPECT_EQ(history->items().size(), count);  // the watcher leaves the program's own write alone

    // Switched off: every event is dropped.
    editClipboard([](ClipboardConfig& c) { c.enabled = false; });
    sync->onRemoteClipboard(RemoteClipboard::Text{QStringLiteral("dropped"), QStringLiteral("fp-3"), QStringLiteral("peer-1"),
                                                  QStringLiteral("Studio"), SyncPlatform::macos, true});
    EXPECT_EQ(history->items().size(), count);
}

TEST_F(ClipboardRemoteTest, TheNoticeShowsForBatchesAboveTheAutomaticLimit)
{
    struct Case {
        bool notify;
        int limitMB;
        std::int64_t bytes;
        bool shown;
    };
    const std::vector<Case> cases = {
        {true, 1, 1'048'576, false}, {true, 1, 1'048'577, true}, {true, 0, 1, true}, {true, -5, 1, true}, {false, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        setSharing(c.notify, c.limitMB);
        const int before = toastsShown();
        sync->onRemoteClipboard(
            RemoteClipboard::FilesManifest{manifest(c.bytes), QUuid::createUuid().toString(), SyncPlatform::macos});
        EXPECT_EQ(toastsShown() - before, c.shown ? 1 : 0);
        EXPECT_TRUE(history->items().front().isPendingRemoteFiles());
    }

    // A ready batch without files never writes, even when asked to.
    const std::int64_t before = sim->host().pasteboard().changeCount();
    sync->onRemoteClipboard(RemoteClipboard::FilesReady{QUuid::createUuid(), {}, QStringLiteral("peer-1"), true});
    EXPECT_EQ(sim->host().pasteboard().changeCount(), before);
}

TEST_F(ClipboardRemoteTest, ASelfTestShowsNoNotice)
{
    ClipboardController::Options options;
    options.selfTest = true;
    options.makeFileToast = [this] {
        auto made = std::make_unique<FakeSyncFileToast>();
        toast = made.get();
        return made;
    };
    store = std::make_unique<ClipboardStore>(temp.path() + QStringLiteral("/Other"));
    history = store.get();
    makeController(std::move(options));
    controller->applyConfig();
    setSharing(true, 0);
    sync->onRemoteClipboard(RemoteClipboard::FilesManifest{manifest(10), QStringLiteral("fp"), SyncPlatform::macos});
    EXPECT_EQ(toastsShown(), 0);
}

TEST_F(ClipboardRemoteTest, ReceivingAndCopyingReportsProgressAndARefusedWrite)
{
    EXPECT_EQ(ClipboardController::progressPercent(5, 0), 0);
    EXPECT_EQ(ClipboardController::progressPercent(300, 200), 100);
    EXPECT_EQ(ClipboardController::progressPercent(125, 1000), 13);

    const RemoteFileInfo info = manifest(1000);
    QFile file(temp.file(QStringLiteral("got.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QList<QUrl> local{QUrl::fromLocalFile(file.fileName())};
    sync->progress({info.transferID, QStringLiteral("Studio"), 125, 1000, 0, 1});
    sync->pullResults.push_back(local);
    sim->simPasteboard().setFailsWrites(true);

    std::vector<int> reports;
    std::optional<std::optional<QString>> outcome;
    // Progress comes from the host clock: advance it before the scripted pull completes.
    controller->fileToast().onReceiveAndCopy(
        info, [&](int percent) { reports.push_back(percent); }, [&](const std::optional<QString>& error) { outcome = error; },
        CancellationFlag());
    sim->clock().advance(std::chrono::milliseconds(120));
    deliver();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, QStringLiteral("未能写入剪贴板"));
    EXPECT_EQ(reports, std::vector<int>{13});
    ASSERT_EQ(sync->pulls.size(), 1u);
    EXPECT_FALSE(sync->pulls[0].autoWritePasteboard);

    sim->simPasteboard().setFailsWrites(false);
    sync->pullResults.push_back(local);
    outcome.reset();
    controller->fileToast().onReceiveAndCopy(
        info, [](int) {}, [&](const std::optional<QString>& error) { outcome = error; }, CancellationFlag());
    deliver();
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(*outcome);
    EXPECT_EQ(sim->host().pasteboard().fileURLs(), std::vector<QUrl>{local[0]});
}

TEST_F(ClipboardRemoteTest, ACancelledReceiveReportsNothingMoreWhileTheTransferGoesOn)
{
    const RemoteFileInfo info = manifest(1000);
    sync->progress({info.transferID, QStringLiteral("Studio"), 500, 1000, 0, 1});
    sync->pullResults.push_back(QList<QUrl>{QUrl::fromLocalFile(temp.file(QStringLiteral("x")))});
    std::vector<int> reports;
    bool ended = false;
    const CancellationFlag receive;
    // The scripted pull answers once the main thread's queue runs: the clock moves first.
    controller->fileToast().onReceiveAndSaveToDownloads(
        info, [&](int percent) { reports.push_back(percent); }, [&](const std::optional<QString>&) { ended = true; }, receive);
    sim->clock().advance(std::chrono::milliseconds(120));
    EXPECT_EQ(reports, std::vector<int>{50});
    receive.cancel();
    sim->clock().advance(std::chrono::milliseconds(500));
    EXPECT_EQ(reports, std::vector<int>{50});
    deliver();
    EXPECT_FALSE(ended);
    // Dismissing the notice is not cancelling the transfer.
    EXPECT_TRUE(sync->cancelled.empty());
    ASSERT_EQ(sync->pulls.size(), 1u);
}

// Downloads is the folder the user-dirs file of a temporary configuration folder names.
class ClipboardDownloadsTest : public ClipboardRemoteTest {
protected:
    ClipboardDownloadsTest()
    {
        downloads = temp.file(QStringLiteral("Downloads"));
        QDir().mkpath(temp.file(QStringLiteral("config")));
        QFile dirs(temp.file(QStringLiteral("config/user-dirs.dirs")));
        if (dirs.open(QIODevice::WriteOnly)) dirs.write("XDG_DOWNLOAD_DIR=\"" + QFile::encodeName(downloads) + "\"\n");
        dirs.close();
        environment.set("XDG_CONFIG_HOME", QFile::encodeName(temp.file(QStringLiteral("config"))));
    }
    QUrl localFile(const QString& name)
    {
        QFile file(temp.file(name));
        if (file.open(QIODevice::WriteOnly)) file.write("data");
        return QUrl::fromLocalFile(file.fileName());
    }
    void settle()
    {
        deliver();
        controller->finishFileWrites();
        deliver();
    }
    ScopedEnvironment environment;
    QString downloads;
};

TEST_F(ClipboardDownloadsTest, LocalFilesAreCopiedBesideExistingOnesAndShown)
{
    const QUrl source = localFile(QStringLiteral("report.pdf"));
    QDir().mkpath(downloads);
    QFile existing(downloads + QStringLiteral("/report.pdf"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    movePointer({400, 400});
    showAtPointer();
    controller->saveToDownloads(makeFilesItem(QList<QUrl>{source}));
    settle();
    EXPECT_FALSE(controller->panel().isVisible());
    EXPECT_EQ(sim->simWorkspace().revealedSelections(),
              QList<QList<QUrl>>{QList<QUrl>{QUrl::fromLocalFile(downloads + QStringLiteral("/report (2).pdf"))}});
}

TEST_F(ClipboardDownloadsTest, APendingBatchIsFetchedWithProgressFirst)
{
    const RemoteFileInfo info = manifest(1000);
    sync->progress({info.transferID, QStringLiteral("Studio"), 125, 1000, 0, 1});
    sync->pullResults.push_back(QList<QUrl>{localFile(QStringLiteral("got.txt"))});
    controller->saveToDownloads(makeFilesItem({}, info));
    EXPECT_EQ(controller->model().copyFeedback(), QStringLiteral("正在从 Studio 接收文件…"));
    sim->clock().advance(std::chrono::milliseconds(120));
    EXPECT_EQ(controller->model().copyFeedback(), QStringLiteral("正在从 Studio 接收文件… 13%"));
    // A text or image item neither saves nor disturbs the running save.
    ClipboardItem text;
    text.kind = ClipboardItem::Kind::text;
    text.text = QStringLiteral("x");
    controller->saveToDownloads(text);
    settle();
    EXPECT_EQ(sim->simWorkspace().revealedSelections(),
              QList<QList<QUrl>>{QList<QUrl>{QUrl::fromLocalFile(downloads + QStringLiteral("/got.txt"))}});
}

TEST_F(ClipboardDownloadsTest, HidingThePanelCancelsTheSaveSilently)
{
    movePointer({400, 400});
    showAtPointer();
    controller->saveToDownloads(makeFilesItem(QList<QUrl>{localFile(QStringLiteral("a.txt"))}));
    controller->hide();
    settle();
    EXPECT_TRUE(sim->simWorkspace().revealedSelections().isEmpty());
    EXPECT_FALSE(controller->model().copyFeedback());

    // A failure is shown on the feedback line.
    showAtPointer();
    controller->saveToDownloads(makeFilesItem(QList<QUrl>{QUrl::fromLocalFile(temp.file(QStringLiteral("gone.txt")))}));
    settle();
    EXPECT_TRUE(controller->model().copyFeedback());
    EXPECT_TRUE(sim->simWorkspace().revealedSelections().isEmpty());
}
