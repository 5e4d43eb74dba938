#pragma once

#include <QAbstractScrollArea>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

// The document of the history list: as tall as the whole row table (y grows downwards), holding
// the live cells. Reports where the pointer is, in its own coordinates, on enter and move, and no
// point when it leaves, unless a menu, a drag or a pressed button is being tracked.
class ClipboardHistoryDocumentView : public QWidget {
    Q_OBJECT
public:
    explicit ClipboardHistoryDocumentView(QWidget* parent = nullptr);

    std::function<void(std::optional<QPointF>)> onHoverPoint;

    // A popup (context menu), a pressed button or a drag in progress.
    static bool isTrackingEvents();

protected:
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

// The list's scroll area: no visible scroll bar, 10 pt per wheel line, no horizontal scrolling, and
// while interaction is disabled neither wheel nor clicks reach the list. The scroll position is a
// real number held here (`clipBounds`), the document moved to match.
class ClipboardHistoryScrollView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ClipboardHistoryScrollView(QWidget* parent = nullptr);

    static constexpr double lineScroll = 10;

    std::function<void()> onLayout;
    std::function<void()> onScrollWheel;
    std::function<void()> onBoundsChanged;

    bool isInteractionDisabled() const { return m_interactionDisabled; }
    void setInteractionDisabled(bool disabled);

    ClipboardHistoryDocumentView* documentView() const { return m_document; }
    // The visible part of the document: (0, scroll position, viewport width, viewport height).
    QRectF clipBounds() const;
    // Moves the scroll position (not clamped: the caller clamps) and reports the new bounds.
    void scrollClipTo(double y);
    void setDocumentSize(double width, double height);

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    ClipboardHistoryDocumentView* m_document;
    double m_y = 0;
    bool m_interactionDisabled = false;
};
