#pragma once

#include "FileSearch/Query/FileSearchResult.h"
#include "Shared/UI/QuickLookView.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class FileSearchElidedLabel;
class FileSearchModel;
class StyledButton;

// The place of one preview view in the Quick Look pane: made once with the pane, its file set only
// when the URL differs from the one shown (so updating the pane for the same file reads nothing
// again), and closed when the pane goes. Media never starts by itself.
class FileQuickLookView : public QWidget {
    Q_OBJECT
public:
    explicit FileQuickLookView(QWidget* parent = nullptr);
    ~FileQuickLookView() override;

    void setURL(const QUrl& url);
    QuickLookView* previewView() const { return m_preview; }

private:
    QuickLookView* m_preview;
};

// The Quick Look pane of the search panel: a header with the file's name and folder and the three
// controls (previous result, next result, back to the results), a divider, and the preview of the
// file. A card of its own in the compact panel; flat in the expanded one. It keeps no state: it
// shows the result it is given and hands every action to the model.
class FileQuickLook : public QWidget {
    Q_OBJECT
public:
    // `adjacentPreviewIndex` gives the index of the file row before (-1) or after (+1) the
    // selection, none at the ends; `move` steps the selection there.
    FileQuickLook(FileSearchModel& model, std::function<std::optional<int>(int)> adjacentPreviewIndex,
                  std::function<void(int)> move, QWidget* parent = nullptr);

    FileSearchModel& model;

    // Shows `result` (again): the header, the controls' enabled states, the preview's file.
    void setResult(const FileSearchResult& result);
    const FileSearchResult& result() const { return m_result; }

    // The file URL of a result, marked as a folder for a folder.
    static QUrl url(const FileSearchResult& result);
    // The text of Office documents (Word, PowerPoint and Excel files), read as the content index
    // reads it, for the preview views (QuickLookView::setDocumentText).
    static QuickLookView::DocumentText officeDocumentText();

    StyledButton* previousControl() const { return m_previous; }
    StyledButton* nextControl() const { return m_next; }
    StyledButton* backControl() const { return m_back; }
    FileQuickLookView* previewView() const { return m_view; }
    FileSearchElidedLabel* nameLabel() const { return m_name; }
    FileSearchElidedLabel* folderLabel() const { return m_folder; }
    // The card look (compact) or the flat one (expanded), as drawn now.
    bool drawsCard() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    StyledButton* control(const QString& symbol, const QString& text, std::function<void()> action);
    static void setControlEnabled(StyledButton* control, bool enabled);
    void applyShape();

    std::function<std::optional<int>(int)> m_adjacent;
    std::function<void(int)> m_move;
    FileSearchResult m_result;
    FileSearchElidedLabel* m_name;
    FileSearchElidedLabel* m_folder;
    StyledButton* m_previous;
    StyledButton* m_next;
    StyledButton* m_back;
    FileQuickLookView* m_view;
    bool m_card = false;
};
