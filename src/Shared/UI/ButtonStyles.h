#pragma once

#include "Shared/UI/Theme.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPalette>
#include <QPointer>

#include <optional>
#include <variant>

class HoverReader;

// The shape a chip is filled with or a hover tint covers.
struct ButtonShape {
    enum Kind { roundedRectangle, capsule, circle };
    Kind kind = roundedRectangle;
    double radius = 0;  // rounded rectangle only

    static ButtonShape rounded(double radius) { return {roundedRectangle, radius}; }
    static ButtonShape capsuleShape() { return {capsule, 0}; }
    static ButtonShape circleShape() { return {circle, 0}; }
    QPainterPath path(const QRectF& rect) const;
    bool operator==(const ButtonShape&) const = default;
};

// The four button styles. Each draws its button from the label and the pressed flag, with the
// hover flag of the button's HoverReader.
struct ChipButtonStyle {
    ButtonShape shape;
    bool destructive = false;
};
struct HoverTintStyle {
    ButtonShape shape;
};
struct HoverLinkStyle {
    std::optional<QColor> color;  // none: the colour the label inherits
};
struct HoverIconStyle {
    QColor color;  // the label's colour while hovered
};
// The search panel's filter buttons: 12 pt, medium when selected; a rounded fill of `radius` in
// the accent colour at 0.19 (selected and tinted) or the primary colour at 0.1 (selected), else
// the primary colour at 0.12 pressed, 0.07 hovered and none at rest. The whole rectangle hits.
struct SearchFilterStyle {
    bool selected = false;
    bool tinted = false;
    double radius = 6;
};
// The search panel's small tool buttons: the label in the accent colour when `active`, else
// secondary; a fill of radius 6 in the accent colour at 0.15 when active, else the primary colour
// at 0.13 pressed, 0.08 hovered and none at rest. The whole rectangle hits.
struct SearchPanelToolStyle {
    bool active = false;
};
using ButtonStyle = std::variant<ChipButtonStyle, HoverTintStyle, HoverLinkStyle, HoverIconStyle, SearchFilterStyle,
                                 SearchPanelToolStyle>;

// What one frame of a styled button paints, from the hover amount (0…1, animated) and the pressed
// flag. Pressed beats hovered.
struct ButtonLook {
    std::optional<QColor> fill;  // the shape behind the label (chips)
    std::optional<QColor> overlay;  // the tint over the label (hover tint); takes no clicks
    std::optional<QColor> labelColor;  // none: the inherited text colour
    bool underline = false;
    double opacity = 1.0;
    std::optional<QFont> font;  // none: the button's own font
    bool operator==(const ButtonLook&) const = default;
};
ButtonLook buttonLook(const ButtonStyle& style, double hover, bool pressed, const QPalette& palette);
// The shape a style fills behind its label; none for the styles without a fill.
std::optional<ButtonShape> fillShape(const ButtonStyle& style);

// The hover tint: `shape` filled with white (dark scheme) or black (light) at k × b, where b is
// 0.1 (dark) or 0.06 (light) and k is 2 while pressed, else the hover amount.
QColor hoverTintColor(double hover, bool pressed, Theme::ColorScheme scheme);

// The standard control sizes, and the tint shape that a native button of each size gets.
enum class ControlSize { mini, small, regular, large, extraLarge };
ButtonShape nativeHoverShape(ControlSize size);

// System-version gates, read from the permissions facility: the pointing hand over links (macOS 15
// and later) and the hover tint on native buttons (macOS 26 and later).
bool linkCursorAvailable();
bool nativeButtonHoverAvailable();

// Gives `widget` the pointing-hand pointer while the pointer is over it, where linkCursorAvailable().
void linkCursor(QWidget* widget);

// A button drawn with one of the styles: the label is its text and icon. Chips take clicks on
// their whole shape, links and icons on the label's frame.
class StyledButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit StyledButton(ButtonStyle style, const QString& text = {}, QWidget* parent = nullptr);

    const ButtonStyle& buttonStyle() const { return m_style; }
    void setButtonStyle(ButtonStyle style);
    HoverReader& hoverReader() const { return *m_hover; }
    // The look of the current frame.
    ButtonLook look() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QMargins labelMargins() const;

    ButtonStyle m_style;
    HoverReader* m_hover;
};

// A tint over another control, following its hover state; it takes no clicks, which reach the
// control underneath. `pressed` tells whether the control is pressed (none: never).
class HoverTintOverlay : public QWidget {
    Q_OBJECT
public:
    HoverTintOverlay(QWidget* target, ButtonShape shape, bool followPressed);
    HoverReader& hoverReader() const { return *m_hover; }
    QColor currentColor() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_target;
    ButtonShape m_shape;
    bool m_followPressed;
    HoverReader* m_hover;
};

// Adds the hover tint of its control size to a standard push button (or a shortcut recorder),
// where nativeButtonHoverAvailable(); returns the overlay, or none.
HoverTintOverlay* nativeButtonHover(QAbstractButton* button, ControlSize size = ControlSize::regular);
