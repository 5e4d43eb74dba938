#pragma once

#include "Base/ObserverList.h"
#include "FileSearch/Panel/FileResultRow.h"
#include "FileSearch/Query/FileSearchOrder.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <vector>

class FileQuickLook;
class FileSearchAdaptiveFooter;
class FileSearchCard;
class FileSearchEmptyStatus;
class FileSearchResultList;
class FileSearchPanelControls;
class FileSearchView;
class QHBoxLayout;
class QVBoxLayout;

// One sortable column title over the expanded list: the title and, while active, a chevron up for
// the column's ascending order and down otherwise. A click picks the second order when the first
// is in force and the first otherwise.
class FileSearchSortColumn : public QAbstractButton {
    Q_OBJECT
public:
    FileSearchSortColumn(const QString& title, FileSearchOrder first, FileSearchOrder second, bool firstIsAscending,
                         QWidget* parent = nullptr);

    void setCurrent(FileSearchOrder current);
    bool isActive() const;
    // The chevron drawn now: "chevron.up", "chevron.down" or none.
    QString chevron() const;
    // The order a click chooses from `current`.
    FileSearchOrder next(FileSearchOrder current) const;
    FileSearchOrder first() const { return m_first; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FileSearchOrder m_first;
    FileSearchOrder m_second;
    bool m_firstIsAscending;
    FileSearchOrder m_current;
};

// The header line of the expanded list: "名称", "所在目录" and, as the columns allow, "修改时间"
// and "大小", padded 48 / 16, 29 high, over a divider.
class FileSearchColumnHeaders : public QWidget {
    Q_OBJECT
public:
    static constexpr int lineHeight = 29;

    explicit FileSearchColumnHeaders(std::function<void(FileSearchOrder)> choose, QWidget* parent = nullptr);
    void setColumns(FileResultColumns columns, FileSearchOrder current);
    FileResultColumns columns() const { return m_columns; }
    // The columns shown, left to right.
    std::vector<FileSearchSortColumn*> shownColumns() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FileSearchOrder currentOrder(const FileSearchSortColumn* column) const;

    std::function<void(FileSearchOrder)> m_choose;
    FileResultColumns m_columns = FileResultColumns::all;
    FileSearchOrder m_current;
    FileSearchSortColumn* m_name;
    FileSearchSortColumn* m_folder;
    FileSearchSortColumn* m_date;
    FileSearchSortColumn* m_size;
};

// The search panel's result area below the input row: in the expanded panel the optional filter
// controls (on top or as a 198-wide sidebar) beside the result body, in the compact panel the result
// card 8 below the header. The body shows, in this order of precedence, the Quick Look pane of the
// selected file, the list (with the column headers and, in the compact card, the footer), the
// column headers over the status, the status alone, or nothing.
class FileSearchResultArea : public QWidget {
    Q_OBJECT
public:
    enum class Body { quickLook, list, headersAndStatus, status, nothing };

    explicit FileSearchResultArea(FileSearchView& view, QWidget* parent = nullptr);
    ~FileSearchResultArea() override;

    FileSearchView& view;

    void refresh();

    // Which metadata columns fit a result area `width` wide (thresholds 704, 624, 482).
    FileResultColumns fileColumns(double width) const;

    Body body() const { return m_body; }
    FileSearchResultList* list() const { return m_list; }
    FileQuickLook* quickLook() const { return m_quickLook; }
    FileSearchEmptyStatus* status() const { return m_status; }
    FileSearchColumnHeaders* listHeaders() const { return m_listHeaders; }
    FileSearchColumnHeaders* statusHeaders() const { return m_statusHeaders; }
    FileSearchCard* listCard() const { return m_listCard; }
    // Where the filter controls go: the strip above the results or the sidebar beside them.
    QWidget* filterStripSlot() const { return m_topSlot; }
    QWidget* filterSidebarSlot() const { return m_sideSlot; }
    // The filter controls placed in each slot, made when first shown.
    FileSearchPanelControls* topControls() const { return m_topControls; }
    FileSearchPanelControls* sideControls() const { return m_sideControls; }
    bool filtersShownOnTop() const;
    bool filtersShown() const;
    // The width of the result body (the list's measured width).
    int bodyWidth() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void chooseOrder(FileSearchOrder order);
    void refreshQuickLook();

    Body m_body = Body::nothing;
    QVBoxLayout* m_outer;
    QWidget* m_topSlot;
    QWidget* m_topDivider;
    QWidget* m_sideSlot;
    QWidget* m_sideDivider;
    FileSearchPanelControls* m_topControls = nullptr;
    FileSearchPanelControls* m_sideControls = nullptr;
    QWidget* m_bodyBox;
    QVBoxLayout* m_bodyLayout;
    FileQuickLook* m_quickLook = nullptr;
    FileSearchCard* m_listCard;
    FileSearchColumnHeaders* m_listHeaders;
    FileSearchResultList* m_list;
    QWidget* m_footerDivider;
    QWidget* m_footerFrame;
    FileSearchAdaptiveFooter* m_footer;
    QWidget* m_statusBox;
    FileSearchColumnHeaders* m_statusHeaders;
    FileSearchEmptyStatus* m_status;
    bool m_refreshing = false;
    bool m_refreshScheduled = false;
    std::vector<Subscription> m_subscriptions;

    void scheduleRefresh();
};
