// Pasting several history records in one go: as one joined text, or all their files together.

#include "Clipboard/Controller/ClipboardController.h"

#include "Clipboard/Panel/ClipboardPanelModel.h"
#include "ClipboardStore/ClipboardItem.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/Localization.h"

namespace {

QString separatorText(ClipboardBatchSeparator separator)
{
    switch (separator.value()) {
    case ClipboardBatchSeparator::newline: return QStringLiteral("\n");
    case ClipboardBatchSeparator::space: return QStringLiteral(" ");
    case ClipboardBatchSeparator::comma: return QStringLiteral(", ");
    case ClipboardBatchSeparator::tab: return QStringLiteral("\t");
    case ClipboardBatchSeparator::none: return QString();
    }
    return QString();
}

}  // namespace

void ClipboardController::pasteBatch(const std::vector<ClipboardItem>& items)
{
    if (items.empty()) return;
    ClipboardItem merged = items.front();
    const QString separator = separatorText(m_configStore.config().clipboard.batchSeparator);

    QStringList parts;
    for (const ClipboardItem& item : items) {
        if (item.kind == ClipboardItem::Kind::files && item.fileURLs && !item.fileURLs->isEmpty()) {
            QStringList paths;
            for (const QUrl& url : *item.fileURLs) paths.append(url.path());
            parts.append(paths.join(separator));
        } else if (item.kind == ClipboardItem::Kind::text && item.text) {
            parts.append(*item.text);
        }
    }
    if (parts.isEmpty()) return;

    qsizetype remaining = batchByteLimit - (parts.size() - 1) * separator.toUtf8().size();
    for (const QString& part : parts) {
        remaining -= part.toUtf8().size();
        if (remaining < 0) {
            model().showFeedback(L("合并内容太长，请减少选择的条目"), true);
            return;
        }
    }

    merged.kind = ClipboardItem::Kind::text;
    merged.text = parts.join(separator);
    merged.extraFiles.clear();
    std::vector<QUuid> ids;
    for (const ClipboardItem& item : items) ids.push_back(item.id);
    paste(merged, ids);
}

void ClipboardController::pasteFilesBatch(const std::vector<ClipboardItem>& items)
{
    QList<QUrl> urls;
    for (const ClipboardItem& item : items)
        if (item.fileURLs) urls.append(*item.fileURLs);
    if (urls.isEmpty()) return;
    cancelFileAction();
    std::vector<QUuid> ids;
    for (const ClipboardItem& item : items) ids.push_back(item.id);
    std::weak_ptr<ClipboardController*> weak = m_self;
    checkAndWriteFiles(urls, std::nullopt, [weak, ids] {
        if (auto self = weak.lock()) (*self)->pasteWrittenItems(ids);
    });
}
