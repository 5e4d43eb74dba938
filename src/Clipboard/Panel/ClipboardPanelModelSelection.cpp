// The panel model's selection, batch and paste operations: which record the user is on, which
// records a combined action applies to, and what goes to the owner when the user pastes.

#include "Clipboard/Panel/ClipboardPanelModel.h"

#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/Pasteboard.h"
#include "Shared/Localization.h"

#include <QHash>

#include <algorithm>

namespace {

// The record with its stored rich flavours dropped: the owner then writes its text alone.
ClipboardItem plainCopy(ClipboardItem item)
{
    item.extraFiles.clear();
    return item;
}

bool isText(const ClipboardItem& item) { return item.kind == ClipboardItem::Kind::text; }

std::optional<int> indexOfID(const ClipboardResults& results, const QUuid& id)
{
    for (std::size_t i = 0; i < results.size(); ++i)
        if (results[i].id == id) return int(i);
    return std::nullopt;
}

// The batch ids looked up in the whole store, in batch order; ids without a record are skipped.
std::vector<ClipboardItem> batchRecords(const ClipboardStore& store, const std::vector<QUuid>& ids)
{
    QHash<QUuid, const ClipboardItem*> byID;
    for (const ClipboardItem& item : store.items()) byID.insert(item.id, &item);
    std::vector<ClipboardItem> records;
    for (const QUuid& id : ids)
        if (const ClipboardItem* item = byID.value(id)) records.push_back(*item);
    return records;
}

}  // namespace

void ClipboardPanelModel::move(int delta)
{
    if (m_results.empty()) return;
    setHoveredID(std::nullopt);
    batchAnchorIndex.reset();
    if (m_opensAbove) delta = -delta;
    setSelection(std::clamp(m_selection + delta, 0, int(m_results.size()) - 1));
}

void ClipboardPanelModel::select(const ClipboardItem& item)
{
    const std::optional<int> index = indexOfID(m_results, item.id);
    if (!index) return;
    setSelection(*index);
    batchAnchorIndex = *index;
}

void ClipboardPanelModel::selectPreviewText(const std::optional<QString>& text, const QUuid& id)
{
    if (!m_isPreviewOpen) return;
    const std::optional<ClipboardItem> selected = selectedItem();
    if (!selected || selected->id != id) return;
    if (text == m_previewSelection) return;
    setPreviewSelection(text);
}

bool ClipboardPanelModel::isBatchable(const ClipboardItem& item)
{
    return item.kind == ClipboardItem::Kind::text || (item.kind == ClipboardItem::Kind::files && !item.isPendingRemoteFiles());
}

void ClipboardPanelModel::toggleBatch(const ClipboardItem& item)
{
    if (!isBatchable(item)) return;
    std::vector<QUuid> ids = m_batchIDs;
    if (const auto found = std::find(ids.begin(), ids.end(), item.id); found != ids.end())
        ids.erase(found);
    else
        ids.push_back(item.id);
    setBatchIDs(std::move(ids));
    if (const std::optional<int> index = indexOfID(m_results, item.id)) batchAnchorIndex = *index;
}

namespace {

// The ids of the batchable records from index `a` to `b` (either order, both included).
std::vector<QUuid> batchRange(const ClipboardResults& results, int a, int b)
{
    std::vector<QUuid> ids;
    for (int i = std::min(a, b); i <= std::max(a, b); ++i)
        if (ClipboardPanelModel::isBatchable(results[std::size_t(i)])) ids.push_back(results[std::size_t(i)].id);
    return ids;
}

}  // namespace

void ClipboardPanelModel::selectBatchRange(const ClipboardItem& item)
{
    const std::optional<int> index = indexOfID(m_results, item.id);
    if (m_results.empty() || !index) return;
    // The anchor is an index: a shorter list since it was set can leave it past the end.
    const int anchor = std::clamp(batchAnchorIndex.value_or(m_selection), 0, int(m_results.size()) - 1);
    batchAnchorIndex = anchor;
    setSelection(*index);
    setBatchIDs(batchRange(m_results, *index, anchor));
}

void ClipboardPanelModel::extendSelection(int delta)
{
    if (m_results.empty()) return;
    const int last = int(m_results.size()) - 1;
    const int anchor = std::clamp(batchAnchorIndex.value_or(m_selection), 0, last);
    batchAnchorIndex = anchor;
    if (m_opensAbove) delta = -delta;
    const int selection = std::clamp(m_selection + delta, 0, last);
    setSelection(selection);
    setBatchIDs(batchRange(m_results, selection, anchor));
}

void ClipboardPanelModel::selectAllVisible()
{
    std::vector<QUuid> ids;
    for (const ClipboardItem& item : m_results) {
        if (!isBatchable(item)) continue;
        if (!m_activeGroupID && (item.pinned || item.groupID)) continue;
        ids.push_back(item.id);
    }
    setBatchIDs(std::move(ids));
}

std::vector<ClipboardItem> ClipboardPanelModel::activeItemsForAction() const
{
    if (!m_batchIDs.empty()) {
        std::vector<ClipboardItem> records = batchRecords(store, m_batchIDs);
        if (!records.empty()) return records;
    }
    if (std::optional<ClipboardItem> selected = selectedItem()) return {*selected};
    return {};
}

// MARK: Pasting

void ClipboardPanelModel::pasteEffective(const ClipboardItem& item)
{
    if (!m_pastePlainByDefault || !isText(item)) {
        onPaste(item);
        return;
    }
    if (item.text) onPaste(plainCopy(item));
}

void ClipboardPanelModel::pasteAlternate(const ClipboardItem& item)
{
    if (!isText(item) || m_pastePlainByDefault) {
        onPaste(item);
        return;
    }
    if (item.text) onPaste(plainCopy(item));
}

void ClipboardPanelModel::pasteSelected()
{
    if (m_batchIDs.empty()) {
        if (const std::optional<ClipboardItem> selected = selectedItem()) pasteEffective(*selected);
        return;
    }
    const std::vector<ClipboardItem> records = batchRecords(store, m_batchIDs);
    if (records.size() < m_batchIDs.size()) {
        refresh(true);
        return;
    }
    if (records.size() == 1) {
        const ClipboardItem& only = records.front();
        if (!isText(only))
            onPaste(only);
        else if (only.text)
            onPaste(plainCopy(only));
        return;
    }
    const bool allFiles = std::all_of(records.begin(), records.end(), [](const ClipboardItem& item) {
        return item.kind == ClipboardItem::Kind::files && !item.isPendingRemoteFiles();
    });
    if (allFiles)
        onPasteFilesBatch(records);
    else
        onPasteBatch(records);
}

void ClipboardPanelModel::pasteVisibleRow(int number)
{
    if (number < 1 || number > 9) return;
    const std::set<QUuid>& visible = rowState.visibleIDs.value();
    int numbered = 0;
    for (const ClipboardItem& item : m_results) {
        if (!visible.count(item.id)) continue;
        if (++numbered == number) {
            pasteEffective(item);
            return;
        }
    }
}

void ClipboardPanelModel::pastePreview(const ClipboardItem& item)
{
    const std::optional<ClipboardItem> selected = selectedItem();
    if (m_previewSelection && selected && selected->id == item.id) {
        pasteTextSnippet(*m_previewSelection, item);
        return;
    }
    pasteEffective(item);
}

void ClipboardPanelModel::pasteTextSnippet(const QString& text, const std::optional<ClipboardItem>& from)
{
    if (text.isEmpty()) return;
    ClipboardItem record;
    if (from) {
        record = *from;
    } else {
        record.id = QUuid::createUuid();
        record.created = currentScheduler().wallNow();
        record.lastUsed = record.created;
    }
    record.kind = ClipboardItem::Kind::text;
    record.text = text;
    record.extraFiles.clear();
    onPaste(record);
}

// MARK: Reordering and pinning

bool ClipboardPanelModel::canReorderCurrentList() const
{
    return m_query.isEmpty() && !m_sourceApp && (m_activeGroupID || m_filter == ClipboardFilter::pinned);
}

void ClipboardPanelModel::moveItemInCurrentList(const ClipboardItem& item, int delta)
{
    if (!canReorderCurrentList()) return;
    if (store.moveItem(item.id, delta, m_activeGroupID)) refresh(true);
}

void ClipboardPanelModel::togglePinSelected()
{
    if (const std::optional<ClipboardItem> selected = selectedItem()) store.togglePin(selected->id);
}

// MARK: Text in images

void ClipboardPanelModel::copyImageText(const ClipboardItem& item, std::shared_ptr<Pasteboard> target)
{
    if (!target) target = pasteboard;
    cancelTextCopy();
    const std::int64_t changeCount = target->changeCount();
    setCopyFeedback(L("正在识别文字…"));
    const CancellationFlag task;
    m_textCopy = task;
    std::weak_ptr<ClipboardPanelModel*> weak = m_self;
    const bool own = target == pasteboard;
    const QUuid id = item.id;
    const QString fingerprint = item.fingerprint;
    store.recognizedText(item.id, item.fingerprint,
                         [weak, task, target, changeCount, own, id, fingerprint](std::optional<QString> text) {
                             auto self = weak.lock();
                             if (!self || task.isCancelled()) return;
                             ClipboardPanelModel& model = **self;
                             const auto& items = model.store.items();
                             const bool stored = std::any_of(items.begin(), items.end(), [&](const ClipboardItem& i) {
                                 return i.id == id || (i.tiffFingerprint && *i.tiffFingerprint == fingerprint);
                             });
                             if (!stored || !text || text->isEmpty()) {
                                 model.showFeedback(L("图片里没有可复制的文字"), true);
                                 return;
                             }
                             if (target->changeCount() != changeCount) {
                                 model.showFeedback(L("剪贴板已更改，请重新取字"), true);
                                 return;
                             }
                             PasteboardItem out;
                             if (!out.setString(*text) || !target->write({out})) {
                                 model.showFeedback(L("未能写入剪贴板"), true);
                                 return;
                             }
                             if (own) model.onCopiedToPasteboard();
                             model.showFeedback(L("已复制识别的文字"), true);
                         });
}
