#include "ClipboardSync/LiveSyncFileToastController.h"
#include "ClipboardSync/SyncFileToastView.h"
#include "ClipboardSync/ToastPanel.h"
#include "ControllerTestSupport.h"
#include "Platform/Host.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Shared/UI/Symbol.h"
#include "support/ScopedEnvironment.h"
#include "support/TestPaths.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>

// The real notice made by the clipboard controller over a scripted sharing service, with the
// user's Downloads folder named by the user-dirs file of a temporary configuration folder.
class FileToastClipboardTest : public ControllerTest {
protected:
    using Phase = SyncFileToastController::Phase;

    FileToastClipboardTest()
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        downloads = temp.file(QStringLiteral("Downloads"));
        QDir().mkpath(temp.file(QStringLiteral("config")));
        QFile dirs(temp.file(QStringLiteral("config/user-dirs.dirs")));
        if (dirs.open(QIODevice::WriteOnly)) dirs.write("XDG_DOWNLOAD_DIR=\"" + QFile::encodeName(downloads) + "\"\n");
        dirs.close();
        environment.set("XDG_CONFIG_HOME", QFile::encodeName(temp.file(QStringLiteral("config"))));

        ClipboardController::Options options;
        options.makeFileToast = [] { return std::make_unique<LiveSyncFileToastController>(); };
        makeController(std::move(options));
        controller->applyConfig();
        ClipboardSyncConfig sharing = sync->config();
        sharing.notifyIncomingFiles = true;
        sharing.autoDownloadFileLimitMB = 1;
        sync->apply(sharing);
    }

    RemoteFileInfo announce(std::int64_t totalBytes)
    {
        RemoteFileInfo info;
        info.transferID = QUuid::createUuid();
        info.originDeviceID = QStringLiteral("peer-1");
        info.originDeviceName = QStringLiteral("Studio");
        info.totalBytes = totalBytes;
        SharedFileEntry entry;
        entry.relativePath = QStringLiteral("got.txt");
        entry.size = totalBytes;
        info.entries.push_back(entry);
        sync->onRemoteClipboard(RemoteClipboard::FilesManifest{info, QUuid::createUuid().toString(), SyncPlatform::macos});
        return info;
    }
    // A file the scripted pull hands over, in a temporary folder.
    QUrl pulledFile(const QString& name)
    {
        QDir().mkpath(temp.file(QStringLiteral("cache")));
        QFile file(temp.file(QStringLiteral("cache/") + name));
        if (file.open(QIODevice::WriteOnly)) file.write("pulled");
        return QUrl::fromLocalFile(file.fileName());
    }
    LiveSyncFileToastController* toast() { return dynamic_cast<LiveSyncFileToastController*>(&controller->fileToast()); }
    bool visible() { return controller->fileToastLoaded() && toast()->panel() && toast()->panel()->isVisible(); }
    Phase phase() { return toast()->model().phase.value(); }
    void click(const char* button)
    {
        auto* found = toast()->panel()->content()->findChild<QAbstractButton*>(QLatin1String(button));
        ASSERT_TRUE(found) << button;
        found->click();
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

TEST_F(FileToastClipboardTest, ABatchAboveTheAutomaticLimitIsOfferedAndSavedToDownloads)
{
    announce(1'048'576);  // fetched automatically: no notice
    EXPECT_FALSE(visible());
    const RemoteFileInfo info = announce(2'000'000);
    ASSERT_TRUE(visible());
    EXPECT_EQ(toast()->model().info.value(), info);
    EXPECT_TRUE(history->items().front().isPendingRemoteFiles());

    sync->pullResults.push_back(QList<QUrl>{pulledFile(QStringLiteral("got.txt"))});
    click("save");
    EXPECT_EQ(phase(), Phase::downloading(0));
    settle();
    EXPECT_EQ(phase(), Phase::done(QStringLiteral("已保存到“下载”文件夹")));
    EXPECT_TRUE(QFile::exists(downloads + QStringLiteral("/got.txt")));
    EXPECT_EQ(sim->simWorkspace().revealedSelections(),
              QList<QList<QUrl>>{QList<QUrl>{QUrl::fromLocalFile(downloads + QStringLiteral("/got.txt"))}});
    ASSERT_EQ(sync->pulls.size(), 1u);
    EXPECT_EQ(sync->pulls[0].info, info);
    // Ignoring the notice keeps the batch in the history.
    sim->clock().advance(2.5);
    EXPECT_FALSE(visible());
}

TEST_F(FileToastClipboardTest, ReceiveAndCopyPutsTheFilesOnThePasteboardOrSaysWhyNot)
{
    announce(5'000'000);
    const QUrl file = pulledFile(QStringLiteral("a.txt"));
    sync->pullResults.push_back(QList<QUrl>{file});
    click("copy");
    settle();
    EXPECT_EQ(phase(), Phase::done(QStringLiteral("已复制到剪贴板，按 ⌘V 粘贴")));
    EXPECT_EQ(sim->host().pasteboard().fileURLs(), std::vector<QUrl>{file});

    announce(5'000'000);
    sync->pullResults.push_back(QList<QUrl>{file});
    sim->simPasteboard().setFailsWrites(true);
    click("copy");
    settle();
    EXPECT_EQ(phase(), Phase::failed(QStringLiteral("未能写入剪贴板")));
}

TEST_F(FileToastClipboardTest, ProgressIsPolledUntilTheNoticeIsDismissed)
{
    const RemoteFileInfo info = announce(1'000'000'000);
    sync->progress({info.transferID, QStringLiteral("Studio"), 420'000'000, 1'000'000'000, 0, 1});
    // Every report the controller's polling makes, counted on its way to the notice.
    int reports = 0;
    const SyncFileToastController::Receive copy = toast()->onReceiveAndCopy;
    toast()->onReceiveAndCopy = [copy, &reports](const RemoteFileInfo& batch, SyncFileToastController::Progress progress,
                                                 SyncFileToastController::Done done, CancellationFlag cancelled) {
        copy(
            batch,
            [progress, &reports](int percent) {
                ++reports;
                progress(percent);
            },
            std::move(done), cancelled);
    };
    // The scripted pull completes only when the main queue runs: keep it from running.
    click("copy");
    sim->clock().advance(0.12);
    EXPECT_EQ(phase(), Phase::downloading(42));
    click("dismiss");
    EXPECT_FALSE(visible());
    // The transfer goes on, but nothing more of it reaches the notice.
    sync->progress({info.transferID, QStringLiteral("Studio"), 600'000'000, 1'000'000'000, 0, 1});
    sim->clock().advance(1.0);
    EXPECT_EQ(reports, 1);
    sync->progress({info.transferID, QStringLiteral("Studio"), 900'000'000, 1'000'000'000, 0, 1});
    settle();  // the pull ends
    EXPECT_EQ(phase(), Phase::offer());
    EXPECT_FALSE(visible());
    EXPECT_TRUE(sync->cancelled.empty());
    EXPECT_TRUE(sim->host().pasteboard().fileURLs().empty());

    // Cancelling asks the service to abort the transfer.
    const RemoteFileInfo next = announce(1'000'000'000);
    click("copy");
    click("cancel");
    EXPECT_EQ(sync->cancelled, std::vector<QUuid>{next.transferID});
}
