#pragma once

#include "Base/ObserverList.h"
#include "FileSearch/Panel/FileResultRow.h"
#include "FileSearch/Panel/LauncherRow.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class ContextMenuArea;
class FileSearchLoadMoreSentinel;
class FileSearchView;
class PinnedFolderRow;
class SystemFeatureRow;

// The title line of a section of the result list: the title and a hairline taking the rest.
class FileSearchSectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit FileSearchSectionHeader(QWidget* parent = nullptr);
    void setTitle(const QString& title);
    const QString& title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};

// The scrolling result list: a top spacer, the sections and the rows of the model, and in the
// expanded panel the load-more sentinel. Virtualised: every entry is a height at a top computed
// from the rows, and only the entries near the viewport have widgets; widgets that leave are
// parked and given to the entries that come into view, so a list of many pages costs the widgets
// of a screenful. A row keeps its widget while it stays in view (found by its identity), so hover
// and icons stay with it across updates. No scroll bars; the list scrolls by itself only to show
// the selection.
class FileSearchResultList : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class EntryKind { topSpacer, section, row, sentinel };
    struct Entry {
        EntryKind kind = EntryKind::row;
        int top = 0;
        int height = 0;
        int row = -1;  // the index in rows for a row
        QString title;  // the title of a section
    };
    // What moves the list: the selected row's identity, the selected index and the viewport.
    struct ScrollRequest {
        std::optional<LauncherRow::ID> selection;
        int position = 0;
        double viewportHeight = 0;
        bool operator==(const ScrollRequest&) const = default;
    };

    static constexpr int topSpacerHeight = 6;
    static constexpr int sectionHeight = 26;
    static constexpr int sidePadding = 6;
    static constexpr int bottomPadding = 6;
    // Widgets are kept for entries within this distance of the viewport.
    static constexpr int band = 120;

    explicit FileSearchResultList(FileSearchView& view, QWidget* parent = nullptr);
    ~FileSearchResultList() override;

    FileSearchView& view;

    // The compact look of the rows (symbols-only buttons) and the columns they show.
    void setLayoutFlags(bool compactRows, FileResultColumns columns);
    // Reads the model again: the entries, the widgets in view and the scrolling to the selection.
    void refresh();

    const std::vector<Entry>& entries() const { return m_entries; }
    int contentHeight() const;
    int scrollOffset() const;
    // The widgets live now, and how many were ever made (tests, benchmark).
    int liveWidgetCount() const { return int(m_liveRows.size() + m_liveSections.size()); }
    int madeWidgetCount() const { return m_made; }
    // The row widget of the row at `index` while it is in view.
    QWidget* widgetForRow(int index) const;
    FileResultRow* fileRowWidget(int index) const { return qobject_cast<FileResultRow*>(widgetForRow(index)); }
    FileSearchSectionHeader* sectionWidget(const QString& title) const;
    FileSearchLoadMoreSentinel* sentinel() const { return m_sentinel; }
    // The top of the viewport in list coordinates and its height.
    QRect visibleRect() const;
    const std::optional<ScrollRequest>& lastScrollRequest() const { return m_lastRequest; }

    // The rows a page holds at a viewport height: ⌊(h − 12) ÷ 39⌋, at least 1.
    static int visiblePageRows(double viewportHeight);

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Live {
        QWidget* widget = nullptr;
        EntryKind kind = EntryKind::row;
        LauncherRow::Case rowCase = LauncherRow::Case::file;
    };

    void rebuildEntries();
    void placeWidgets();
    void scrollToSelection();
    void updateScrollRange();
    QWidget* takeWidget(EntryKind kind, LauncherRow::Case rowCase);
    void park(const Live& live);
    void fill(QWidget* widget, const Entry& entry);
    void fillFileRow(FileResultRow* row, int index, const FileSearchResult& result);
    void selectAndOpen(int index);
    // The live widget of an entry, by the row's identity or the section's title.
    Live* liveFor(const Entry& entry);
    void forget(const Entry& entry);

    bool m_compactRows = false;
    FileResultColumns m_columns = FileResultColumns::none;
    std::vector<Entry> m_entries;
    int m_contentHeight = 0;
    std::size_t m_entriesRowCount = 0;
    QHash<LauncherRow::ID, Live> m_liveRows;
    QHash<QString, Live> m_liveSections;
    std::vector<Live> m_parked;
    QHash<QWidget*, ContextMenuArea*> m_folderMenus;  // the menus of pinned-folder rows
    FileSearchLoadMoreSentinel* m_sentinel = nullptr;
    // The text lines the file rows laid out, shared as the rows are recycled.
    std::shared_ptr<FileResultRow::SharedLines> m_sharedLines = FileResultRow::makeSharedLines();
    std::optional<ScrollRequest> m_lastRequest;
    bool m_placing = false;
    int m_made = 0;
};
