// What peers send: remote items recorded (and put on the pasteboard when asked), incoming file
// batches announced in the notice and fetched with progress.
#include "Clipboard/Controller/ClipboardController.h"

#include "Base/Log.h"
#include "Base/SerialQueue.h"
#include "Clipboard/Controller/LazyTIFFProvider.h"
#include "Clipboard/Panel/ClipboardPanelModel.h"
#include "ClipboardStore/ClipboardCapture.h"
#include "ClipboardStore/ClipboardStore.h"
#include "ClipboardStore/ClipboardWatcher.h"
#include "ClipboardSync/SyncCacheManager.h"
#include "ClipboardSync/SyncFileToastController.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/Workspace.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/Localization.h"

#include <cmath>

namespace {

constexpr auto progressInterval = std::chrono::milliseconds(120);

}  // namespace

int ClipboardController::progressPercent(std::int64_t bytesReceived, std::int64_t totalBytes)
{
    double fraction = totalBytes >= 1 ? double(bytesReceived) / double(totalBytes) : 0.0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    return static_cast<int>(std::round(fraction * 100));  // halves away from zero
}

void ClipboardController::handleRemoteEvent(const RemoteClipboardEvent& event)
{
    const AppConfig& config = m_configStore.config();
    const ClipboardConfig& clipboard = config.clipboard;
    if (!clipboard.enabled) return;
    const WallTime now = ::currentScheduler().wallNow();
    const auto add = [&](const ClipboardCapture& capture) {
        m_store->add(capture, clipboard.maxItems, clipboard.maxDays, clipboard.keepDuplicates, now);
    };

    if (const auto* text = std::get_if<RemoteClipboard::Text>(&event)) {
        ClipboardCapture capture;
        capture.kind = ClipboardItem::Kind::text;
        capture.text = text->text;
        capture.fingerprint = text->fingerprint;
        capture.sourceDeviceID = text->originDeviceID;
        capture.sourceDeviceName = text->originDeviceName;
        capture.sourcePlatform = text->originPlatform;
        add(capture);
        if (text->shouldWritePasteboard) {
            PasteboardItem item;
            item.setString(text->text);
            replacePasteboard({item});
        }
    } else if (const auto* image = std::get_if<RemoteClipboard::Image>(&event)) {
        ClipboardCapture capture;
        capture.kind = ClipboardItem::Kind::image;
        capture.png = image->png;
        capture.imageSize = Size{double(image->width), double(image->height)};
        capture.fingerprint = image->fingerprint;
        capture.sourceDeviceID = image->originDeviceID;
        capture.sourceDeviceName = image->originDeviceName;
        capture.sourcePlatform = image->originPlatform;
        add(capture);
        if (image->shouldWritePasteboard) {
            // PNG at once, TIFF only when a reader asks for it.
            PasteboardItem item;
            item.setData(image->png, PasteboardType::png);
            auto provider = std::make_shared<LazyTIFFProvider>(image->png);
            item.promise(PasteboardType::tiff, provider);
            replacePasteboard({item}, provider);
        }
    } else if (const auto* manifest = std::get_if<RemoteClipboard::FilesManifest>(&event)) {
        ClipboardCapture capture;
        capture.kind = ClipboardItem::Kind::files;
        capture.fingerprint = manifest->fingerprint;
        capture.sourceDeviceID = manifest->info.originDeviceID;
        capture.sourceDeviceName = manifest->info.originDeviceName;
        capture.sourcePlatform = manifest->originPlatform;
        capture.remoteFiles = manifest->info;
        add(capture);
        if (m_options.selfTest) return;
        const ClipboardSyncConfig sync = m_sync->config();
        if (!sync.notifyIncomingFiles) return;
        const std::int64_t limit = std::int64_t(std::max(sync.autoDownloadFileLimitMB, 0)) * 1'048'576;
        if (limit == 0 || manifest->info.totalBytes > limit) fileToast().show(manifest->info, manifest->originPlatform);
    } else if (const auto* ready = std::get_if<RemoteClipboard::FilesReady>(&event)) {
        m_store->completeRemoteFiles(ready->transferID, ready->localURLs);
        if (ready->shouldWritePasteboard && !ready->localURLs.isEmpty()) replacePasteboard(fileURLItems(ready->localURLs));
    }
}

void ClipboardController::pullWithProgress(const RemoteFileInfo& info, std::function<void(int)> onProgress,
                                           std::function<void(const std::variant<QList<QUrl>, QString>&)> done,
                                           CancellationFlag receive)
{
    CancellationFlag progressTask;
    std::weak_ptr<ClipboardController*> weak = m_self;
    const QUuid transferID = info.transferID;
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [weak, progressTask, receive, transferID, onProgress, tickRef = std::weak_ptr<std::function<void()>>(tick)] {
        auto self = weak.lock();
        if (!self || progressTask.isCancelled() || receive.isCancelled()) return;
        const auto& transfers = (*self)->m_sync->activeTransfers.value();
        if (const auto found = transfers.find(transferID); found != transfers.end())
            onProgress(progressPercent(found->second.bytesReceived, found->second.totalBytes));
        if (progressTask.isCancelled()) return;
        if (auto next = tickRef.lock())
            MainQueue::after(
                progressInterval, [next] { (*next)(); }, ::currentScheduler());
    };
    MainQueue::after(
        progressInterval, [tick] { (*tick)(); }, ::currentScheduler());
    m_sync->pullRemoteFiles(info, false, false,
                            [progressTask, receive, done = std::move(done)](const ClipboardSyncService::PullResult& result) {
                                progressTask.cancel();
                                if (receive.isCancelled()) return;
                                done(result);
                            });
}

void ClipboardController::wireFileToast(SyncFileToastController& toast)
{
    std::weak_ptr<ClipboardController*> weak = m_self;
    toast.onReceiveAndCopy = [weak](const RemoteFileInfo& info, SyncFileToastController::Progress progress,
                                    SyncFileToastController::Done done, CancellationFlag cancelled) {
        auto self = weak.lock();
        if (!self) return done(std::nullopt);
        (*self)->pullWithProgress(
            info, std::move(progress),
            [weak, done](const std::variant<QList<QUrl>, QString>& result) {
                if (const auto* error = std::get_if<QString>(&result)) return done(*error);
                const QList<QUrl>& urls = std::get<QList<QUrl>>(result);
                auto self = weak.lock();
                // A refused write must not be announced as copied.
                if (self && !urls.isEmpty() && !(*self)->replacePasteboard(fileURLItems(urls))) return done(L("未能写入剪贴板"));
                done(std::nullopt);
            },
            cancelled);
    };
    toast.onReceiveAndSaveToDownloads = [weak](const RemoteFileInfo& info, SyncFileToastController::Progress progress,
                                               SyncFileToastController::Done done, CancellationFlag cancelled) {
        auto self = weak.lock();
        if (!self) return done(std::nullopt);
        ClipboardController& c = **self;
        if (!c.m_exportQueue) c.m_exportQueue = std::make_shared<SerialQueue>(QStringLiteral("clipboard.export"));
        c.pullWithProgress(
            info, std::move(progress),
            [queue = c.m_exportQueue, done, cancelled](const std::variant<QList<QUrl>, QString>& result) {
                if (const auto* error = std::get_if<QString>(&result)) return done(*error);
                // Copying may take long: off the main thread, the end reported back on it.
                queue->async([urls = std::get<QList<QUrl>>(result), done, cancelled] {
                    if (cancelled.isCancelled()) return;
                    auto copied = SyncCacheManager::copyToDownloads(urls, std::nullopt);
                    MainQueue::async([copied = std::move(copied), done, cancelled] {
                        if (cancelled.isCancelled()) return;
                        if (const auto* error = std::get_if<QString>(&copied)) return done(*error);
                        const QList<QUrl>& copies = std::get<QList<QUrl>>(copied);
                        if (!copies.isEmpty()) ::Workspace::current().activateFileViewerSelecting(copies);
                        done(std::nullopt);
                    });
                });
            },
            cancelled);
    };
    toast.onCancelTransfer = [weak](const QUuid& transferID) {
        if (auto self = weak.lock()) (*self)->m_sync->cancelTransfer(transferID);
    };
}

void ClipboardController::saveToDownloads(const ClipboardItem& item)
{
    if (item.kind != ClipboardItem::Kind::files) return;
    if (m_downloadAction) {
        m_downloadAction->cancel();
        m_downloadAction.reset();
    }
    const bool pending = item.isPendingRemoteFiles() && item.remoteFiles;
    if (!pending && (!item.fileURLs || item.fileURLs->isEmpty())) return;

    const CancellationFlag action;
    m_downloadAction = action;
    std::weak_ptr<ClipboardController*> weak = m_self;
    auto finish = [weak, action](const std::variant<QList<QUrl>, QString>& copied) {
        auto self = weak.lock();
        if (!self || action.isCancelled()) return;
        ClipboardController& c = **self;
        c.m_downloadAction.reset();  // first, so that hiding does not cancel this very action
        if (const auto* error = std::get_if<QString>(&copied)) {
            c.model().showFeedback(*error, true);
            return;
        }
        c.hide();
        const QList<QUrl>& copies = std::get<QList<QUrl>>(copied);
        if (!copies.isEmpty()) ::Workspace::current().activateFileViewerSelecting(copies);
    };
    if (!m_exportQueue) m_exportQueue = std::make_shared<SerialQueue>(QStringLiteral("clipboard.export"));
    auto copy = [queue = m_exportQueue, action, finish](const QList<QUrl>& urls) {
        queue->async([urls, action, finish] {
            if (action.isCancelled()) return;
            auto copied = SyncCacheManager::copyToDownloads(urls, std::nullopt);
            MainQueue::async([finish, copied = std::move(copied)] { finish(copied); });
        });
    };
    if (!pending) {
        copy(*item.fileURLs);
        return;
    }
    const QString device = item.remoteFiles->originDeviceName;
    model().cancelTextCopy();
    model().setCopyFeedback(L("正在从 %@ 接收文件…", device));
    pullWithProgress(
        *item.remoteFiles,
        [weak, action, device](int percent) {
            auto self = weak.lock();
            if (!self || action.isCancelled()) return;
            (*self)->model().cancelTextCopy();
            (*self)->model().setCopyFeedback(L("正在从 %@ 接收文件… %ld%%", device, percent));
        },
        [action, finish, copy](const std::variant<QList<QUrl>, QString>& pulled) {
            if (action.isCancelled()) return;
            if (const auto* urls = std::get_if<QList<QUrl>>(&pulled))
                copy(*urls);
            else
                finish(pulled);
        });
}
