#pragma once

#include "FileSearch/Panel/FileSearchView.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>

class ActivitySpinner;
class FileSearchChipButton;
class FileSearchFooterContentStatus;
class KeyHint;
class QHBoxLayout;
class QLabel;

// The count of the rows shown and the load-more chip with its spinner (expanded panel only).
class FileSearchPageControls : public QWidget {
    Q_OBJECT
public:
    FileSearchPageControls(FileSearchView& view, bool iconOnly, QWidget* parent = nullptr);
    void refresh();

    QLabel* countLabel() const { return m_count; }
    ActivitySpinner* spinner() const { return m_spinner; }
    FileSearchChipButton* loadMoreButton() const { return m_loadMore; }
    // Loads the next page when the model allows it now.
    void loadMore();

private:
    FileSearchView& m_view;
    bool m_iconOnly;
    QLabel* m_count;
    ActivitySpinner* m_spinner;
    FileSearchChipButton* m_loadMore;
};

// The footer bar at one density: page controls, the chips for the selected row, the key hints and
// the content status. Its widgets are made once and shown, hidden and relabelled on refresh.
class FileSearchResultFooter : public QWidget {
    Q_OBJECT
public:
    FileSearchResultFooter(FileSearchView& view, FileSearchView::FooterDensity density, QWidget* parent = nullptr);
    void refresh();

    FileSearchView::FooterDensity density() const { return m_density; }
    FileSearchPageControls* pageControls() const { return m_pages; }
    // The chips shown, in order (tests): their content.
    std::vector<FileSearchChipButton*> shownChips() const;
    // The key hints shown, as "key action".
    QStringList shownHints() const;
    FileSearchFooterContentStatus* contentStatus() const { return m_status; }

private:
    FileSearchView& m_view;
    FileSearchView::FooterDensity m_density;
    QHBoxLayout* m_row;
    FileSearchPageControls* m_pages;
    FileSearchChipButton* m_more;
    FileSearchChipButton* m_searchHere;
    FileSearchChipButton* m_quickLook;
    FileSearchChipButton* m_unpin;
    KeyHint* m_returnHint;
    KeyHint* m_revealHint;
    FileSearchFooterContentStatus* m_status;
};

// The three footer bars; the first whose ideal width fits is shown, the minimal one when none
// fits. Only the width is measured.
class FileSearchAdaptiveFooter : public QWidget {
    Q_OBJECT
public:
    FileSearchAdaptiveFooter(FileSearchView& view, QWidget* parent = nullptr);
    void refresh();

    FileSearchResultFooter* bar(FileSearchView::FooterDensity density) const { return m_bars[std::size_t(density)]; }
    FileSearchResultFooter* shownBar() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void choose();
    std::array<FileSearchResultFooter*, 3> m_bars{};
};
