#pragma once

#include "Base/ObserverList.h"
#include "Clipboard/Panel/ClipboardPanelModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class ClipboardPreview;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;
class SearchFieldView;
class StyledButton;
struct SearchField;

// The content of the clipboard panel: the history column (search row, filter row, the list or the
// empty state, the footer) and, with the preview open, the preview pane beside it (from 743 wide)
// or in its place. Drawn from the panel model after each change it publishes; it handles no key
// itself and never resizes the window. Main thread.
class ClipboardPanelView : public QWidget {
    Q_OBJECT
public:
    // Operations the view calls that the model does not offer itself; the owner fills them in. The
    // defaults do the least that keeps the view usable: the clear button arms for 3.0 s and clears
    // the unpinned history on a second click, selecting a group opens it, `canClear` asks for a
    // non-empty history with no query, tab, group or source narrowing it; the rest do nothing.
    struct Hooks {
        std::function<bool()> canClear;
        std::function<void()> clearTapped;
        std::function<void(int)> move;
        std::function<void()> pasteSelected;
        std::function<void(const std::optional<QUuid>&)> selectGroup;
        std::function<void(const ClipboardGroup&)> beginRenameGroup;
        std::function<void(const std::vector<QUuid>&)> beginCreateGroup;
        std::function<void()> beginFindGroup;
        std::function<void()> saveNote;
        std::function<void()> commitGroupEditor;
        // The row menu's.
        std::function<void(const ClipboardItem&)> pasteEffective;
        std::function<void(const ClipboardItem&)> toggleBatch;
        std::function<void(const ClipboardItem&)> copyImageText;
        std::function<void(const ClipboardItem&)> beginEditText;
        std::function<void(const ClipboardItem&)> beginNote;
        std::function<void()> deleteSelectedOrBatch;
        std::function<bool()> canReorderCurrentList;
        // The batch's items in batch order.
        std::function<std::vector<ClipboardItem>()> activeItemsForAction;
    };

    explicit ClipboardPanelView(ClipboardPanelModel& model, Hooks hooks = {}, QWidget* parent = nullptr);
    ~ClipboardPanelView() override;

    ClipboardPanelModel& model() const { return m_model; }
    Hooks& hooks() { return m_hooks; }

    // Puts the history list in its place (the view owns it from then on).
    void setHistoryList(QWidget* list);
    // Redraws now instead of at the model's next published change.
    void redraw();

    // The row menu of one item, as the row's context menu and its more-actions button show it.
    // `isBatchSelected`: whether the item is in the batch.
    void fillRowMenu(QMenu& menu, const ClipboardItem& item, bool isBatchSelected);
    // The group menu as it stands (built anew for each opening).
    void fillGroupMenu(QMenu& menu);
    // The source menu as it stands.
    void fillSourceMenu(QMenu& menu);

    // What is on screen, for tests.
    QWidget* historyColumn() const { return m_history; }
    QWidget* previewPane() const;
    QWidget* searchRow() const { return m_searchRow; }
    QWidget* filterRow() const { return m_filterRow; }
    QWidget* footer() const { return m_footer; }
    QWidget* listSlot() const { return m_listSlot; }
    QWidget* emptyState() const { return m_empty; }
    QString emptySymbol() const { return m_emptySymbolName; }
    QLabel* emptyTitle() const { return m_emptyTitle; }
    QLabel* emptySubtitle() const { return m_emptySubtitle; }
    SearchFieldView* searchField() const { return m_searchField; }
    SearchFieldView* noteField() const { return m_noteField; }
    SearchFieldView* groupField() const { return m_groupField; }
    QWidget* searchControls() const { return m_searchControls; }
    QWidget* noteEditor() const { return m_noteEditor; }
    QWidget* groupEditor() const { return m_groupEditor; }
    QString groupEditorSymbol() const { return m_groupSymbolName; }
    QColor noteSymbolColor() const { return m_noteSymbolColor; }
    std::vector<StyledButton*> noteColorButtons() const { return m_noteColors; }
    StyledButton* sourceButton() const { return m_sourceButton; }
    QString sourceSymbol() const { return m_sourceSymbolName; }
    StyledButton* pinButton() const { return m_pinButton; }
    QLabel* countLabel() const { return m_count; }
    StyledButton* clearButton() const { return m_clear; }
    QTabBar* filterTabs() const { return m_tabs; }
    StyledButton* backButton() const { return m_back; }
    QLabel* groupNameLabel() const { return m_groupName; }
    StyledButton* groupMenuButton() const { return m_groupButton; }
    // The footer's status as text ("" when it shows nothing), and its parts.
    QString statusText() const;
    StyledButton* undoButton() const { return m_undo; }
    QLabel* feedbackLabel() const { return m_feedback; }
    StyledButton* separatorChip() const { return m_separatorChip; }
    StyledButton* clearBatchButton() const { return m_clearBatch; }
    StyledButton* pasteButton() const { return m_paste; }
    QWidget* badge() const { return m_badge; }
    QLabel* badgeLabel() const { return m_badgeText; }
    QColor badgeDotColor() const { return m_badgeDot; }

    // The paste button's caption for the model as it stands.
    static QString pasteCaption(const ClipboardPanelModel& model);
    // The group field's placeholder for a mode (none: empty).
    static QString groupPlaceholder(const std::optional<ClipboardPanelModel::GroupEditorMode>& mode);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    QWidget* buildSearchRow();
    QWidget* buildFilterRow();
    QWidget* buildFooter();
    QWidget* buildEmptyState();
    void fillDefaults();
    void layOutBody();
    void layOutHistory();
    void updateSearchRow();
    void updateFilterRow();
    void updateEmptyState();
    void updateFooter();
    void updateBadge();
    void updatePreview();
    SearchField searchFieldDescription() const;
    SearchField noteFieldDescription() const;
    SearchField groupFieldDescription() const;
    bool isEditingNote() const;
    bool isEditingGroup() const;
    void popUp(QMenu* menu, QWidget* under);

    ClipboardPanelModel& m_model;
    Hooks m_hooks;
    Subscription m_changed;
    std::optional<CancellationFlag> m_clearReturn;

    QWidget* m_history = nullptr;
    QVBoxLayout* m_historyLayout = nullptr;
    QWidget* m_divider = nullptr;
    QWidget* m_previewHolder = nullptr;
    QPointer<ClipboardPreview> m_preview;
    QWidget* m_searchArea = nullptr;
    QVBoxLayout* m_searchAreaLayout = nullptr;
    QWidget* m_rule1 = nullptr;
    QWidget* m_rule2 = nullptr;
    QStackedWidget* m_middle = nullptr;
    QWidget* m_listSlot = nullptr;

    QWidget* m_searchRow = nullptr;
    QWidget* m_searchControls = nullptr;
    SearchFieldView* m_searchField = nullptr;
    StyledButton* m_sourceButton = nullptr;
    QString m_sourceSymbolName;
    StyledButton* m_pinButton = nullptr;
    QLabel* m_count = nullptr;
    StyledButton* m_clear = nullptr;
    QWidget* m_noteEditor = nullptr;
    QLabel* m_noteSymbol = nullptr;
    QColor m_noteSymbolColor;
    SearchFieldView* m_noteField = nullptr;
    std::vector<StyledButton*> m_noteColors;
    QWidget* m_groupEditor = nullptr;
    QLabel* m_groupSymbol = nullptr;
    QString m_groupSymbolName;
    SearchFieldView* m_groupField = nullptr;

    QWidget* m_filterRow = nullptr;
    QWidget* m_tabsRow = nullptr;
    QTabBar* m_tabs = nullptr;
    QWidget* m_groupHeader = nullptr;
    StyledButton* m_back = nullptr;
    QLabel* m_groupName = nullptr;
    StyledButton* m_groupButton = nullptr;

    QWidget* m_empty = nullptr;
    QLabel* m_emptySymbol = nullptr;
    QString m_emptySymbolName;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptySubtitle = nullptr;

    QWidget* m_footer = nullptr;
    QLabel* m_feedback = nullptr;
    StyledButton* m_undo = nullptr;
    QLabel* m_batchCount = nullptr;
    StyledButton* m_separatorChip = nullptr;
    QLabel* m_pinnedNotice = nullptr;
    QLabel* m_pausedNotice = nullptr;
    QWidget* m_badge = nullptr;
    QLabel* m_badgeDotLabel = nullptr;
    QLabel* m_badgeText = nullptr;
    QColor m_badgeDot;
    QWidget* m_badgeHint = nullptr;
    QWidget* m_selectHint = nullptr;
    QWidget* m_previewHint = nullptr;
    StyledButton* m_clearBatch = nullptr;
    StyledButton* m_paste = nullptr;
};

// Escapes "&" for a menu entry's text, so that names show as they are.
QString clipboardMenuText(const QString& name);
