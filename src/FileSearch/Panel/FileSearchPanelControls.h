#pragma once

#include "Base/ObserverList.h"
#include "FileSearch/Places/SavedFileSearches.h"
#include "FileSearch/Query/FileSearchKind.h"

#include <QAction>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class ActionMenuItem;
class FileSearchModel;
class FileSearchOverflowStrip;
class QBoxLayout;
class QHBoxLayout;
class QMenu;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SearchFilterButton;
class SearchFilterMenuRow;
class StyledButton;

// The expanded search panel's filter controls, as a strip above the results (`onTop`) or as a
// sidebar beside them: the file-type buttons, the date, size and location menus, the saved
// searches and the tools (clear the filters, move them). It keeps no state of its own: every
// control shows the model's values, updated once per turn of the event loop after the model
// changes, and every choice goes to the model. In the system-settings scope everything is
// disabled.
class FileSearchPanelControls : public QWidget {
    Q_OBJECT
public:
    FileSearchPanelControls(FileSearchModel& model, bool onTop, bool canShowSidebar, int rowHeight, QWidget* parent = nullptr);
    ~FileSearchPanelControls() override;

    FileSearchModel& model;
    const bool onTop;
    const int rowHeight;
    bool canShowSidebar() const { return m_canShowSidebar; }
    void setCanShowSidebar(bool can);

    // Reads the model again now.
    void refresh();

    // The symbol of each kind's button and chip.
    static QString kindSymbol(FileSearchKind kind);
    // The title of a kind's button: "所有类型" for any.
    static QString kindTitle(FileSearchKind kind);

    // The menus' items as they open now (the row's builders; each reads what it reads at opening).
    std::vector<QAction*> dateMenuItems() const;
    std::vector<QAction*> sizeMenuItems() const;
    std::vector<QAction*> locationMenuItems() const;
    std::vector<QAction*> savedMenuItems() const;
    // A checkable item that runs `action`.
    static ActionMenuItem* choiceItem(const QString& title, bool checked, std::function<void()> action);

    // MARK: Parts (tests and screenshots look)

    SearchFilterButton* typeButton(FileSearchKind kind) const { return m_typeButtons[std::size_t(kind.value())]; }
    SearchFilterMenuRow* dateMenu() const { return m_date; }
    SearchFilterMenuRow* sizeMenu() const { return m_size; }
    SearchFilterMenuRow* locationMenu() const { return m_location; }
    SearchFilterMenuRow* savedMenu() const { return m_saved; }
    StyledButton* clearTool() const { return m_clear; }
    StyledButton* moveTool() const { return m_move; }
    std::vector<SearchFilterButton*> savedButtons() const { return m_savedButtons; }
    SearchFilterButton* saveRow() const { return m_saveRow; }
    FileSearchOverflowStrip* overflowStrip() const { return m_strip; }
    QWidget* typeList() const { return m_typeList; }
    std::vector<QWidget*> segmentDividers() const { return m_dividers; }
    // The saved search's row menu with "移除已保存筛选".
    std::unique_ptr<QMenu> savedButtonMenu(const SavedFileSearch& saved) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildStrip();
    void buildSidebar();
    QWidget* buildTools(QWidget* parent);
    StyledButton* tool(const QString& symbol, const QString& label, std::function<void()> action, QWidget* parent);
    void buildTypeButtons(QWidget* parent, QBoxLayout* layout);
    void buildMenus(QWidget* parent, QBoxLayout* layout);
    QWidget* segmentDivider(QWidget* parent);
    void rebuildSavedButtons();
    void scheduleRefresh();
    void removeSaved(const QUuid& id) const;
    bool savedIsSelected(const SavedFileSearch& saved) const;

    bool m_canShowSidebar;
    std::array<SearchFilterButton*, 9> m_typeButtons{};
    SearchFilterMenuRow* m_date = nullptr;
    SearchFilterMenuRow* m_size = nullptr;
    SearchFilterMenuRow* m_location = nullptr;
    SearchFilterMenuRow* m_saved = nullptr;
    StyledButton* m_clear = nullptr;
    StyledButton* m_move = nullptr;
    FileSearchOverflowStrip* m_strip = nullptr;
    QWidget* m_typeList = nullptr;
    std::vector<QWidget*> m_dividers;
    QWidget* m_savedBox = nullptr;
    QVBoxLayout* m_savedLayout = nullptr;
    std::vector<SearchFilterButton*> m_savedButtons;
    std::vector<SavedFileSearch> m_savedShown;
    SearchFilterButton* m_saveRow = nullptr;
    bool m_refreshScheduled = false;
    std::vector<Subscription> m_subscriptions;
};
