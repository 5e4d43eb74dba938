#pragma once

#include "Base/ObserverList.h"
#include "FileSearch/Panel/CompactSearchPresentation.h"
#include "FileSearch/Panel/FileSearchChipButton.h"
#include "FileSearch/Panel/LauncherRow.h"
#include "FileSearch/Panel/ScopePicker.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ContentIndexing;
class FileIndexing;
class FileSearchAdaptiveFooter;
class FileSearchCard;
class FileSearchResultArea;
class FileSearchIndexingSpinner;
class FileSearchModel;
class FileSearchTypeCapsule;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class SearchFieldView;
class StyledButton;

// The root view of the file search panel, placed by the panel controller as its window's content:
// the search header (input row, and inside a folder the folder line with its back button) and
// below it, in the compact panel, the file-type strip and the result card, in the expanded panel
// the result area and the footer inside one rounded frame. It keeps no state of its own: it
// follows the model's published values and updates its widgets in place, and writes back only
// through the model.
//
// The parts other views fill are empty slots here: the result area, the compact result card and
// the file-type strip; the controller lays its drag region over the search glyph, its resize
// region over the grip in the bottom-right corner and its window grip into the header's grip slot.
class FileSearchView : public QWidget {
    Q_OBJECT
public:
    enum class FooterDensity { full, condensed, minimal };

    // What the view asks of the panel beyond the model's stored state: folder navigation, the
    // selection keys, Quick Look, the result menu's availability and the compact heights. Each
    // goes to the model's own operation; a host may replace any of them.
    struct Operations {
        std::function<void()> leaveFolder;
        std::function<void(const QString& path, const LauncherRow::ID& returningTo)> enterFolder;
        std::function<void(int offset)> move;
        std::function<void()> cancelSearch;
        std::function<void()> toggleQuickLook;
        std::function<bool()> canShowResultMenu;
        std::function<CompactSearchHeights()> preferredCompactHeights;
        // The result rows' operations: the two-step delete, the file icons, the right-click
        // menus of a result and of a pinned folder, and Quick Look's neighbouring file rows.
        std::function<void(const FileSearchResult& result, int clickCount)> deleteTapped;
        std::function<void(const QString& path, std::function<void(const QImage&)> completion)> loadIcon;
        std::function<std::unique_ptr<QMenu>(const FileSearchResult& result)> resultMenu;
        std::function<std::unique_ptr<QMenu>(const PinnedSearchFolder& folder)> folderMenu;
        std::function<std::optional<int>(int offset)> adjacentPreviewIndex;
    };

    FileSearchView(FileSearchModel& model, FileIndexing& index, ContentIndexing& contentIndex, QWidget* parent = nullptr);
    ~FileSearchView() override;

    FileSearchModel& model;
    FileIndexing& index;
    ContentIndexing& contentIndex;
    Operations operations;

    // Whether the result list reports its row buttons' frames: in a self-test run, or when the
    // program does not run from its application bundle. Computed once.
    static bool recordsButtonFrames();
    // Asked once by recordsButtonFrames(); the shell sets it to its self-test switch check.
    static std::function<bool()>& selfTestRequested();

    // Reads the model again now (the view also does so by itself, once per turn of the event loop
    // after any change it observes).
    void refresh();

    // MARK: Derived values

    // The text of the empty search field.
    QString placeholder() const;
    // The scope picker's presentation for an input row `width` wide.
    static ScopePicker::Presentation scopePresentation(bool expanded, double width);
    // The divider and header tools: expanded and outside the system scope.
    bool showsTools() const;
    // 16 in a folder, else 28.
    double headerRadius() const;
    // The compact presentation laid out now: the model's, or one at rest at the preferred heights.
    CompactSearchPresentation presentation() const;
    // The folder path as the folder line shows it: the home folder written "~".
    static QString abbreviatingWithTilde(const QString& path);

    // A labelled chip (symbol, optional title and key) that runs `action`.
    FileSearchChipButton* searchButton(const QString& title, const std::optional<QString>& key, const QString& symbol,
                                       bool showKey, bool showTitle, std::function<void()> action, QWidget* parent);
    // A new footer that picks the richest density that fits (the compact result card places one
    // under its list); it follows the model with this view.
    FileSearchAdaptiveFooter* makeAdaptiveResultFooter(QWidget* parent);
    // The sort menu as it opens now.
    std::unique_ptr<QMenu> makeSortMenu();

    // MARK: Parts (the controller and the other views place theirs; tests look)

    QWidget* headerBlock() const;
    QWidget* inputRow() const;
    QWidget* folderLine() const { return m_folderLine; }
    QLabel* folderPathLabel() const { return m_folderPath; }
    FileSearchChipButton* backButton() const { return m_back; }
    SearchFieldView* searchField() const { return m_field; }
    FileSearchIndexingSpinner* indexingSpinner() const { return m_spinner; }
    ScopePicker* scopePicker() const { return m_picker; }
    QWidget* toolsDivider() const { return m_toolsDivider; }
    StyledButton* sortButton() const { return m_sort; }
    StyledButton* filterToggle() const { return m_filterToggle; }
    StyledButton* panelToggle() const { return m_panelToggle; }
    QWidget* panelToggleDot() const { return m_dot; }
    QWidget* searchGlyph() const;  // the drag region goes over it
    QWidget* resizeGrip() const;  // the resize region goes over it
    QWidget* gripSlot() const { return m_gripSlot; }  // the window grip goes into it
    QWidget* fileTypeStripSlot() const { return m_fileTypeSlot; }
    FileSearchTypeCapsule* typeCapsule() const { return m_typeCapsule; }
    QWidget* compactResultSlot() const { return m_compactResultSlot; }
    QWidget* resultAreaSlot() const { return m_resultAreaSlot; }
    FileSearchAdaptiveFooter* expandedFooter() const { return m_footer; }
    // The result area (list, status, Quick Look), in the expanded area or the compact card slot.
    FileSearchResultArea* resultArea() const { return m_resultArea; }

Q_SIGNALS:
    // After each refresh, for the footers and the parts placed in the slots.
    void refreshed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class InputRow;

    void build();
    void buildInputRow();
    void buildFolderLine();
    void scheduleRefresh();
    void refreshInputRow();
    void refreshFolderLine();
    void refreshContent();
    void placeOverlays();
    void submit();
    Operations standInOperations();

    bool m_refreshScheduled = false;
    Qt::KeyboardModifiers m_keyModifiers;

    QBoxLayout* m_stack = nullptr;
    FileSearchCard* m_header = nullptr;
    InputRow* m_inputRow = nullptr;
    QHBoxLayout* m_inputLayout = nullptr;
    QLabel* m_glyph = nullptr;
    SearchFieldView* m_field = nullptr;
    FileSearchIndexingSpinner* m_spinner = nullptr;
    ScopePicker* m_picker = nullptr;
    QWidget* m_toolsDivider = nullptr;
    StyledButton* m_sort = nullptr;
    StyledButton* m_filterToggle = nullptr;
    StyledButton* m_panelToggle = nullptr;
    QWidget* m_dot = nullptr;
    QWidget* m_folderLine = nullptr;
    QLabel* m_folderPath = nullptr;
    FileSearchChipButton* m_back = nullptr;
    QWidget* m_gripSlot = nullptr;
    QLabel* m_resizeGrip = nullptr;
    QWidget* m_compactContent = nullptr;
    QWidget* m_fileTypeSlot = nullptr;
    FileSearchTypeCapsule* m_typeCapsule = nullptr;
    QWidget* m_compactResultSlot = nullptr;
    QWidget* m_expandedContent = nullptr;
    QWidget* m_resultAreaSlot = nullptr;
    FileSearchAdaptiveFooter* m_footer = nullptr;
    FileSearchResultArea* m_resultArea = nullptr;
    std::optional<ScopePicker::Presentation> m_shownPresentation;
    std::vector<Subscription> m_subscriptions;
    // The expanded panel's shadow and card, drawn once for a size and colours.
    QString backgroundLook() const;
    QImage m_background;
    QString m_backgroundKey;
    QString m_refreshedLook;  // what the last refresh found: empty for the compact panel
};
