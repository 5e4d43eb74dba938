// The panel model's editors (text, note, group), opening groups, the two-step clear, deletion and
// undo: the operations that change the history rather than paste from it.

#include "Clipboard/Panel/ClipboardPanelModel.h"

#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/CurrentScheduler.h"
#include "Shared/Localization.h"
#include "Shared/PinyinIndex.h"

#include <algorithm>

// MARK: Text editor

void ClipboardPanelModel::beginEditText(const ClipboardItem& item)
{
    if (item.kind != ClipboardItem::Kind::text || item.masked.value_or(false) || !item.text) return;
    cancelNote();
    cancelGroupEditor();
    select(item);
    setTextDraft(*item.text);
    setEditingTextItemID(item.id);
    setPreviewOpen(true);
}

void ClipboardPanelModel::saveEditedText(std::optional<bool> allowDuplicate)
{
    if (!m_editingTextItemID) return;
    switch (store.updateText(m_textDraft, *m_editingTextItemID, allowDuplicate.value_or(keepDuplicates))) {
    case ClipboardStore::TextEditResult::updated:
        setEditingTextItemID(std::nullopt);
        setTextDraft(QString());
        setFocusToken(m_focusToken + 1);
        showFeedback(L("已保存修改"), true);
        break;
    case ClipboardStore::TextEditResult::unchanged: cancelEditText(); break;
    case ClipboardStore::TextEditResult::empty: showFeedback(L("内容不能为空"), true); break;
    case ClipboardStore::TextEditResult::duplicate: showFeedback(L("历史里已有完全相同的文字"), true); break;
    case ClipboardStore::TextEditResult::unavailable: showFeedback(L("无法修改此条目"), true); break;
    }
}

// MARK: Note editor

void ClipboardPanelModel::beginNote(const ClipboardItem& item)
{
    if (m_noteItem) return;
    cancelEditText();
    cancelGroupEditor();
    setPreviewOpen(false);
    select(item);
    setHoveredID(std::nullopt);
    setNoteDraft(item.note.value_or(QString()));
    setNoteColorDraft(item.noteColor);
    setNoteItem(item);
    setFocusToken(m_focusToken + 1);
}

void ClipboardPanelModel::saveNote()
{
    if (!m_noteItem) return;
    const ClipboardItem& noted = *m_noteItem;
    for (const ClipboardItem& item : store.items()) {
        if (item.id == noted.id || (item.tiffFingerprint && *item.tiffFingerprint == noted.fingerprint)) {
            store.setNote(m_noteDraft, m_noteColorDraft, item.id);
            break;
        }
    }
    cancelNote();
}

// MARK: Group editor

void ClipboardPanelModel::beginCreateGroup(const std::vector<QUuid>& assignItemIDs)
{
    cancelNote();
    cancelEditText();
    setGroupDraft(QString());
    setGroupEditorMode(GroupEditorMode::create(assignItemIDs));
    setFocusToken(m_focusToken + 1);
}

void ClipboardPanelModel::beginRenameGroup(const ClipboardGroup& group)
{
    cancelNote();
    cancelEditText();
    setGroupDraft(group.name);
    setGroupEditorMode(GroupEditorMode::rename(group.id));
    setFocusToken(m_focusToken + 1);
}

void ClipboardPanelModel::beginFindGroup()
{
    if (m_groups.empty()) {
        beginCreateGroup({});
        return;
    }
    cancelNote();
    cancelEditText();
    setGroupDraft(QString());
    setGroupEditorMode(GroupEditorMode::find());
    setFocusToken(m_focusToken + 1);
}

bool ClipboardPanelModel::groupNameMatches(const QString& name, const QString& typed)
{
    const PinyinIndex::Query query(typed);
    if (query.compact.isEmpty()) return true;
    if (name.contains(query.lower, Qt::CaseInsensitive)) return true;
    if (query.compact != query.lower && name.contains(query.compact, Qt::CaseInsensitive)) return true;
    if (query.asciiBytes) {
        const std::vector<uint8_t> encoded = PinyinIndex::encodeSyllables(name);
        if (!encoded.empty() && PinyinIndex::syllableMatch(*query.asciiBytes, encoded)) return true;
    }
    return false;
}

void ClipboardPanelModel::commitGroupEditor()
{
    if (!m_groupEditorMode) return;
    const QString name = m_groupDraft.trimmed();
    const GroupEditorMode mode = *m_groupEditorMode;
    if (const auto* create = std::get_if<GroupEditorMode::Create>(&mode.value)) {
        if (!name.isEmpty()) {
            if (const std::optional<ClipboardGroup> group = store.addGroup(name)) {
                if (!create->assignItemIDs.empty()) {
                    store.setGroup(group->id, create->assignItemIDs);
                    showFeedback(L("已移到分组“%@”", group->name), true);
                } else {
                    selectGroup(group->id);
                    showFeedback(L("已创建分组“%@”", group->name), true);
                }
            }
        }
    } else if (const auto* rename = std::get_if<GroupEditorMode::Rename>(&mode.value)) {
        if (!name.isEmpty()) store.renameGroup(rename->groupID, name);
    } else if (name.isEmpty()) {
        selectGroup(std::nullopt);
    } else {
        const auto found = std::find_if(m_groups.begin(), m_groups.end(),
                                        [&](const ClipboardGroup& group) { return groupNameMatches(group.name, name); });
        if (found != m_groups.end())
            selectGroup(found->id);
        else
            showFeedback(L("没有找到分组“%@”", name), true);
    }
    cancelGroupEditor();
}

void ClipboardPanelModel::selectGroup(const std::optional<QUuid>& id)
{
    const bool changed = id != m_activeGroupID;
    setActiveGroupID(id);
    if (!changed) return;
    suppressRefresh = true;
    setFilter(ClipboardFilter::all);
    suppressRefresh = false;
    cancelClear();
    setSelection(0);
    setHoveredID(std::nullopt);
    batchAnchorIndex.reset();
    refresh(false);
}

// MARK: Clearing, deleting and undoing

bool ClipboardPanelModel::canClear() const
{
    if (m_activeGroupID || m_filter != ClipboardFilter::all || m_sourceApp || !m_query.isEmpty()) return false;
    const auto& items = store.items();
    return std::any_of(items.begin(), items.end(), [](const ClipboardItem& item) { return !item.pinned && !item.groupID; });
}

void ClipboardPanelModel::clearTapped()
{
    if (!canClear()) return;
    if (m_confirmingClear) {
        cancelClear();
        store.clearUnpinned();
        setSelection(0);
        showFeedback(L("已清除历史，按 ⌘Z 可撤销"), true);
        return;
    }
    setConfirmingClear(true);
    const CancellationFlag flag;
    m_clearTimeout = flag;
    std::weak_ptr<ClipboardPanelModel*> weak = m_self;
    MainQueue::after(
        seconds(clearDisarmSeconds),
        [weak, flag] {
            auto self = weak.lock();
            if (!self || flag.isCancelled()) return;
            (*self)->setConfirmingClear(false);
        },
        currentScheduler());
}

void ClipboardPanelModel::deleteSelectedOrBatch()
{
    if (!m_batchIDs.empty()) {
        // Counted as stored when deleted: ids whose records went meanwhile are not reported.
        const auto& items = store.items();
        const long existing = long(std::count_if(m_batchIDs.begin(), m_batchIDs.end(), [&](const QUuid& id) {
            return std::any_of(items.begin(), items.end(), [&](const ClipboardItem& item) { return item.id == id; });
        }));
        const std::vector<QUuid> ids = m_batchIDs;
        batchAnchorIndex.reset();
        setBatchIDs({});
        if (existing == 0) return;
        store.deleteItems(ids);
        showFeedback(L("已删除 %ld 条，按 ⌘Z 可撤销", existing), true);
        return;
    }
    if (const std::optional<ClipboardItem> selected = selectedItem()) {
        store.deleteItems({selected->id});
        showFeedback(L("已删除，按 ⌘Z 可撤销"), true);
    }
}

void ClipboardPanelModel::undoDelete()
{
    if (store.undo() == 0) return;
    refresh(true);
    showFeedback(L("已撤销删除"), true);
}
