#pragma once

#include "Base/Geometry.h"

#include <QAbstractButton>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <optional>

class QLabel;
class QMenu;
class ScreenPinPanel;

// The pin's close button: a white cross on a dark circle that turns red while hovered or pressed.
class PinCloseButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PinCloseButton(QWidget* parent = nullptr);
    bool isHovered() const { return m_hovered; }
    // The fill for the button's state.
    static QColor fillColor(bool hovered, bool pressed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hovered = false;
};

// The content of a pin's window: the picture edge to edge, the message badge and the close button.
// Inside a pin it turns the mouse into window moves, zoom, opacity and corner resizing and offers
// the pin's actions in a context menu; outside one it takes no input. Main thread.
class PinSurface : public QWidget {
    Q_OBJECT
public:
    // Pictures larger than this on their longer side are drawn in pieces, only where dirty.
    static constexpr int tileThreshold = 8192;

    explicit PinSurface(QWidget* parent = nullptr);

    void setPicture(const QImage& image);
    bool isTiled() const { return m_tiled; }

    // Shows `text` on the badge; it hides after `seconds` on the host's scheduler unless a newer
    // message came.
    void showMessage(const QString& text, double seconds);
    bool isBadgeVisible() const;
    QString badgeText() const;
    QLabel* badge() const { return m_badge; }
    PinCloseButton* dismiss() const { return m_dismiss; }
    bool pointerInside() const { return m_pointerInside; }
    // Sets pointerInside and its register entry as entering and leaving do.
    void setPointerInside(bool inside);

    // Where the close button and the badge go on a surface of `bounds` (y upwards): the button's
    // frame and whether it shows, and the badge's frame for its natural size.
    struct Layout {
        Rect close;
        bool closeVisible = false;
        Rect badge;
    };
    static Layout layoutFor(Size bounds, bool pointerInside, std::optional<QSize> badgeNatural);
    // The corner margin of a surface of `bounds`: min(0.25 × the shorter side, 8).
    static double cornerMargin(Size bounds);
    // The corner of the window frame opposite a press at `local` (surface points, y upwards);
    // none away from the corners.
    static std::optional<Point> resizeAnchorFor(Point local, const Rect& windowFrame);

    // The pin's context menu (the caller owns it); none outside a pin.
    QMenu* makeMenu();
    // How many source rows the tiled drawing has taken since the last reset (a test seam).
    std::int64_t tiledRowsDrawn() const { return m_tiledRows; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    ScreenPinPanel* pin() const;
    void relayout();

    QImage m_image;
    bool m_tiled = false;
    QLabel* m_badge = nullptr;
    PinCloseButton* m_dismiss = nullptr;
    bool m_pointerInside = false;
    std::optional<Point> m_resizeAnchor;
    double m_startZoom = 1;
    double m_startDistance = 1;
    std::optional<QPoint> m_pressOffset;
    std::optional<QPoint> m_dragOffset;
    std::uint64_t m_messageGeneration = 0;
    std::int64_t m_tiledRows = 0;
};
