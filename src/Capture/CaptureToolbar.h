#pragma once

#include "Capture/AnnotationStyle.h"
#include "Capture/CaptureMark.h"

#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CaptureTool;
class CaptureToolButton;
class CaptureToolbarCard;
class QAction;
class QLabel;

// The floating bar of the capture canvas: rounded cards holding the annotation tools, the style
// controls, undo and redo and the output actions, and one line of status text. Capture mode has a
// primary row (tools and the actions that finish a capture) and a secondary row (further tools,
// style controls, text, redaction and scrolling actions); document mode has one row of tools,
// style controls, undo and redo. The owner reports the editing state through `update`, gives a
// width through `fit`, places the toolbar and receives every press through the callbacks; the
// toolbar decides nothing itself. Sizes are in widget pixels (canvas points at scale 1).
//
// Clicks between and around the cards reach the widgets below: the toolbar's mask is its card
// frames (only the style button in the style-only form). The cards, their shadow and the status
// line are painted by a backdrop widget kept directly under the toolbar in the same parent, so the
// mask never clips them. Main thread only.
class CaptureToolbar : public QWidget {
    Q_OBJECT
public:
    // The toolbar command: tool(kind), then the commands in this order.
    struct Action {
        enum class Command {
            tool,
            select,
            anchors,
            style,
            lineEnds,
            arrowHead,
            ocr,
            redact,
            undo,
            redo,
            scroll,
            pin,
            save,
            cancel,
            copy
        };
        Command command = Command::select;
        CaptureMark::Kind kind;  // for `tool` only
        static Action tool(CaptureMark::Kind k) { return {Command::tool, k}; }
        static Action of(Command c) { return {c, {}}; }
        bool operator==(const Action& o) const { return command == o.command && (command != Command::tool || kind == o.kind); }
    };

    // The owner's report of the editing state (the arguments of `update`).
    struct State {
        std::optional<CaptureMark::Kind> tool;
        bool canUndo = false;
        bool canRedo = false;
        bool canScroll = false;
        bool hasMarks = false;
        std::optional<QString> redactionStatus;
        bool hasPolygon = false;
        std::optional<QString> anchorStatus;
        std::optional<QString> pathStatus;
        bool canRemoveAnchor = false;
        std::optional<AnnotationStyle> style;
        std::optional<AnnotationLineStyle> lineStyle;
        std::optional<AnnotationLineMode> lineMode;
        bool allowsPolyline = false;
        bool styleOnly = false;
        bool operator==(const State&) const = default;
    };

    // The tools of the canvas, by kind: each gives its button's symbol and key.
    using Tools = std::function<const CaptureTool&(CaptureMark::Kind)>;

    CaptureToolbar(bool document, const Tools& tools, QWidget* parent = nullptr);
    ~CaptureToolbar() override;

    void update(const State& state);
    const State& state() const { return m_state; }

    // Lays the cards and buttons out within `width` and sizes the toolbar; nothing when the width
    // equals the cached one.
    void fit(double width);
    const std::optional<double>& availableWidth() const { return m_availableWidth; }

    // Row 0 above row 1 (the default) or below it; a change re-fits at the cached width.
    bool primaryRowOnTop() const { return m_primaryRowOnTop; }
    void setPrimaryRowOnTop(bool onTop);

    // The shown cards in the parent's coordinates, card 0 first; empty while hidden.
    std::vector<QRect> visibleCardFrames() const;
    // The widget a click at `point` (parent coordinates) reaches inside the toolbar: a button, the
    // toolbar itself, or none when the click falls through to the widgets below.
    QWidget* hitTest(QPoint point) const;

    // The menus of the style, line ends and arrow head buttons, made anew for each click.
    std::unique_ptr<QMenu> makeStyleMenu();
    std::unique_ptr<QMenu> makeLineEndsMenu();
    std::unique_ptr<QMenu> makeArrowHeadMenu();
    // Menu choices: each reads the item's value and reports it through a callback when the stored
    // style still fits; nothing otherwise.
    void chooseColor(const QAction* item);
    void chooseWidth(const QAction* item);
    void chooseFontSize(const QAction* item);
    void chooseTextFormat(const QAction* item);
    void chooseMosaicMode(const QAction* item);
    void chooseMosaicLevel(const QAction* item);
    void chooseSpotlightShade(const QAction* item);
    void chooseLineMode(const QAction* item);
    void chooseLineEnds(const QAction* item);
    void chooseArrowHead(const QAction* item);

    // The button of an action (tests and the owner's placement), or none.
    CaptureToolButton* button(const Action& action) const;
    CaptureToolButton* styleButton() const { return m_styleButton; }
    CaptureToolButton* endsButton() const { return m_endsButton; }
    CaptureToolButton* headButton() const { return m_headButton; }
    const std::vector<std::vector<CaptureToolButton*>>& groups() const { return m_groups; }
    const std::vector<QWidget*>& dividers() const { return m_dividers; }
    CaptureToolbarCard* card(int index) const { return m_cards[index]; }
    QLabel* statusLabel() const { return m_statusLabel; }
    // Card frames in the toolbar's own coordinates (shown or not).
    QRect cardFrame(int index) const { return m_cardFrames[index]; }
    bool cardShown(int index) const { return m_cardShown[index]; }
    // The menu the last button press opened (tests); none once it closed.
    QMenu* openMenu() const { return m_openMenu; }

    std::function<void(Action)> perform;
    std::function<void(AnnotationStyle)> changeStyle;
    std::function<void(AnnotationLineStyle)> changeLineStyle;
    std::function<void(AnnotationLineMode)> changeLineMode;
    std::function<void()> onLayoutChanged;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CaptureToolButton* makeButton(Action action, const QString& name, const QString& symbol, const QString& tooltip);
    void clicked(CaptureToolButton* button);
    void applyButtonStates();
    void fitStyleOnly(double width);
    void placeCard(int index, QRect frame);
    void syncBackdrop();
    void updateMask();

    bool m_document;
    State m_state;
    std::optional<QString> m_status;
    bool m_styleOnly = false;
    std::optional<double> m_availableWidth;
    bool m_primaryRowOnTop = true;
    int m_secondaryStart = 0;
    std::vector<int> m_movableGroups;
    std::vector<std::vector<CaptureToolButton*>> m_groups;
    std::vector<QWidget*> m_dividers;
    QPointer<QWidget> m_backdrop;
    CaptureToolbarCard* m_cards[2] = {nullptr, nullptr};
    QRect m_cardFrames[2];
    bool m_cardShown[2] = {false, false};
    QLabel* m_statusLabel = nullptr;
    CaptureToolButton* m_styleButton = nullptr;
    CaptureToolButton* m_endsButton = nullptr;
    CaptureToolButton* m_headButton = nullptr;
    CaptureToolButton* m_selectButton = nullptr;
    QPointer<QMenu> m_openMenu;
};
