#include "ClipboardSync/LiveSyncFileToastController.h"

#include "Platform/DesktopKeys.h"
#include "Base/Scheduler.h"
#include "ClipboardSync/SyncFileToastView.h"
#include "ClipboardSync/ToastPanel.h"
#include "Platform/ApplicationControl.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/Displays.h"
#include "Platform/Pointer.h"
#include "Shared/Localization.h"
#include "Shared/Window/ScreenGeometry.h"
#include "Shared/Window/WindowPlacement.h"

#include <QWindow>

#include <algorithm>

namespace {

// The delays after which the notice goes away by itself, in seconds.
constexpr double offerDelay = 6;
constexpr double succeededDelay = 2.5;
constexpr double failedDelay = 3.5;
constexpr double leftOfferDelay = 3.5;
constexpr double leftResultDelay = 2;

}  // namespace

LiveSyncFileToastController::LiveSyncFileToastController() : m_self(std::make_shared<LiveSyncFileToastController*>(this)) { }

LiveSyncFileToastController::~LiveSyncFileToastController()
{
    cancelDismissal();
    cancelReceive();
    m_self.reset();
}

void LiveSyncFileToastController::show(const RemoteFileInfo& info, SyncPlatform platform)
{
    // A batch announced during a download gets no notice; its pending history item stays.
    if (m_model.phase.value().isDownloading()) return;
    cancelDismissal();
    cancelReceive();
    m_model.info = info;
    m_model.platform = platform;
    m_model.phase = Phase::offer();
    m_model.isHovered = false;
    presentPanel();
    scheduleAutoDismiss(offerDelay);
}

void LiveSyncFileToastController::hide()
{
    cancelDismissal();
    cancelReceive();
    if (m_panel) m_panel->hide();
    m_model.info = std::nullopt;
    m_model.phase = Phase::offer();
}

Rect LiveSyncFileToastController::panelFrame(const Rect& visibleFrame)
{
    const Rect area = visibleFrame.standardized();
    return Rect(area.maxX() - panelWidth - edgeInset, area.maxY() - panelHeight - edgeInset, panelWidth, panelHeight);
}

void LiveSyncFileToastController::presentPanel()
{
    ToastPanel& panel = ensurePanel();
    // The pointer is read in top-left coordinates; displays are matched in bottom-left ones.
    const Point pointer = Pointer::current().location();
    const Point at = ScreenGeometry::appKitRect(Rect(pointer.x, pointer.y, 0, 0)).origin;
    const std::optional<Displays::Display> display = WindowPlacement::pointerScreen(at);
    const Rect frame = panelFrame(display ? display->visibleFrame : fallbackScreen());
    panel.setGeometry(ScreenGeometry::toQt(frame));
    panel.show();
    panel.raise();
    if (QWindow* window = panel.windowHandle()) ApplicationControl::current().showOnAllDesktops(*window);
    panel.repaint();
}

ToastPanel& LiveSyncFileToastController::ensurePanel()
{
    if (m_panel) return *m_panel;
    m_panel = std::make_unique<ToastPanel>();
    const std::weak_ptr<LiveSyncFileToastController*> weak = m_self;
    const auto with = [weak](auto action) {
        return [weak, action](auto... args) {
            if (auto self = weak.lock()) action(**self, args...);
        };
    };
    SyncFileToastView::Actions actions;
    actions.onHoverChanged = with([](LiveSyncFileToastController& c, bool hovered) { c.handleHover(hovered); });
    actions.onCopy = with([](LiveSyncFileToastController& c) { c.startReceive(false); });
    actions.onSave = with([](LiveSyncFileToastController& c) { c.startReceive(true); });
    actions.onCancel = with([](LiveSyncFileToastController& c) { c.cancelDownload(); });
    actions.onDismiss = with([](LiveSyncFileToastController& c) { c.hide(); });
    m_panel->setContent(new SyncFileToastView(m_model, std::move(actions)));
    return *m_panel;
}

void LiveSyncFileToastController::scheduleAutoDismiss(double delaySeconds)
{
    const std::uint64_t generation = ++m_dismissGeneration;
    const std::weak_ptr<LiveSyncFileToastController*> weak = m_self;
    MainQueue::after(
        seconds(delaySeconds),
        [weak, generation] {
            auto self = weak.lock();
            if (!self) return;
            LiveSyncFileToastController& c = **self;
            if (generation != c.m_dismissGeneration) return;
            if (c.m_model.isHovered.value() || c.m_model.phase.value().isDownloading()) return;
            c.hide();
        },
        currentScheduler());
}

void LiveSyncFileToastController::handleHover(bool hovered)
{
    m_model.isHovered = hovered;
    if (hovered) {
        cancelDismissal();
        return;
    }
    switch (m_model.phase.value().kind) {
    case Phase::Case::offer: scheduleAutoDismiss(leftOfferDelay); break;
    case Phase::Case::done:
    case Phase::Case::failed: scheduleAutoDismiss(leftResultDelay); break;
    case Phase::Case::downloading: break;
    }
}

void LiveSyncFileToastController::startReceive(bool saveToDownloads)
{
    const std::optional<RemoteFileInfo> info = m_model.info.value();
    if (!info) return;
    cancelDismissal();
    cancelReceive();
    m_model.phase = Phase::downloading(0);

    const Receive& receive = saveToDownloads ? onReceiveAndSaveToDownloads : onReceiveAndCopy;
    if (!receive) {
        // Nothing can receive the batch: saying it was copied or saved would be untrue.
        m_model.phase = Phase::failed(L("无法接收这些文件"));
        scheduleAutoDismiss(failedDelay);
        return;
    }
    const CancellationFlag task;
    m_activeTask = task;
    const std::weak_ptr<LiveSyncFileToastController*> weak = m_self;
    Progress progress = [weak, task](int percent) {
        auto self = weak.lock();
        if (!self || task.isCancelled()) return;
        Model& model = (*self)->m_model;
        // A late report never overwrites a result.
        if (model.phase.value().isDownloading()) model.phase = Phase::downloading(std::clamp(percent, 0, 100));
    };
    Done done = [weak, task, saveToDownloads](const std::optional<QString>& error) {
        auto self = weak.lock();
        if (!self || task.isCancelled()) return;
        LiveSyncFileToastController& c = **self;
        c.m_activeTask.reset();
        if (error) {
            c.m_model.phase = Phase::failed(*error);
            c.scheduleAutoDismiss(failedDelay);
            return;
        }
        c.m_model.phase = Phase::done(saveToDownloads ? L("已保存到“下载”文件夹")
                                                      : DesktopKeys::current().text(L("已复制到剪贴板，按 ⌘V 粘贴")));
        c.scheduleAutoDismiss(succeededDelay);
    };
    // A copy: the callback may replace itself while it runs.
    const Receive callback = receive;
    callback(*info, std::move(progress), std::move(done), task);
}

void LiveSyncFileToastController::cancelDownload()
{
    if (const auto& info = m_model.info.value(); info && onCancelTransfer) {
        const QUuid transferID = info->transferID;
        onCancelTransfer(transferID);
    }
    hide();
}

void LiveSyncFileToastController::cancelReceive()
{
    if (m_activeTask) m_activeTask->cancel();
    m_activeTask.reset();
}
