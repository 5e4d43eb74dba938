#pragma once

#include "Capture/AnnotationStyle.h"
#include "Capture/CaptureToolbar.h"

#include <QAbstractButton>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

// A borderless button that knows whether the pointer is over it. `hovered` follows entering and
// leaving, and is worked out afresh from the pointer's position after the button is shown, hidden
// (itself or an ancestor) or moved; it is false while the button is hidden. The button repaints
// only when `hovered` changes. Knows nothing of the toolbar: the pins' close button is one too.
class CaptureHoverButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CaptureHoverButton(QWidget* parent = nullptr);

    bool hovered() const { return m_hovered; }
    // Works `hovered` out from the pointer's current position.
    void updateHover();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void setHovered(bool hovered);

private:
    bool m_hovered = false;
};

// A button of the capture toolbar: a rounded background and a glyph tinted by its state, or a
// small preview of the current annotation style in place of the glyph.
class CaptureToolButton : public CaptureHoverButton {
    Q_OBJECT
public:
    CaptureToolButton(CaptureToolbar::Action action, const QString& name, const QString& symbol, QWidget* parent = nullptr);

    const CaptureToolbar::Action& command() const { return m_command; }
    bool primary() const { return m_primary; }
    const std::optional<QString>& glyph() const { return m_glyph; }
    // Shows the symbol `name` (15 points, bold for the primary button); nothing when unchanged.
    void setGlyph(const QString& name);
    const std::optional<AnnotationStyle>& stylePreview() const { return m_stylePreview; }
    void setStylePreview(std::optional<AnnotationStyle> style);

    // The accessibility value: the style's description for the style button, the ends or head
    // title for those buttons, "1" or "0" for an on-off button; none at first.
    const std::optional<QString>& accessibleValue() const { return m_accessibleValue; }
    void setAccessibleValue(std::optional<QString> value) { m_accessibleValue = std::move(value); }

    // How often a glyph image was loaded (tests).
    int glyphLoads() const { return m_glyphLoads; }

    // The background and ink of the button's current state.
    struct Colors {
        QColor background;
        QColor ink;
    };
    Colors colors() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawPreview(QPainter& p, const QColor& ink) const;
    void drawGlyph(QPainter& p, const QImage& mask, const QColor& ink) const;

    CaptureToolbar::Action m_command;
    bool m_primary = false;
    std::optional<QString> m_glyph;
    QImage m_glyphImage;
    std::optional<AnnotationStyle> m_stylePreview;
    std::optional<QString> m_accessibleValue;
    int m_glyphLoads = 0;
};

// The rounded plate behind a row of toolbar buttons. Never the target of a click.
class CaptureToolbarCard : public QWidget {
    Q_OBJECT
public:
    explicit CaptureToolbarCard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
};
