#pragma once

#include "Base/Geometry.h"
#include "Capture/AnnotationStyle.h"
#include "Capture/CaptureMark.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

// The capture toolbar: a card of tool buttons and a card of commands (with the status text of
// redaction, anchors or a polyline), laid out in one row when they fit the available width and in
// two rows otherwise. This is the small form the canvas drives; the style controls and menus are
// not part of it. Sizes are in widget pixels, which are canvas points at the canvas's usual scale
// of 1. Main thread only.
class CaptureToolbar : public QWidget {
    Q_OBJECT
public:
    // The toolbar command: tool(kind), then the commands in this order.
    struct Action {
        enum class Command { tool, select, anchors, style, lineEnds, arrowHead, ocr, redact, undo, redo, scroll, pin, save, cancel, copy };
        Command command = Command::select;
        CaptureMark::Kind kind;  // for `tool` only
        static Action tool(CaptureMark::Kind k) { return {Command::tool, k}; }
        static Action of(Command c) { return {c, {}}; }
        bool operator==(const Action& o) const { return command == o.command && (command != Command::tool || kind == o.kind); }
    };

    // What `update` shows.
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

    explicit CaptureToolbar(bool document, QWidget* parent = nullptr);

    void update(const State& state);
    const State& state() const { return m_state; }
    // Lays the cards out within `width` and sizes the toolbar; nothing when the width equals the
    // remembered one.
    void fit(double width);
    // The visible cards in the parent's widget coordinates; empty while hidden.
    std::vector<QRect> visibleCardRects() const;
    // The command under a point of the toolbar, if any.
    std::optional<Action> actionAt(QPoint local) const;

    bool primaryRowOnTop = true;
    std::optional<double> availableWidth;

    std::function<void(Action)> perform;
    std::function<void(AnnotationStyle)> changeStyle;
    std::function<void(AnnotationLineStyle)> changeLineStyle;
    std::function<void(AnnotationLineMode)> changeLineMode;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Button {
        Action action;
        QString title;
        QRect frame;  // in the toolbar
        bool enabled = true;
        bool selected = false;
    };
    void layoutCards();
    std::vector<Button> buttonsOfCard(int card) const;

    bool m_document;
    State m_state;
    std::vector<Button> m_buttons;
    std::vector<QRect> m_cards;
    QString m_status;
};
