// Saving items as files and opening them with the system.
#include "Clipboard/Controller/ClipboardController.h"

#include "Base/Log.h"
#include "Base/SerialQueue.h"
#include "Clipboard/Controller/ClipboardFileExport.h"
#include "Clipboard/Panel/ClipboardPanel.h"
#include "Clipboard/Panel/ClipboardPanelModel.h"
#include "ClipboardStore/ClipboardItem.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/ApplicationControl.h"
#include "Platform/FolderChooser.h"
#include "Platform/SystemSound.h"
#include "Platform/Host.h"
#include "Platform/HostServices.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/Workspace.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/Localization.h"
#include "Shared/Text.h"

#include <QFileInfo>

namespace {

QString exportSeparator(ClipboardBatchSeparator separator)
{
    switch (separator.value()) {
    case ClipboardBatchSeparator::newline: return QStringLiteral("\n");
    case ClipboardBatchSeparator::space: return QStringLiteral(" ");
    case ClipboardBatchSeparator::comma: return QStringLiteral(", ");
    case ClipboardBatchSeparator::tab: return QStringLiteral("\t");
    case ClipboardBatchSeparator::none: return QString();
    }
    return QStringLiteral("\n");
}

FolderChooser& folderChooser()
{
    return *::HostServices::current().service<FolderChooser>([] { return std::make_shared<DialogFolderChooser>(); });
}

}  // namespace

void ClipboardController::wireItemActions(ClipboardPanelModel& model)
{
    std::weak_ptr<ClipboardController*> weak = m_self;
    model.onSaveFiles = [weak](const std::vector<ClipboardItem>& items, bool merged) {
        if (auto self = weak.lock()) (*self)->saveAsFiles(items, merged);
    };
    model.onSaveToDownloads = [weak](const ClipboardItem& item) {
        if (auto self = weak.lock()) (*self)->saveToDownloads(item);
    };
    model.onOpenExternal = [weak](const ClipboardItem& item) {
        if (auto self = weak.lock()) (*self)->openExternal(item);
    };
    model.onEditImage = [weak](const ClipboardItem& item) {
        if (auto self = weak.lock()) (*self)->editImage(item);
    };
}

void ClipboardController::saveAsFiles(const std::vector<ClipboardItem>& items, bool merged)
{
    if (items.empty()) return;
    const QString separator = exportSeparator(m_configStore.config().clipboard.batchSeparator);
    std::vector<ClipboardFileExport::PlannedFile> plan = ClipboardFileExport::plan(items, *m_store, merged, separator,
                                                                                   ::currentScheduler().wallNow());
    if (plan.empty()) {
        model().showFeedback(L("没有可保存的内容"), true);
        return;
    }
    if (!model().isWindowPinned()) hide();
    ::ApplicationControl::current().activate();
    const std::optional<QString> folder = folderChooser().chooseFolder(L("保存到这里"), merged ? L("选择合并保存文件的文件夹")
                                                                                               : L("选择保存文件的文件夹"));
    if (!folder) return;

    if (!m_exportQueue) m_exportQueue = std::make_shared<SerialQueue>(QStringLiteral("clipboard.export"));
    std::weak_ptr<ClipboardController*> weak = m_self;
    ::Host* host = &::Host::current();
    m_exportQueue->async([weak, host, plan = std::move(plan), folder = *folder] {
        ClipboardFileExport::SaveResult result = ClipboardFileExport::write(plan, folder);
        MainQueue::async([weak, host, result = std::move(result)] {
            // A controller that has been released asks nothing more of the desktop it was given.
            auto self = weak.lock();
            if (!self) return;
            if (!result.savedURLs.isEmpty()) host->workspace().activateFileViewerSelecting(result.savedURLs);
            const bool panelVisible = (*self)->m_panelWindow && (*self)->m_panelWindow->isVisible();
            if (panelVisible) {
                (*self)->model().showFeedback(
                    result.savedURLs.isEmpty() ? L("保存文件失败") : L("已保存 %ld 个文件", qint64(result.savedURLs.size())),
                    true);
            } else if (result.savedURLs.isEmpty()) {
                // Nobody would learn of it otherwise.
                Log::clipboard().error(QStringLiteral("Saving items as files failed: %1 missing, %2 failed")
                                           .arg(result.missingCount)
                                           .arg(result.failedCount));
                host->services().service<SystemSound>()->beep();
            }
        });
    });
}

void ClipboardController::finishFileWrites()
{
    if (m_exportQueue) m_exportQueue->sync([] {});
}

void ClipboardController::openExternal(const ClipboardItem& item)
{
    Workspace& workspace = ::Workspace::current();
    switch (item.kind) {
    case ClipboardItem::Kind::text: {
        if (!item.isWebLink()) return;
        const QUrl url(Text::trimmingWhitespaceAndNewlines(item.text.value_or(QString())));
        if (url.isValid()) workspace.open(url);
        return;
    }
    case ClipboardItem::Kind::image: {
        const std::optional<QUrl> url = m_store->imageURL(item);
        if (url && QFileInfo::exists(url->toLocalFile())) workspace.open(*url);
        return;
    }
    case ClipboardItem::Kind::files: {
        if (item.isPendingRemoteFiles() || !item.fileURLs || item.fileURLs->isEmpty()) return;
        QList<QUrl> existing;
        for (const QUrl& url : *item.fileURLs)
            if (url.isLocalFile() && QFileInfo::exists(url.toLocalFile())) existing.append(url);
        if (existing.isEmpty()) {
            model().showFeedback(L("部分文件已移动、删除或暂不可用"), true);
            return;
        }
        workspace.activateFileViewerSelecting(existing);
        return;
    }
    }
}

Rect ClipboardController::imageEditorFrame(Size pixels, double scale, const Rect& area)
{
    const double imageWidth = std::max(pixels.width / scale, 1.0);
    const double imageHeight = std::max(pixels.height / scale, 1.0);
    const double width = std::min(std::max(std::min(0.82 * area.width(), imageWidth + 40), 540.0), area.width() - 80);
    const double height = std::min(std::max(std::min(0.82 * area.height(), imageHeight + 140), 360.0), area.height() - 80);
    return Rect(area.midX() - width / 2, area.midY() - height / 2, width, height).integral();
}
