// Pasting and copying: writing a history item back to the pasteboard with all its flavours and
// posting Command-V into the application that was in front when the panel opened.

#include "Clipboard/Controller/ClipboardController.h"

#include "Base/BoundedFile.h"
#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Clipboard/Controller/LazyTIFFProvider.h"
#include "Clipboard/Panel/ClipboardPanel.h"
#include "Clipboard/Panel/ClipboardPanelModel.h"
#include "Clipboard/Previews/ClipboardHoverPreview.h"
#include "Clipboard/Previews/ClipboardImageLightbox.h"
#include "ClipboardStore/ClipboardImage.h"
#include "ClipboardStore/ClipboardStore.h"
#include "ClipboardStore/ClipboardWatcher.h"
#include "ClipboardStore/RemoteFileInfo.h"
#include "ClipboardSync/ClipboardSyncService.h"
#include "Platform/Host.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/HostServices.h"
#include "Platform/DesktopKeys.h"
#include "Platform/PasteKeys.h"
#include "Platform/Pasteboard.h"
#include "Platform/Permissions.h"
#include "Platform/RunningApplication.h"
#include "Platform/SessionAbilities.h"
#include "Platform/SystemSound.h"
#include "Platform/Workspace.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/Config/WinShortcut.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/Localization.h"
#include "Base/Log.h"
#include "Shared/Synthetic.h"
#include "Shared/Text.h"
#include "Shared/UI/ScreenNotice.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double unpinnedPasteDelay = 0.05;
constexpr double pinnedPasteDelay = 0.06;
constexpr double plainTextPasteDelay = 0.03;
constexpr double remoteProgressInterval = 0.15;
// How much of a copied text the feedback line repeats.
constexpr int copiedTextShown = 24;

int pasteOwnPID() { return int(QCoreApplication::applicationPid()); }

bool isTrusted() { return ::SystemPermissions::current().isProcessTrusted(); }

}  // namespace

std::vector<PasteboardItem> ClipboardController::fileURLItems(const QList<QUrl>& urls)
{
    std::vector<PasteboardItem> items;
    for (const QUrl& url : urls) {
        PasteboardItem item;
        item.setString(url.toString(QUrl::FullyEncoded), PasteboardType::fileURL);
        items.push_back(std::move(item));
    }
    return items;
}

namespace {

PasteboardItem plainTextItem(const QString& text)
{
    PasteboardItem item;
    item.setString(text);
    return item;
}

// The rounded share of a transfer received so far, 0 to 100.
long receivedPercent(const SyncTransferProgress& progress)
{
    if (progress.totalBytes < 1) return 0;
    const double ratio = std::clamp(double(progress.bytesReceived) / double(progress.totalBytes), 0.0, 1.0);
    return std::lround(ratio * 100);
}

}  // namespace

bool ClipboardController::isGeneralPasteboard() const { return m_pasteboard->name() == Pasteboard::generalName; }

void ClipboardController::cancelFileAction()
{
    if (m_fileAction) m_fileAction->cancel();
    m_fileAction.reset();
    if (m_cancelPull) std::exchange(m_cancelPull, nullptr)();
}

// MARK: Pasting

void ClipboardController::paste(const ClipboardItem& item, const std::vector<QUuid>& usedIDs)
{
    std::weak_ptr<ClipboardController*> weak = m_self;
    if (!m_host) {
        prepareWrite(item, [weak, usedIDs] {
            if (auto self = weak.lock()) (*self)->pasteWrittenItems(usedIDs);
        });
        return;
    }
    if (item.kind == ClipboardItem::Kind::text && item.text) {
        const Host detached = std::move(*m_host);
        m_host.reset();
        // As in close(): the host takes the keyboard before the panel goes.
        if (detached.insert) detached.insert(item.text);
        hide();
        m_store->markUsed(usedIDs, m_configStore.config().clipboard.keepPlaceOnPaste, ::currentScheduler().wallNow());
        return;
    }
    model().showFeedback(L("文件搜索框只能粘贴文字"), true);
}

void ClipboardController::prepareWrite(const ClipboardItem& item, std::function<void()> completed)
{
    cancelFileAction();
    if (item.kind == ClipboardItem::Kind::image) {
        prepareImage(item, std::move(completed));
        return;
    }
    if (item.kind != ClipboardItem::Kind::files) {
        if (write(item))
            completed();
        else
            model().showFeedback(L("未能写入剪贴板"), true);
        return;
    }
    if (item.isPendingRemoteFiles() && item.remoteFiles)
        prepareRemoteFiles(item, std::move(completed));
    else
        prepareLocalFiles(item, std::move(completed));
}

void ClipboardController::prepareRemoteFiles(const ClipboardItem& item, std::function<void()> completed)
{
    const RemoteFileInfo info = *item.remoteFiles;
    ClipboardPanelModel& m = model();
    m.cancelTextCopy();
    m.setCopyFeedback(L("正在从 %@ 接收文件…", info.originDeviceName));

    const CancellationFlag task;
    m_fileAction = task;
    const CancellationFlag progress;
    std::weak_ptr<ClipboardController*> weak = m_self;

    scheduleRemoteProgress(task, progress, info);

    const std::shared_ptr<ClipboardSyncService::PullRequest> pull = m_sync->pullRemoteFiles(
        info, false, false,
        [weak, task, progress, info, completed = std::move(completed)](const std::variant<QList<QUrl>, QString>& result) {
            progress.cancel();
            auto self = weak.lock();
            if (!self || task.isCancelled()) return;
            ClipboardController& c = **self;
            c.m_fileAction.reset();
            c.m_cancelPull = nullptr;
            if (const QList<QUrl>* urls = std::get_if<QList<QUrl>>(&result)) {
                c.m_store->completeRemoteFiles(info.transferID, *urls);
                if (!urls->isEmpty() && c.replacePasteboard(fileURLItems(*urls))) {
                    c.model().clearFeedback();
                    completed();
                } else {
                    c.model().showFeedback(L("未能写入剪贴板"), true);
                }
            } else {
                c.model().showFeedback(std::get<QString>(result), true);
            }
        });
    m_cancelPull = [pull, progress] {
        progress.cancel();
        if (pull) pull->cancel();
    };
}

void ClipboardController::scheduleRemoteProgress(const CancellationFlag& task, const CancellationFlag& progress,
                                                 const RemoteFileInfo& info)
{
    std::weak_ptr<ClipboardController*> weak = m_self;
    MainQueue::after(
        seconds(remoteProgressInterval),
        [weak, task, progress, info] {
            auto self = weak.lock();
            if (!self || task.isCancelled() || progress.isCancelled()) return;
            ClipboardController& c = **self;
            const auto transfers = c.m_sync->activeTransfers.value();
            if (const auto found = transfers.find(info.transferID); found != transfers.end()) {
                c.model().cancelTextCopy();
                c.model().setCopyFeedback(L("正在从 %@ 接收文件… %ld%%", info.originDeviceName, receivedPercent(found->second)));
            }
            c.scheduleRemoteProgress(task, progress, info);
        },
        ::currentScheduler());
}

void ClipboardController::prepareLocalFiles(const ClipboardItem& item, std::function<void()> completed)
{
    checkAndWriteFiles(item.fileURLs.value_or(QList<QUrl>()), item.id, std::move(completed));
}

void ClipboardController::checkAndWriteFiles(const QList<QUrl>& urls, const std::optional<QUuid>& itemID,
                                             std::function<void()> completed)
{
    const std::int64_t changeCount = m_pasteboard->changeCount();
    ClipboardPanelModel& m = model();
    m.cancelTextCopy();
    const QString checking = L("正在检查文件…");
    m.setCopyFeedback(checking);

    const CancellationFlag task;
    m_fileAction = task;
    std::weak_ptr<ClipboardController*> weak = m_self;
    auto finish = [weak, task, itemID, urls, changeCount, checking, completed = std::move(completed)](bool available) {
        auto self = weak.lock();
        if (!self || task.isCancelled()) return;
        ClipboardController& c = **self;
        c.m_fileAction.reset();
        ClipboardPanelModel& model = c.model();
        if (itemID) {
            const auto& items = c.m_store->items();
            if (std::none_of(items.begin(), items.end(), [&](const ClipboardItem& i) { return i.id == *itemID; })) {
                if (model.copyFeedback() == checking) model.clearFeedback();
                return;
            }
        }
        if (!available) {
            model.showFeedback(L("部分文件已移动、删除或暂不可用"), true);
        } else if (c.m_pasteboard->changeCount() != changeCount) {
            model.showFeedback(L("剪贴板已更改，请重试"), true);
        } else if (c.replacePasteboard(fileURLItems(urls))) {
            if (model.copyFeedback() == checking) model.clearFeedback();
            completed();
        } else {
            model.showFeedback(L("未能写入剪贴板"), true);
        }
    };
    auto job = [task, urls, finish = std::move(finish)]() mutable {
        const bool available = filesAvailable(urls, &task);
        MainQueue::async([finish = std::move(finish), available] { finish(available); });
    };
    if (m_options.runInBackground)
        m_options.runInBackground(std::move(job));
    else
        QThreadPool::globalInstance()->start(std::move(job));
}

bool ClipboardController::filesAvailable(const QList<QUrl>& urls, const CancellationFlag* cancelled)
{
    if (urls.isEmpty()) return false;
    for (const QUrl& url : urls) {
        if (cancelled && cancelled->isCancelled()) return false;
        if (!url.isLocalFile() || !QFileInfo::exists(url.toLocalFile())) return false;
    }
    return true;
}

void ClipboardController::prepareImage(const ClipboardItem& item, std::function<void()> completed)
{
    const std::optional<QUrl> url = m_store->imageURL(item);
    const QString path = url ? url->toLocalFile() : QString();
    const std::int64_t changeCount = m_pasteboard->changeCount();
    const CancellationFlag task;
    m_fileAction = task;
    std::weak_ptr<ClipboardController*> weak = m_self;
    auto finish = [weak, task, id = item.id, path, changeCount,
                   completed = std::move(completed)](std::optional<ImageFlavours> flavours, QString why) {
        auto self = weak.lock();
        if (!self || task.isCancelled()) return;
        ClipboardController& c = **self;
        c.m_fileAction.reset();
        const auto& items = c.m_store->items();
        if (std::none_of(items.begin(), items.end(), [&](const ClipboardItem& i) { return i.id == id; })) return;
        ClipboardPanelModel& model = c.model();
        if (!flavours) {
            c.imageUnavailable(path, why);
            model.showFeedback(L("图片文件不可用，无法写入剪贴板"), true);
        } else if (c.m_pasteboard->changeCount() != changeCount) {
            model.showFeedback(L("剪贴板已更改，请重试"), true);
        } else if (c.replacePasteboard({flavours->item}, std::move(flavours->provider))) {
            completed();
        } else {
            model.showFeedback(L("未能写入剪贴板"), true);
        }
    };
    auto job = [task, path, finish = std::move(finish)]() mutable {
        QString why;
        std::optional<ImageFlavours> flavours = task.isCancelled() ? std::nullopt : imageFlavours(path, &why);
        MainQueue::async(
            [finish = std::move(finish), flavours = std::move(flavours), why]() mutable { finish(std::move(flavours), why); });
    };
    if (m_options.runInBackground)
        m_options.runInBackground(std::move(job));
    else
        QThreadPool::globalInstance()->start(std::move(job));
}

void ClipboardController::imageUnavailable(const QString& path, const QString& why)
{
    if (m_unavailableImagesLogged.contains(path)) return;
    m_unavailableImagesLogged.insert(path);
    Log::clipboard().error(QStringLiteral("图片文件不可用，无法写入剪贴板：%1").arg(why));
}

std::optional<ClipboardController::ImageFlavours> ClipboardController::imageFlavours(const QString& path, QString* why)
{
    if (path.isEmpty()) {
        if (why) *why = QStringLiteral("记录没有图片文件");
        return std::nullopt;
    }
    BoundedFile::Contents contents = ClipboardImage::readFile(path);
    if (!contents.data) {
        if (why) *why = contents.description;
        return std::nullopt;
    }
    const QByteArray& data = *contents.data;
    if (!ClipboardImage::size(data)) {
        if (why) *why = QStringLiteral("%1：不是可读的图片").arg(path);
        return std::nullopt;
    }
    ImageFlavours flavours;
    PasteboardItem& out = flavours.item;
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("gif")) {
        out.setData(data, ClipboardWatcher::gifPasteboardType);
        if (const std::optional<QByteArray> png = ClipboardImage::png(data)) {
            out.setData(*png, PasteboardType::png);
            flavours.provider = std::make_shared<LazyTIFFProvider>(*png);
        }
    } else if (extension == QLatin1String("tiff")) {
        out.setData(data, PasteboardType::tiff);
        if (const std::optional<QByteArray> png = ClipboardImage::png(data)) out.setData(*png, PasteboardType::png);
    } else {
        out.setData(data, PasteboardType::png);
        flavours.provider = std::make_shared<LazyTIFFProvider>(data);
    }
    if (flavours.provider) out.promise(PasteboardType::tiff, flavours.provider);
    return flavours;
}

bool ClipboardController::write(const ClipboardItem& item)
{
    switch (item.kind) {
    case ClipboardItem::Kind::files: return false;
    case ClipboardItem::Kind::text: {
        PasteboardItem out;
        out.setString(item.text.value_or(QString()));
        for (const auto& [type, data] : m_store->extraData(item)) out.setData(data, type);
        return replacePasteboard({out});
    }
    case ClipboardItem::Kind::image: {
        const std::optional<QUrl> url = m_store->imageURL(item);
        const QString path = url ? url->toLocalFile() : QString();
        QString why;
        std::optional<ImageFlavours> flavours = imageFlavours(path, &why);
        if (!flavours) {
            imageUnavailable(path, why);
            return false;
        }
        return replacePasteboard({flavours->item}, std::move(flavours->provider));
    }
    }
    return false;
}

bool ClipboardController::replacePasteboard(const std::vector<PasteboardItem>& items,
                                            std::shared_ptr<LazyTIFFProvider> tiffProvider)
{
    m_tiffProvider = std::move(tiffProvider);
    const std::optional<std::int64_t> count = m_pasteboard->write(items);
    if (!count) {
        m_tiffProvider.reset();
        return false;
    }
    m_watcher->ownChangeCount = *count;
    m_watcher->lastChangeCount = *count;
    return true;
}

// MARK: After the write

void ClipboardController::pasteWrittenItems(const std::vector<QUuid>& ids)
{
    const bool keepPlace = m_configStore.config().clipboard.keepPlaceOnPaste;
    const std::int64_t changeCount = m_pasteboard->changeCount();
    if (m_modelLoaded && m_model->isWindowPinned()) {
        pastePinned(ids, changeCount);
        return;
    }
    std::optional<ClipboardPasteTarget> target = m_pasteTarget;
    hide();
    m_store->markUsed(ids, keepPlace, ::currentScheduler().wallNow());
    if (!isGeneralPasteboard() || !isTrusted() || toldToPasteByHand(target) || !target) return;
    schedulePaste(unpinnedPasteDelay, changeCount, std::move(target));
}

void ClipboardController::schedulePaste(double delay, std::int64_t changeCount, std::optional<ClipboardPasteTarget> target)
{
    const QUuid token = QUuid::createUuid();
    m_pendingPaste = token;
    std::weak_ptr<ClipboardController*> weak = m_self;
    MainQueue::after(
        seconds(delay),
        [weak, token, changeCount, target = std::move(target)] {
            Synthetic::afterModifiersReleased(modifierTimeout, [weak, token, changeCount, target] {
                const Duration deadline = ::currentScheduler().uptime() + seconds(targetFocusTimeout);
                if (auto self = weak.lock()) (*self)->finalPaste(token, changeCount, *target, deadline);
            });
        },
        ::currentScheduler());
}

void ClipboardController::finalPaste(const QUuid& token, std::int64_t changeCount, const ClipboardPasteTarget& target,
                                     Duration deadline)
{
    if (m_pendingPaste != token) return;
    if (m_pasteboard->changeCount() != changeCount) {
        m_pendingPaste.reset();
        return;
    }
    if (!target.isCurrent()) {
        // The focus may still be on its way back (no window in front yet, or still this program's):
        // look again until the deadline, while nothing else happened. Wherever else it went, the
        // paste is dropped at once; it never lands late in a place the user moved on to.
        Scheduler& scheduler = ::currentScheduler();
        const bool onItsWay = target.focusOnItsWay();
        if (onItsWay && scheduler.uptime() < deadline) {
            std::weak_ptr<ClipboardController*> weak = m_self;
            MainQueue::after(
                seconds(targetFocusInterval),
                [weak, token, changeCount, target, deadline] {
                    if (auto self = weak.lock()) (*self)->finalPaste(token, changeCount, target, deadline);
                },
                scheduler);
            return;
        }
        m_pendingPaste.reset();
        if (onItsWay)
            Log::clipboard().notice(
                QStringLiteral("粘贴的目标窗口 %1 秒内没有回到前台，没有粘贴；内容留在剪贴板上").arg(targetFocusTimeout));
        return;
    }
    m_pendingPaste.reset();
    if (m_pasteboard->changeCount() != changeCount) return;
    postPasteKeys(target.pid);
}

void ClipboardController::postPasteKeys(int pid)
{
    Workspace& workspace = ::Workspace::current();
    const Workspace::PasteKeys keys = workspace.pasteKeys(pid);
    if (keys.readsPrimarySelection) {
        if (const std::optional<QString> text = m_pasteboard->string(); text && !text->isEmpty())
            workspace.setPrimarySelection(*text);
    }
    if (!sessionSendsKeys()) {
        // The item is on the clipboard; the keys would reach no application.
        showPasteNotice(keys);
        return;
    }
    Synthetic::tap(KeyStroke{keys.keyCode, keys.flags}, EventTapLocation::session);
}

bool ClipboardController::sessionSendsKeys()
{
    return ::HostServices::current().service<SessionAbilities>()->allows(SessionAbilities::Ability::paste);
}

bool ClipboardController::toldToPasteByHand(const std::optional<ClipboardPasteTarget>& target)
{
    // A session that sends no keys (Wayland without a virtual keyboard) names no application in
    // front either: the program itself, or nothing, stands for the one the user works in.
    if (sessionSendsKeys() || (target && !target->isLocal)) return false;
    showPasteNotice(PasteKeys{});
    return true;
}

void ClipboardController::showPasteNotice(const PasteKeys& keys)
{
    if (m_pasteNotice) {
        m_pasteNotice->hide();
        m_pasteNotice->deleteLater();
    }
    const QString key = DesktopKeys::current().shortcut(keys.flags, WinShortcut::keyName(keys.keyCode));
    m_pasteNotice = ScreenNotice::show(L("已放到剪贴板，请按 %@ 粘贴", key));
}

void ClipboardController::pastePinned(const std::vector<QUuid>& ids, std::int64_t changeCount)
{
    ::Host& platform = ::Host::current();
    m_store->markUsed(ids, m_configStore.config().clipboard.keepPlaceOnPaste, platform.scheduler().wallNow());
    if (!isGeneralPasteboard() || !isTrusted()) return;

    Workspace& workspace = platform.workspace();
    const std::optional<Workspace::RunningApplication> front = workspace.frontmostApplication();
    std::optional<int> targetPID;
    if (front && front->pid != pasteOwnPID())
        targetPID = front->pid;
    else if (m_pasteTarget && m_pasteTarget->pid != pasteOwnPID())
        targetPID = m_pasteTarget->pid;
    else
        targetPID = m_lastExternalPID;
    if (!targetPID) return;
    const auto running = workspace.runningApplications();
    if (std::none_of(running.begin(), running.end(), [&](const auto& app) { return app.pid == *targetPID; })) return;

    const QUuid token = QUuid::createUuid();
    m_pendingPaste = token;
    if (m_lightbox) m_lightbox->close();
    if (m_hoverPreview) m_hoverPreview->cancel();
    FrontAppTracker::shared().clipboardPanelActive.write(false);
    ClipboardPanel& window = panel();
    window.setAllowKey(false);
    if (QWidget* focused = window.focusWidget()) focused->clearFocus();
    if (window.isKey()) {
        // Out and in again: still visible, no longer holding the keyboard.
        window.orderOut();
        window.makeKeyAndOrderFront();
    }
    if (!front || front->pid != *targetPID) workspace.activate(*targetPID);

    std::weak_ptr<ClipboardController*> weak = m_self;
    const int pid = *targetPID;
    MainQueue::after(
        seconds(pinnedPasteDelay),
        [weak, token, changeCount, pid] {
            Synthetic::afterModifiersReleased(modifierTimeout, [weak, token, changeCount, pid] {
                auto self = weak.lock();
                if (!self) return;
                ClipboardController& c = **self;
                if (c.m_pendingPaste != token) return;
                c.m_pendingPaste.reset();
                const auto frontNow = ::Workspace::current().frontmostApplication();
                if (c.m_pasteboard->changeCount() == changeCount && frontNow && frontNow->pid == pid
                    && c.m_pasteboard->changeCount() == changeCount)
                    c.postPasteKeys(pid);
                if (c.m_panelWindow) c.m_panelWindow->setAllowKey(true);
            });
        },
        platform.scheduler());
}

// MARK: Plain text and copying

void ClipboardController::pastePlainTextNow()
{
    if (!isGeneralPasteboard()) return;
    SystemSound& sound = *::HostServices::current().service<SystemSound>();
    const std::optional<QString> text = m_pasteboard->string();
    if (!text || text->isEmpty()) {
        sound.beep();
        return;
    }
    std::optional<ClipboardPasteTarget> target;
    if (const auto front = ::Workspace::current().frontmostApplication()) target.emplace(front->pid);
    if (!replacePasteboard({plainTextItem(*text)})) {
        sound.beep();
        return;
    }
    const std::int64_t changeCount = m_pasteboard->changeCount();
    if (!isTrusted() || toldToPasteByHand(target) || !target) return;
    schedulePaste(plainTextPasteDelay, changeCount, std::move(target));
}

void ClipboardController::copy(const ClipboardItem& item)
{
    std::weak_ptr<ClipboardController*> weak = m_self;
    prepareWrite(item, [weak] {
        if (auto self = weak.lock()) (*self)->model().showFeedback(L("已复制"), true);
    });
}

void ClipboardController::copyRawText(const QString& text)
{
    if (replacePasteboard({plainTextItem(text)}))
        model().showFeedback(L("已复制 %@", Text::prefix(text, copiedTextShown)), true);
    else
        model().showFeedback(L("未能写入剪贴板"), true);
}

bool ClipboardController::copySensitiveTextLocally(const QString& text)
{
    PasteboardItem item = plainTextItem(text);
    item.setData(QByteArray(""), PasteboardType::concealed);
    item.setData(QByteArray(""), PasteboardType::transient);
    return replacePasteboard({item});
}
