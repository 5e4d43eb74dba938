#pragma once

#include "Clipboard/Panel/ClipboardHistoryRecords.h"
#include "Clipboard/Panel/ClipboardRowRules.h"

#include <QPoint>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class ClipboardPanelModel;
class QLabel;
class QVBoxLayout;
class RowButton;
class TwoLineText;
class QMimeData;

// What a row's clicks, buttons, menu and drag do. The list fills in what the model offers; the
// owner of the list replaces the rest.
struct ClipboardRowActions {
    std::function<void(const ClipboardItem&)> select;
    std::function<void(const ClipboardItem&)> pasteEffective;
    std::function<void(const ClipboardItem&)> toggleBatch;
    std::function<void(const ClipboardItem&)> selectBatchRange;
    std::function<void(const ClipboardItem&)> showPreview;
    std::function<void(const ClipboardItem&)> togglePin;
    // The row menu, at a global position.
    std::function<void(const ClipboardItem&, QPoint)> openMenu;
    // A file standing for the item while it is dragged out; none drags its text.
    std::function<std::optional<QUrl>(const ClipboardItem&)> prepareDragURL;
};

// One history row, drawn only from its payload: the leading square (badge, colour swatch, source
// icon, kind or device symbol), the note line, the content by kind, the meta line and, while
// hovered or selected, the action buttons. Every text from the history is shown as plain text.
class ClipboardRow : public QWidget {
    Q_OBJECT
public:
    ClipboardRow(ClipboardPanelModel& model, const ClipboardRowActions& actions, QWidget* parent = nullptr);

    void setPayload(const CellPayload& payload);
    const std::optional<CellPayload>& payload() const { return m_payload; }

    static QString preview(const QString& text) { return ClipboardRowRules::preview(text); }
    static QSizeF thumbnailSize(const ClipboardItem& item) { return ClipboardRowRules::thumbnailSize(item); }

    // The meta line's text: files and their pending size, picture size, source, time.
    static QString metaText(const ClipboardItem& item, WallTime now);
    // "刚刚" under 60 s, else the interface locale's short relative time.
    static QString relativeTime(WallTime then, WallTime now);
    static int fileCount(const ClipboardItem& item);
    // What dragging the row out carries: the prepared file, else the item's text (maybe empty).
    static QMimeData* dragData(const ClipboardItem& item, const ClipboardRowActions& actions);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The accessibility action "粘贴": pastes the record like the paste button.
    void pasteFromAccessibility();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void build();
    void render();
    void renderNoteLine();
    void renderContent();
    void renderBottomLine();
    QWidget* makePicture();
    QWidget* makePictureFiles();
    void runAction(const std::function<void(const ClipboardItem&)>& action);
    void startDrag();

    ClipboardPanelModel& m_model;
    const ClipboardRowActions& m_actions;
    std::optional<CellPayload> m_payload;
    QWidget* m_body = nullptr;
    QWidget* m_square = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_noteLine = nullptr;
    QLabel* m_noteDot = nullptr;
    QLabel* m_noteText = nullptr;
    TwoLineText* m_text = nullptr;
    QWidget* m_masked = nullptr;
    QWidget* m_picture = nullptr;
    QString m_pictureKey;
    QWidget* m_bottomLine = nullptr;
    QLabel* m_pinMark = nullptr;
    QLabel* m_groupChip = nullptr;
    QLabel* m_pastedMark = nullptr;
    QLabel* m_meta = nullptr;
    QWidget* m_actionsBox = nullptr;
    RowButton* m_previewButton = nullptr;
    RowButton* m_pasteButton = nullptr;
    RowButton* m_pinButton = nullptr;
    std::optional<QPoint> m_pressPoint;
    bool m_pressWasModified = false;
};
