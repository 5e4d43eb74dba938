#include "Clipboard/Panel/ClipboardPanelModel.h"

#include "Base/SerialQueue.h"
#include "Clipboard/Panel/ClipboardSourceAppOrder.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/CurrentScheduler.h"
#include "Shared/Localization.h"

#include <QDir>

#include <algorithm>

namespace {

const QString groupKeyPrefix = QStringLiteral("group:");

// Hands `work` to the main queue with the model held weakly: it runs later, after the change that
// caused it, in the order it was posted, and not at all once the model is gone.
void deliverToModel(const std::weak_ptr<ClipboardPanelModel*>& weak, std::function<void(ClipboardPanelModel&)> work)
{
    MainQueue::async([weak, work = std::move(work)] {
        if (auto self = weak.lock()) work(**self);
    });
}

}  // namespace

ClipboardPanelModel::ClipboardPanelModel(ClipboardStore& store_, std::shared_ptr<Pasteboard> pasteboard_,
                                         ClipboardSyncService* sync)
    : store(store_), pasteboard(std::move(pasteboard_)), m_self(std::make_shared<ClipboardPanelModel*>(this))
{
    m_groups = store.groups();
    m_canUndo = store.canUndo();
    subscribeToStore();
    if (sync) {
        m_syncRunning = sync->isRunning.value();
        m_syncPaused = sync->isPaused.value();
        m_onlinePeers = sync->connectedPeers.value();
        subscribeToSync(*sync);
    }
}

ClipboardPanelModel::~ClipboardPanelModel()
{
    m_self.reset();
    for (Subscription& s : m_subscriptions) s.cancel();
    for (Subscription& s : m_syncSubscriptions) s.cancel();
    if (m_textCopy) m_textCopy->cancel();
    if (m_feedbackTimeout) m_feedbackTimeout->cancel();
    if (m_clearTimeout) m_clearTimeout->cancel();
}

void ClipboardPanelModel::subscribeToStore()
{
    std::weak_ptr<ClipboardPanelModel*> weak = m_self;
    // Published tells before it stores: each delivery is posted, so it reads the store after the
    // change. The current value also arrives once, the same way.
    m_subscriptions.push_back(store.subscribeItems([weak](const std::vector<ClipboardItem>&) {
        deliverToModel(weak, [](ClipboardPanelModel& model) {
            if (model.isActive)
                model.refresh(true);
            else
                model.needsRefresh = true;
        });
    }));
    m_subscriptions.push_back(store.subscribeGroups([weak](const std::vector<ClipboardGroup>& groups) {
        deliverToModel(weak, [groups](ClipboardPanelModel& model) {
            model.setGroups(groups);
            if (model.m_activeGroupID) {
                const QUuid open = *model.m_activeGroupID;
                const bool exists = std::any_of(groups.begin(), groups.end(),
                                                [&](const ClipboardGroup& g) { return g.id == open; });
                if (!exists) model.setActiveGroupID(std::nullopt);
            }
        });
    }));
    m_subscriptions.push_back(store.subscribeCanUndo(
        [weak](bool canUndo) { deliverToModel(weak, [canUndo](ClipboardPanelModel& model) { model.setCanUndo(canUndo); }); }));
    m_subscriptions.push_back(store.subscribeLoading([weak](bool loading) {
        deliverToModel(weak, [loading](ClipboardPanelModel& model) { model.setHistoryLoading(loading); });
    }));
    // A search made while the pinyin syllables were being built matched some items by text alone.
    m_subscriptions.push_back(store.subscribeIndexing([weak](bool indexing) {
        if (indexing) return;
        deliverToModel(weak, [](ClipboardPanelModel& model) {
            if (model.isActive)
                model.refresh(true);
            else
                model.needsRefresh = true;
        });
    }));
}

void ClipboardPanelModel::subscribeToSync(ClipboardSyncService& sync)
{
    std::weak_ptr<ClipboardPanelModel*> weak = m_self;
    m_syncSubscriptions.push_back(sync.isRunning.subscribe([weak](bool running) {
        deliverToModel(weak, [running](ClipboardPanelModel& model) { model.setSyncRunning(running); });
    }));
    m_syncSubscriptions.push_back(sync.isPaused.subscribe(
        [weak](bool paused) { deliverToModel(weak, [paused](ClipboardPanelModel& model) { model.setSyncPaused(paused); }); }));
    m_syncSubscriptions.push_back(sync.connectedPeers.subscribe([weak](const std::vector<ConnectedSyncPeer>& peers) {
        deliverToModel(weak, [peers](ClipboardPanelModel& model) { model.setOnlinePeers(peers); });
    }));
}

void ClipboardPanelModel::scheduleChanged()
{
    if (m_changedPosted) return;
    m_changedPosted = true;
    std::weak_ptr<ClipboardPanelModel*> weak = m_self;
    MainQueue::async([weak] {
        auto self = weak.lock();
        if (!self) return;
        (*self)->m_changedPosted = false;
        (*self)->m_changed.notify();
    });
}

// MARK: List inputs

void ClipboardPanelModel::resetList()
{
    cancelClear();
    setSelection(0);
    setHoveredID(std::nullopt);
    batchAnchorIndex.reset();
    refresh(false);
}

void ClipboardPanelModel::setQuery(const QString& query) { assignListInput(Field::query, m_query, query); }

void ClipboardPanelModel::setFilter(ClipboardFilter filter)
{
    const bool changed = filter != m_filter;
    assign(Field::filter, m_filter, filter);
    if (!changed || suppressRefresh) return;
    if (m_activeGroupID) {
        suppressRefresh = true;
        setActiveGroupID(std::nullopt);
        suppressRefresh = false;
    }
    resetList();
}

void ClipboardPanelModel::setActiveGroupID(const std::optional<QUuid>& id)
{
    assignListInput(Field::activeGroupID, m_activeGroupID, id);
}

void ClipboardPanelModel::setSourceApp(const std::optional<QString>& bundleID)
{
    assignListInput(Field::sourceApp, m_sourceApp, bundleID);
}

// MARK: Selection

void ClipboardPanelModel::setSelection(int index)
{
    const bool changed = index != m_selection;
    assign(Field::selection, m_selection, index);
    if (!changed) return;
    setPreviewSelection(std::nullopt);
    if (isEditingText()) cancelEditText();
    onSelectionChanged(selectedItem());
}

std::optional<ClipboardItem> ClipboardPanelModel::selectedItem() const
{
    if (m_selection < 0 || std::size_t(m_selection) >= m_results.size()) return std::nullopt;
    return m_results[std::size_t(m_selection)];
}

void ClipboardPanelModel::setPreviewSelection(const std::optional<QString>& text)
{
    m_previewSelection = text;
    const bool has = text.has_value();
    if (has != m_hasPreviewSelection) setHasPreviewSelection(has);
}

// MARK: Refresh

std::vector<QString> ClipboardPanelModel::orderedSourceApps() const
{
    if (m_sourceAppsGeneration != store.generation()) {
        std::vector<QString> ids;
        std::set<QString> seen;
        for (const ClipboardItem& item : store.items())
            if (item.sourceApp && seen.insert(*item.sourceApp).second) ids.push_back(*item.sourceApp);
        m_historySourceApps = std::move(ids);
        m_sourceAppsGeneration = store.generation();
    }
    // Sorted every time: the applications' names may have changed.
    return ClipboardSourceAppOrder::sorted(m_historySourceApps);
}

void ClipboardPanelModel::refresh(bool keepingSelection)
{
    const std::optional<ClipboardItem> previous = selectedItem();
    setResults(store.search(m_query, m_filter, m_activeGroupID, m_sourceApp));

    std::vector<QString> apps = orderedSourceApps();
    if (apps != m_sourceApps) setSourceApps(std::move(apps));

    if (!m_batchIDs.empty()) {
        std::set<QUuid> existing;
        for (const ClipboardItem& item : store.items()) existing.insert(item.id);
        std::vector<QUuid> kept;
        for (const QUuid& id : m_batchIDs)
            if (existing.count(id)) kept.push_back(id);
        if (kept != m_batchIDs) setBatchIDs(std::move(kept));
    }

    if (keepingSelection && previous) {
        for (std::size_t i = 0; i < m_results.size(); ++i) {
            const ClipboardItem& row = m_results[i];
            if (row.id == previous->id || (row.tiffFingerprint && *row.tiffFingerprint == previous->fingerprint)) {
                setSelection(int(i));
                break;
            }
        }
    }
    if (m_selection >= int(m_results.size())) setSelection(m_results.empty() ? 0 : int(m_results.size()) - 1);

    const std::optional<ClipboardItem> now = selectedItem();
    const bool differs = (now.has_value() != previous.has_value()) || (now && previous && now->id != previous->id);
    if (differs) {
        setPreviewSelection(std::nullopt);
        if (isEditingText()) cancelEditText();
        onSelectionChanged(now);
    }

    if (const std::optional<QUuid>& hovered = rowState.hoveredID.value()) {
        const bool shown = std::any_of(m_results.begin(), m_results.end(),
                                       [&](const ClipboardItem& item) { return item.id == *hovered; });
        if (!shown) setHoveredID(std::nullopt);
    }
    if (m_results.empty()) setPreviewOpen(false);
}

// MARK: Tabs

QString ClipboardPanelModel::currentTabKey() const
{
    if (m_activeGroupID) return groupKeyPrefix + m_activeGroupID->toString(QUuid::WithoutBraces).toUpper();
    return m_filter.rawValue();
}

void ClipboardPanelModel::applyOpenTabKey(const std::optional<QString>& key)
{
    QString k = key.value_or(QStringLiteral("all"));
    if (k == QLatin1String("last")) k = lastViewedTabKey;
    if (k.startsWith(groupKeyPrefix)) {
        const QUuid id = QUuid::fromString(QStringView(k).mid(groupKeyPrefix.size()));
        const std::vector<ClipboardGroup>& current = store.groups();
        if (!id.isNull() && std::any_of(current.begin(), current.end(), [&](const ClipboardGroup& g) { return g.id == id; })) {
            setActiveGroupID(id);
            setFilter(ClipboardFilter::all);
            return;
        }
    }
    setActiveGroupID(std::nullopt);
    setFilter(ClipboardFilter::fromRawValue(k).value_or(ClipboardFilter::all));
}

void ClipboardPanelModel::setCurrentTabAsDefault(const QString& key)
{
    const QString next = key == m_defaultOpenFilter ? QStringLiteral("all") : key;
    setDefaultOpenFilter(next);
    onDefaultOpenFilterChanged(next);
    showFeedback(next == QLatin1String("all") ? L("已恢复默认打开“全部”") : L("已设为打开时默认显示"), true);
}

// MARK: Opening

void ClipboardPanelModel::prepareForShow(bool opensAbove, bool restorePreview, bool wasPreviewOpen, bool openPinned,
                                         const std::optional<QString>& initialTabKey)
{
    cancelTextCopy();
    setEditingTextItemID(std::nullopt);
    setTextDraft(QString());
    setNoteItem(std::nullopt);
    setNoteDraft(QString());
    setNoteColorDraft(std::nullopt);
    setGroupEditorMode(std::nullopt);
    setGroupDraft(QString());

    batchAnchorIndex.reset();
    if (!m_batchIDs.empty()) setBatchIDs({});

    setOpensAbove(opensAbove);
    setIsWindowPinned(openPinned);

    suppressRefresh = true;
    setSourceApp(std::nullopt);
    setQuery(QString());
    applyOpenTabKey(initialTabKey);
    suppressRefresh = false;
    needsRefresh = false;

    setSelection(0);
    setHoveredID(std::nullopt);
    cancelClear();
    refresh(false);

    const std::optional<ClipboardItem> selected = selectedItem();
    setPreviewOpen(restorePreview && wasPreviewOpen && selected.has_value());

    // Start decoding the first row's picture before the list asks for it.
    std::optional<QUrl> thumbnail;
    if (selected && selected->imageFile) {
        QString file = *selected->imageFile;
        if (file.endsWith(QLatin1String(".tiff"))) {
            for (const ClipboardItem& item : store.items()) {
                if (item.id == selected->id || (item.tiffFingerprint && *item.tiffFingerprint == selected->fingerprint)) {
                    if (item.imageFile) file = *item.imageFile;
                    break;
                }
            }
        }
        if (!store.directory().isEmpty())
            thumbnail = QUrl::fromLocalFile(QDir(store.directory()).filePath(QStringLiteral("blobs/") + file));
    }
    thumbnails.prepareForOpening(thumbnail);

    setShowToken(m_showToken + 1);
    setFocusToken(m_focusToken + 1);
}

// MARK: Feedback

void ClipboardPanelModel::showFeedback(const QString& text, bool autoDismiss)
{
    cancelTextCopy();
    setCopyFeedback(text);
    if (!autoDismiss) return;
    CancellationFlag flag;
    m_feedbackTimeout = flag;
    std::weak_ptr<ClipboardPanelModel*> weak = m_self;
    MainQueue::after(
        feedbackDelay,
        [weak, flag, text] {
            auto self = weak.lock();
            if (!self || flag.isCancelled()) return;
            ClipboardPanelModel& model = **self;
            if (model.m_copyFeedback == text) model.setCopyFeedback(std::nullopt);
        },
        currentScheduler());
}

void ClipboardPanelModel::clearFeedback()
{
    if (m_feedbackTimeout) m_feedbackTimeout->cancel();
    m_feedbackTimeout.reset();
    setCopyFeedback(std::nullopt);
}

void ClipboardPanelModel::cancelTextCopy()
{
    if (m_textCopy) m_textCopy->cancel();
    m_textCopy.reset();
    if (m_feedbackTimeout) m_feedbackTimeout->cancel();
    m_feedbackTimeout.reset();
    setCopyFeedback(std::nullopt);
}

// MARK: Preview, hover, Esc, pin, rows

void ClipboardPanelModel::setPreviewOpen(bool open)
{
    if (open == m_isPreviewOpen) return;
    if (open && !selectedItem()) return;
    setPreviewSelection(std::nullopt);
    setHoveredID(std::nullopt);
    if (!open && isEditingText()) {
        setEditingTextItemID(std::nullopt);
        setTextDraft(QString());
    }
    setIsPreviewOpen(open);
    onPreviewChange(open);
}

void ClipboardPanelModel::setHoveredID(const std::optional<QUuid>& id)
{
    if (id == rowState.hoveredID.value()) return;
    rowState.hoveredID = id;
    onHoverChange(id);
}

void ClipboardPanelModel::cancel()
{
    if (isEditingText()) {
        cancelEditText();
    } else if (m_noteItem) {
        cancelNote();
    } else if (m_groupEditorMode) {
        cancelGroupEditor();
    } else if (m_isPreviewOpen) {
        setPreviewOpen(false);
        setFocusToken(m_focusToken + 1);
    } else if (!m_batchIDs.empty()) {
        batchAnchorIndex.reset();
        setBatchIDs({});
    } else {
        onClose();
    }
}

void ClipboardPanelModel::toggleWindowPin()
{
    const bool pinned = !m_isWindowPinned;
    setIsWindowPinned(pinned);
    onWindowPinChanged(pinned);
    showFeedback(pinned ? L("已钉住窗口，粘贴后不会收起") : L("已取消钉住窗口"), true);
}

void ClipboardPanelModel::updateVisibleRows(const std::set<QUuid>& ids)
{
    if (ids != rowState.visibleIDs.value()) rowState.visibleIDs = ids;
}

// MARK: Closing editors

void ClipboardPanelModel::cancelEditText()
{
    if (!isEditingText()) return;
    setEditingTextItemID(std::nullopt);
    setTextDraft(QString());
    setFocusToken(m_focusToken + 1);
}

void ClipboardPanelModel::cancelNote()
{
    if (!m_noteItem) return;
    setNoteItem(std::nullopt);
    setNoteDraft(QString());
    setNoteColorDraft(std::nullopt);
    setFocusToken(m_focusToken + 1);
}

void ClipboardPanelModel::cancelGroupEditor()
{
    if (!m_groupEditorMode) return;
    setGroupEditorMode(std::nullopt);
    setGroupDraft(QString());
    setFocusToken(m_focusToken + 1);
}

void ClipboardPanelModel::cancelClear()
{
    if (m_clearTimeout) m_clearTimeout->cancel();
    m_clearTimeout.reset();
    if (m_confirmingClear) setConfirmingClear(false);
}
