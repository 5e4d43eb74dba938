#pragma once

#include "Base/ObserverList.h"
#include "Base/Published.h"
#include "ClipboardStore/ClipboardFilter.h"
#include "ClipboardStore/ClipboardGroup.h"
#include "ClipboardStore/ClipboardImageCache.h"
#include "ClipboardStore/ClipboardItem.h"
#include "ClipboardStore/ClipboardNoteColor.h"
#include "ClipboardStore/ClipboardResults.h"
#include "ClipboardSync/ClipboardSyncService.h"
#include "Shared/Config/ClipboardBatchSeparator.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

class ClipboardStore;
class Pasteboard;

// The state behind the clipboard history panel: search text, tab, group and source-application
// filter, the results with their selection and batch, the editors' drafts, the feedback line,
// preview and pin state, and mirrors of the store and of the sharing service. Every action that
// leaves the panel goes to the owner through a callback member. Main thread only.
//
// Observing: each assignment of a published field tells the will-change observers with the field
// (before the value is stored, as Published does); once per turn of the event loop after one or
// more changes, the changed observers run and read the model as it now is. Hover and visible-row
// changes go only to `rowState`'s observers.
class ClipboardPanelModel {
public:
    // The published fields.
    enum class Field {
        query,
        filter,
        activeGroupID,
        sourceApp,
        sourceApps,
        groups,
        canUndo,
        recordingPaused,
        isWindowPinned,
        pastePlainByDefault,
        clickToPaste,
        keepPlaceOnPaste,
        batchSeparator,
        defaultOpenFilter,
        syncRunning,
        syncPaused,
        onlinePeers,
        results,
        isPreviewOpen,
        opensAbove,
        confirmingClear,
        selection,
        showsQuickPasteNumbers,
        hasPreviewSelection,
        batchIDs,
        noteItem,
        noteDraft,
        noteColorDraft,
        editingTextItemID,
        textDraft,
        groupEditorMode,
        groupDraft,
        focusToken,
        showToken,
        copyFeedback,
        historyLoading,
    };

    // The rows on screen and the row under the pointer; observed apart from the model.
    class RowState {
    public:
        Published<std::set<QUuid>> visibleIDs;
        Published<std::optional<QUuid>> hoveredID;
    };

    // The open group editor: naming a new group (that the listed items join), renaming one, or
    // finding one by name. Equal when of the same case with equal payloads (lists in order).
    struct GroupEditorMode {
        struct Create {
            std::vector<QUuid> assignItemIDs;
            bool operator==(const Create&) const = default;
        };
        struct Rename {
            QUuid groupID;
            bool operator==(const Rename&) const = default;
        };
        struct Find {
            bool operator==(const Find&) const = default;
        };
        std::variant<Create, Rename, Find> value;

        static GroupEditorMode create(std::vector<QUuid> assignItemIDs) { return {Create{std::move(assignItemIDs)}}; }
        static GroupEditorMode rename(const QUuid& groupID) { return {Rename{groupID}}; }
        static GroupEditorMode find() { return {Find{}}; }
        bool operator==(const GroupEditorMode&) const = default;
    };

    // How long a feedback text with automatic dismissal stays.
    static constexpr Duration feedbackDelay = std::chrono::milliseconds(2200);

    // Subscribes to the store (and to the service, when given); computes no results.
    ClipboardPanelModel(ClipboardStore& store, std::shared_ptr<Pasteboard> pasteboard, ClipboardSyncService* sync = nullptr);
    ~ClipboardPanelModel();
    ClipboardPanelModel(const ClipboardPanelModel&) = delete;
    ClipboardPanelModel& operator=(const ClipboardPanelModel&) = delete;

    // MARK: Observing

    [[nodiscard]] Subscription subscribeWillChange(std::function<void(Field)> observer)
    {
        return m_willChange.add(std::move(observer));
    }
    [[nodiscard]] Subscription subscribeChanged(std::function<void()> observer) { return m_changed.add(std::move(observer)); }

    // MARK: The list inputs (their setters reset and search again when the value changes)

    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    ClipboardFilter filter() const { return m_filter; }
    void setFilter(ClipboardFilter filter);
    const std::optional<QUuid>& activeGroupID() const { return m_activeGroupID; }
    void setActiveGroupID(const std::optional<QUuid>& id);
    const std::optional<QString>& sourceApp() const { return m_sourceApp; }
    void setSourceApp(const std::optional<QString>& bundleID);

    // MARK: Published state set directly by its users

#define TOVRANE_PANEL_FIELD(Type, name, Name)                                                                                    \
    const Type& name() const { return m_##name; }                                                                                \
    void set##Name(Type value) { assign(Field::name, m_##name, std::move(value)); }
    TOVRANE_PANEL_FIELD(std::vector<QString>, sourceApps, SourceApps)
    TOVRANE_PANEL_FIELD(std::vector<ClipboardGroup>, groups, Groups)
    TOVRANE_PANEL_FIELD(bool, canUndo, CanUndo)
    // The store is still reading the history: the list stays empty until it is in place.
    TOVRANE_PANEL_FIELD(bool, historyLoading, HistoryLoading)
    TOVRANE_PANEL_FIELD(bool, recordingPaused, RecordingPaused)
    TOVRANE_PANEL_FIELD(bool, isWindowPinned, IsWindowPinned)
    TOVRANE_PANEL_FIELD(bool, pastePlainByDefault, PastePlainByDefault)
    TOVRANE_PANEL_FIELD(bool, clickToPaste, ClickToPaste)
    TOVRANE_PANEL_FIELD(bool, keepPlaceOnPaste, KeepPlaceOnPaste)
    TOVRANE_PANEL_FIELD(ClipboardBatchSeparator, batchSeparator, BatchSeparator)
    TOVRANE_PANEL_FIELD(QString, defaultOpenFilter, DefaultOpenFilter)
    TOVRANE_PANEL_FIELD(bool, syncRunning, SyncRunning)
    TOVRANE_PANEL_FIELD(bool, syncPaused, SyncPaused)
    TOVRANE_PANEL_FIELD(std::vector<ConnectedSyncPeer>, onlinePeers, OnlinePeers)
    TOVRANE_PANEL_FIELD(ClipboardResults, results, Results)
    TOVRANE_PANEL_FIELD(bool, isPreviewOpen, IsPreviewOpen)
    TOVRANE_PANEL_FIELD(bool, opensAbove, OpensAbove)
    TOVRANE_PANEL_FIELD(bool, confirmingClear, ConfirmingClear)
    TOVRANE_PANEL_FIELD(bool, showsQuickPasteNumbers, ShowsQuickPasteNumbers)
    TOVRANE_PANEL_FIELD(bool, hasPreviewSelection, HasPreviewSelection)
    TOVRANE_PANEL_FIELD(std::vector<QUuid>, batchIDs, BatchIDs)
    TOVRANE_PANEL_FIELD(std::optional<ClipboardItem>, noteItem, NoteItem)
    TOVRANE_PANEL_FIELD(QString, noteDraft, NoteDraft)
    TOVRANE_PANEL_FIELD(std::optional<ClipboardNoteColor>, noteColorDraft, NoteColorDraft)
    TOVRANE_PANEL_FIELD(std::optional<QUuid>, editingTextItemID, EditingTextItemID)
    TOVRANE_PANEL_FIELD(QString, textDraft, TextDraft)
    TOVRANE_PANEL_FIELD(std::optional<GroupEditorMode>, groupEditorMode, GroupEditorMode)
    TOVRANE_PANEL_FIELD(QString, groupDraft, GroupDraft)
    TOVRANE_PANEL_FIELD(int, focusToken, FocusToken)
    TOVRANE_PANEL_FIELD(int, showToken, ShowToken)
    TOVRANE_PANEL_FIELD(std::optional<QString>, copyFeedback, CopyFeedback)
#undef TOVRANE_PANEL_FIELD

    // MARK: Selection

    int selection() const { return m_selection; }
    // Stores and publishes the index; when it changed, drops the preview's text selection, closes
    // the inline text editor and reports the selected item. Does not clamp.
    void setSelection(int index);
    // results[selection] when the index lies within the results.
    std::optional<ClipboardItem> selectedItem() const;
    const std::optional<QString>& previewSelection() const { return m_previewSelection; }
    void setPreviewSelection(const std::optional<QString>& text);

    // MARK: Operations

    // Searches again and repairs selection, batch, hover and preview state.
    void refresh(bool keepingSelection);
    // Resets the panel for a new opening.
    void prepareForShow(bool opensAbove, bool restorePreview, bool wasPreviewOpen, bool openPinned,
                        const std::optional<QString>& initialTabKey);
    // "all", "text", "links", "images", "files", "pinned" or "group:<UUID>".
    QString currentTabKey() const;
    // Opens the tab of a key (absent: "all"; "last": the tab of the last closing).
    void applyOpenTabKey(const std::optional<QString>& key);
    // Makes the tab the default opening tab, or "all" when it already is.
    void setCurrentTabAsDefault(const QString& key);
    void showFeedback(const QString& text, bool autoDismiss);
    void clearFeedback();
    void setPreviewOpen(bool open);
    const std::optional<QUuid>& hoveredID() const { return rowState.hoveredID.value(); }
    void setHoveredID(const std::optional<QUuid>& id);
    // Esc: closes the innermost open thing, else asks the owner to close the panel.
    void cancel();
    void toggleWindowPin();
    void updateVisibleRows(const std::set<QUuid>& ids);

    // Stops a running image-text copy and clears the feedback line.
    void cancelTextCopy();
    // Each closes its editor without saving (and asks for the focus back) when it is open.
    void cancelEditText();
    void cancelNote();
    void cancelGroupEditor();
    // Disarms the clear button.
    void cancelClear();

    bool isEditingText() const { return m_editingTextItemID.has_value(); }
    // A handle for deferred work that may outlive the model (empty once it is gone).
    std::weak_ptr<ClipboardPanelModel*> weakSelf() const { return m_self; }

    // MARK: Selection, batch and pasting (ClipboardPanelModelSelection.cpp)

    // Arrow keys: moves the selection by `delta` rows as the arrow points on screen (the delta is
    // turned round while the list runs bottom-up); stops at either end.
    void move(int delta);
    // A click on a row: selects it and makes it the anchor of the next Shift range.
    void select(const ClipboardItem& item);
    // The preview pane reports the text selected in it for the record it shows.
    void selectPreviewText(const std::optional<QString>& text, const QUuid& id);
    // Text records and files records whose files are here.
    static bool isBatchable(const ClipboardItem& item);
    // Command-click: adds the record to the batch or takes it out.
    void toggleBatch(const ClipboardItem& item);
    // Shift-click: the batch becomes the batchable records between the anchor and the record.
    void selectBatchRange(const ClipboardItem& item);
    // Shift+arrow: moves the selection and makes the batch the range from the anchor.
    void extendSelection(int delta);
    // Command-A: every batchable record of the list (outside a group, neither pinned nor grouped).
    void selectAllVisible();
    // The batch records (store-wide, in batch order), else the selected record, else none.
    std::vector<ClipboardItem> activeItemsForAction() const;
    // Pastes a record in the configured default mode, or in the other one.
    void pasteEffective(const ClipboardItem& item);
    void pasteAlternate(const ClipboardItem& item);
    // Return: pastes the batch, else the selected record.
    void pasteSelected();
    // Quick paste of visible row 1 to 9.
    void pasteVisibleRow(int number);
    // Return in the preview: its selected text alone when it has one, else the record.
    void pastePreview(const ClipboardItem& item);
    // Pastes a text as a text record (the given record's, or a new one-off record).
    void pasteTextSnippet(const QString& text, const std::optional<ClipboardItem>& from);
    // The list may be reordered by hand: the pinned tab or a group, without search or app filter.
    bool canReorderCurrentList() const;
    void moveItemInCurrentList(const ClipboardItem& item, int delta);
    void togglePinSelected();
    // Copies the text recognised in an image record to `target` (the model's pasteboard when absent).
    void copyImageText(const ClipboardItem& item, std::shared_ptr<Pasteboard> target = nullptr);

    // MARK: Editors, groups, clearing and deletion (ClipboardPanelModelEditing.cpp)

    bool isEditingNote() const { return m_noteItem.has_value(); }
    bool isEditingGroup() const { return m_groupEditorMode.has_value(); }
    // Opens the inline editor for an unmasked text record (others are left alone).
    void beginEditText(const ClipboardItem& item);
    // Saves the draft; duplicates allowed as given, else as `keepDuplicates` says.
    void saveEditedText(std::optional<bool> allowDuplicate = std::nullopt);
    void beginNote(const ClipboardItem& item);
    void saveNote();
    void beginCreateGroup(const std::vector<QUuid>& assignItemIDs);
    void beginRenameGroup(const ClipboardGroup& group);
    void beginFindGroup();
    void commitGroupEditor();
    // Opens a group (or leaves the open one with none).
    void selectGroup(const std::optional<QUuid>& id);
    // Whether a group name matches the find editor's text (substring, full pinyin or initials).
    static bool groupNameMatches(const QString& name, const QString& typed);
    bool canClear() const;
    // The clear button: the first click arms it for 3 s, a second click while armed clears.
    void clearTapped();
    static constexpr double clearDisarmSeconds = 3.0;
    void deleteSelectedOrBatch();
    void undoDelete();

    // MARK: Plain state

    RowState rowState;
    ClipboardStore& store;
    std::shared_ptr<Pasteboard> pasteboard;
    bool keepDuplicates = false;
    std::optional<int> batchAnchorIndex;
    ClipboardImageCache thumbnails{ClipboardImageCache::Size::row};
    ClipboardImageCache previews{ClipboardImageCache::Size::preview};
    bool isActive = true;
    bool needsRefresh = false;
    bool suppressRefresh = false;
    QString lastViewedTabKey = QStringLiteral("all");

    // MARK: Callback members (no-ops until the owner sets them)

    std::function<void(const ClipboardItem&)> onPaste = [](const ClipboardItem&) {};
    std::function<void(const std::vector<ClipboardItem>&)> onPasteBatch = [](const std::vector<ClipboardItem>&) {};
    std::function<void(const std::vector<ClipboardItem>&)> onPasteFilesBatch = [](const std::vector<ClipboardItem>&) {};
    std::function<void(const ClipboardItem&)> onCopy = [](const ClipboardItem&) {};
    std::function<void(const QString&)> onCopyRawText = [](const QString&) {};
    std::function<void(const ClipboardItem&)> onSaveToDownloads = [](const ClipboardItem&) {};
    std::function<void(const std::vector<ClipboardItem>&, bool merged)> onSaveFiles = [](const std::vector<ClipboardItem>&,
                                                                                         bool) {};
    std::function<void(const ClipboardItem&)> onOpenExternal = [](const ClipboardItem&) {};
    std::function<void(const ClipboardItem&)> onEditImage = [](const ClipboardItem&) {};
    std::function<void(const ClipboardItem&)> onOpenLightbox = [](const ClipboardItem&) {};
    std::function<void(const std::optional<ClipboardItem>&)> onSelectionChanged = [](const std::optional<ClipboardItem>&) {};
    std::function<void(const ClipboardItem&, const std::optional<QString>& deviceID)> onSendToDevice =
        [](const ClipboardItem&, const std::optional<QString>&) {};
    std::function<void(bool)> onPreviewChange = [](bool) {};
    std::function<void(const std::optional<QUuid>&)> onHoverChange = [](const std::optional<QUuid>&) {};
    std::function<void(bool)> onWindowPinChanged = [](bool) {};
    std::function<void(ClipboardBatchSeparator)> onBatchSeparatorChanged = [](ClipboardBatchSeparator) {};
    std::function<void(const QString&)> onDefaultOpenFilterChanged = [](const QString&) {};
    std::function<void()> onClose = [] {};
    std::function<void()> onCopiedToPasteboard = [] {};
    std::function<void(const ClipboardItem&)> onFloat = [](const ClipboardItem&) {};
    std::function<void(const ClipboardItem&)> onFloatText = [](const ClipboardItem&) {};

private:
    template <typename T>
    void assign(Field field, T& member, T value)
    {
        m_willChange.notify(field);
        member = std::move(value);
        scheduleChanged();
    }
    // Assigns a list input; a new value (outside a suppressed stretch) resets and searches again.
    template <typename T>
    void assignListInput(Field field, T& member, const T& value)
    {
        const bool changed = value != member;
        assign(field, member, value);
        if (changed && !suppressRefresh) resetList();
    }
    void scheduleChanged();
    // The reset after a change of the search text, tab, group or source application.
    void resetList();
    void subscribeToStore();
    void subscribeToSync(ClipboardSyncService& sync);
    // The ids of the store's whole history that carry a source application, ordered for the menu.
    std::vector<QString> orderedSourceApps() const;
    // The history's distinct source applications in the order first met, for the store's
    // generation they were gathered at (a keystroke does not read the whole history again).
    mutable std::optional<std::uint64_t> m_sourceAppsGeneration;
    mutable std::vector<QString> m_historySourceApps;

    QString m_query;
    ClipboardFilter m_filter = ClipboardFilter::all;
    std::optional<QUuid> m_activeGroupID;
    std::optional<QString> m_sourceApp;
    std::vector<QString> m_sourceApps;
    std::vector<ClipboardGroup> m_groups;
    bool m_canUndo = false;
    bool m_historyLoading = false;
    bool m_recordingPaused = false;
    bool m_isWindowPinned = false;
    bool m_pastePlainByDefault = false;
    bool m_clickToPaste = false;
    bool m_keepPlaceOnPaste = false;
    ClipboardBatchSeparator m_batchSeparator = ClipboardBatchSeparator::newline;
    QString m_defaultOpenFilter = QStringLiteral("all");
    bool m_syncRunning = false;
    bool m_syncPaused = false;
    std::vector<ConnectedSyncPeer> m_onlinePeers;
    ClipboardResults m_results;
    bool m_isPreviewOpen = false;
    bool m_opensAbove = false;
    bool m_confirmingClear = false;
    int m_selection = 0;
    bool m_showsQuickPasteNumbers = false;
    bool m_hasPreviewSelection = false;
    std::optional<QString> m_previewSelection;
    std::vector<QUuid> m_batchIDs;
    std::optional<ClipboardItem> m_noteItem;
    QString m_noteDraft;
    std::optional<ClipboardNoteColor> m_noteColorDraft;
    std::optional<QUuid> m_editingTextItemID;
    QString m_textDraft;
    std::optional<GroupEditorMode> m_groupEditorMode;
    QString m_groupDraft;
    int m_focusToken = 0;
    int m_showToken = 0;
    std::optional<QString> m_copyFeedback;

    // The running image-text copy and the pending dismissals; cancelling one makes it do nothing.
    std::optional<CancellationFlag> m_textCopy;
    std::optional<CancellationFlag> m_feedbackTimeout;
    std::optional<CancellationFlag> m_clearTimeout;

    ObserverList<Field> m_willChange;
    ObserverList<> m_changed;
    bool m_changedPosted = false;
    std::vector<Subscription> m_subscriptions;
    std::vector<Subscription> m_syncSubscriptions;
    // Deliveries and delayed work hold this weakly and do nothing once the model is gone.
    std::shared_ptr<ClipboardPanelModel*> m_self;
};
