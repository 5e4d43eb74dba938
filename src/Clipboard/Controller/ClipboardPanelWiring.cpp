#include "Clipboard/Controller/ClipboardPanelWiring.h"

#include "Base/Scheduler.h"
#include "Clipboard/Controller/ClipboardFileExport.h"
#include "Clipboard/Panel/ClipboardHistoryList.h"
#include "Clipboard/Panel/ClipboardPanelModel.h"
#include "Platform/CurrentScheduler.h"

#include <QMenu>
#include <QPointer>

#include <algorithm>

ClipboardPanelView::Hooks clipboardPanelHooks(ClipboardPanelModel& model)
{
    ClipboardPanelModel* m = &model;
    ClipboardPanelView::Hooks hooks;
    hooks.canClear = [m] { return m->canClear(); };
    hooks.clearTapped = [m] { m->clearTapped(); };
    hooks.move = [m](int delta) { m->move(delta); };
    hooks.pasteSelected = [m] { m->pasteSelected(); };
    hooks.selectGroup = [m](const std::optional<QUuid>& id) { m->selectGroup(id); };
    hooks.beginRenameGroup = [m](const ClipboardGroup& group) { m->beginRenameGroup(group); };
    hooks.beginCreateGroup = [m](const std::vector<QUuid>& ids) { m->beginCreateGroup(ids); };
    hooks.beginFindGroup = [m] { m->beginFindGroup(); };
    hooks.saveNote = [m] { m->saveNote(); };
    hooks.commitGroupEditor = [m] { m->commitGroupEditor(); };
    hooks.pasteEffective = [m](const ClipboardItem& item) { m->pasteEffective(item); };
    hooks.toggleBatch = [m](const ClipboardItem& item) { m->toggleBatch(item); };
    hooks.copyImageText = [m](const ClipboardItem& item) { m->copyImageText(item); };
    hooks.beginEditText = [m](const ClipboardItem& item) { m->beginEditText(item); };
    hooks.beginNote = [m](const ClipboardItem& item) { m->beginNote(item); };
    hooks.deleteSelectedOrBatch = [m] { m->deleteSelectedOrBatch(); };
    hooks.canReorderCurrentList = [m] { return m->canReorderCurrentList(); };
    hooks.activeItemsForAction = [m] { return m->activeItemsForAction(); };
    return hooks;
}

void connectHistoryList(ClipboardHistoryList& list, ClipboardPanelView& view)
{
    ClipboardPanelModel* m = &view.model();
    ClipboardRowActions& actions = list.rowActions();
    actions.select = [m](const ClipboardItem& item) { m->select(item); };
    actions.pasteEffective = [m](const ClipboardItem& item) { m->pasteEffective(item); };
    actions.toggleBatch = [m](const ClipboardItem& item) { m->toggleBatch(item); };
    actions.selectBatchRange = [m](const ClipboardItem& item) { m->selectBatchRange(item); };
    actions.showPreview = [m](const ClipboardItem& item) {
        m->select(item);
        m->setPreviewOpen(true);
    };
    QPointer<ClipboardPanelView> owner(&view);
    actions.openMenu = [m, owner](const ClipboardItem& item, QPoint at) {
        if (!owner) return;
        const auto& batch = m->batchIDs();
        auto* menu = new QMenu(owner);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        owner->fillRowMenu(*menu, item, std::find(batch.begin(), batch.end(), item.id) != batch.end());
        menu->popup(at);
    };
    actions.prepareDragURL = [m](const ClipboardItem& item) {
        return ClipboardFileExport::prepareDragURL(item, m->store, currentScheduler().wallNow());
    };
}
