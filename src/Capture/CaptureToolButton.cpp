#include "Capture/CaptureToolButton.h"

#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include <cmath>

namespace {

QColor toolWithAlpha(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return c;
}

// A mix towards black by `level`.
QColor toolShadow(const QColor& c, double level)
{
    return QColor::fromRgbF(float(c.redF() * (1 - level)), float(c.greenF() * (1 - level)), float(c.blueF() * (1 - level)),
                            c.alphaF());
}

QColor toolSeparator(const QPalette& palette) { return toolWithAlpha(Theme::primaryLabel(palette), 0.12); }

double toolDeviceScale(const QWidget* w)
{
    const QWidget* top = w->window();
    return top && top->windowHandle() ? top->windowHandle()->devicePixelRatio() : 1;
}

}  // namespace

// --- Hover button ---------------------------------------------------------------------------------

CaptureHoverButton::CaptureHoverButton(QWidget* parent) : QAbstractButton(parent) { setAttribute(Qt::WA_Hover); }

void CaptureHoverButton::setHovered(bool hovered)
{
    if (hovered == m_hovered) return;
    m_hovered = hovered;
    QWidget::update();
}

void CaptureHoverButton::updateHover()
{
    if (!isVisible() || !window()->windowHandle()) {
        setHovered(false);
        return;
    }
    setHovered(rect().contains(mapFromGlobal(QCursor::pos())));
}

bool CaptureHoverButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter: setHovered(true); break;
    case QEvent::Leave: setHovered(false); break;
    case QEvent::Show:
    case QEvent::Move: {
        const bool result = QAbstractButton::event(event);
        updateHover();
        return result;
    }
    case QEvent::Hide: setHovered(false); break;
    default: break;
    }
    return QAbstractButton::event(event);
}

void CaptureHoverButton::paintEvent(QPaintEvent*)
{
    if (icon().isNull()) return;
    QPainter p(this);
    const QSize size = iconSize();
    icon().paint(&p, QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

// --- Tool button ----------------------------------------------------------------------------------

CaptureToolButton::CaptureToolButton(CaptureToolbar::Action action, const QString& name, const QString& symbol, QWidget* parent)
    : CaptureHoverButton(parent), m_command(action)
{
    using C = CaptureToolbar::Action::Command;
    m_primary = action.command == C::copy;
    // The tools, select and redaction toggle; the others are momentary.
    setCheckable(action.command == C::tool || action.command == C::select || action.command == C::redact);
    setToolTip(name);
    setAccessibleName(name);
    setFocusPolicy(Qt::TabFocus);
    setGlyph(symbol);
}

void CaptureToolButton::setGlyph(const QString& name)
{
    if (m_glyph == name) return;
    m_glyph = name;
    ++m_glyphLoads;
    // A mask in black, tinted with the ink of the state when drawn; a name without a symbol
    // gives no image (and draws nothing).
    m_glyphImage = Symbol::image(name, 15, m_primary ? QFont::Bold : QFont::Medium, Qt::black, toolDeviceScale(this));
    QWidget::update();
}

void CaptureToolButton::setStylePreview(std::optional<AnnotationStyle> style)
{
    if (style == m_stylePreview) return;
    m_stylePreview = std::move(style);
    QWidget::update();
}

CaptureToolButton::Colors CaptureToolButton::colors() const
{
    const QColor accent = Theme::tint(Theme::Tint::accent, palette());
    const QColor label = Theme::primaryLabel(palette());
    const bool pressed = isDown();
    if (!isEnabled()) return {Qt::transparent, toolWithAlpha(label, 0.45)};
    if (m_primary) return {pressed ? toolShadow(accent, 0.25) : hovered() ? toolShadow(accent, 0.13) : accent, Qt::white};
    if (isChecked()) return {toolWithAlpha(accent, pressed ? 0.34 : hovered() ? 0.25 : 0.17), accent};
    return {toolWithAlpha(label, pressed ? 0.2 : hovered() ? 0.11 : 0), label};
}

void CaptureToolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Colors c = colors();
    p.setPen(Qt::NoPen);
    p.setBrush(c.background);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    if (hasFocus()) {
        p.setPen(QPen(toolWithAlpha(Theme::tint(Theme::Tint::accent, palette()), 0.6), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
    if (m_stylePreview) {
        drawPreview(p, c.ink);
        return;
    }
    drawGlyph(p, m_glyphImage, c.ink);
}

void CaptureToolButton::drawGlyph(QPainter& p, const QImage& mask, const QColor& ink) const
{
    if (mask.isNull()) return;
    QImage tinted = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter t(&tinted);
        t.setCompositionMode(QPainter::CompositionMode_SourceIn);
        t.fillRect(tinted.rect(), ink);
    }
    const double scale = toolDeviceScale(this);
    const QSizeF size(mask.width() / mask.devicePixelRatio(), mask.height() / mask.devicePixelRatio());
    // Centred, on whole device pixels.
    const double x = std::round((width() - size.width()) / 2 * scale) / scale;
    const double y = std::round((height() - size.height()) / 2 * scale) / scale;
    p.drawImage(QRectF(QPointF(x, y), size), tinted);
}

void CaptureToolButton::drawPreview(QPainter& p, const QColor& ink) const
{
    const QPointF mid = QRectF(rect()).center();
    const QColor separator = toolSeparator(palette());
    p.setPen(QPen(separator, 1));
    const AnnotationStyle::Value& v = m_stylePreview->value();
    if (const auto* stroke = std::get_if<AnnotationStroke>(&v)) {
        static constexpr double heights[] = {3, 5, 7, 10};
        const double h = heights[stroke->width.value()];
        p.setBrush(stroke->color.color());
        p.drawRoundedRect(QRectF(mid.x() - 10, mid.y() - h / 2, 20, h), h / 2, h / 2);
    } else if (const auto* lettering = std::get_if<AnnotationStyle::Lettering>(&v)) {
        p.setBrush(lettering->lettering.color.contrastingInk());
        p.drawRoundedRect(QRectF(rect()).adjusted(5, 5, -5, -5), 5, 5);
        const bool bold = lettering->text && lettering->text->bold;
        const QFont font = Theme::systemFont(lettering->lettering.size.rawValue() / 5.0 + 10,
                                             bold ? QFont::Bold : QFont::DemiBold);
        const QFontMetricsF m(font);
        const QString letter = QStringLiteral("A");
        const QSizeF text(m.horizontalAdvance(letter), m.height());
        p.setFont(font);
        p.setPen(lettering->lettering.color.color());
        p.drawText(
            QRectF(std::floor(mid.x() - text.width() / 2), std::floor(mid.y() - text.height() / 2), text.width(), text.height()),
            Qt::AlignCenter, letter);
    } else if (const auto* fill = std::get_if<AnnotationColor>(&v)) {
        p.setBrush(fill->color());
        p.drawRoundedRect(QRectF(mid.x() - 9, mid.y() - 7, 18, 14), 3, 3);
    } else if (const auto* mosaic = std::get_if<AnnotationMosaicStyle>(&v)) {
        const QString name = mosaic->mode.value() == AnnotationMosaicStyle::Mode::blur ? QStringLiteral("drop.halffull")
                                                                                       : QStringLiteral("checkerboard.rectangle");
        drawGlyph(p, Symbol::image(name, 14, QFont::Medium, Qt::black, toolDeviceScale(this)), ink);
    } else if (const auto* spotlight = std::get_if<AnnotationSpotlightStyle>(&v)) {
        p.setBrush(toolWithAlpha(Theme::primaryLabel(palette()), spotlight->shade.rawValue() / 100.0));
        p.drawRoundedRect(QRectF(mid.x() - 9, mid.y() - 7, 18, 14), 3, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Window));
        p.drawRoundedRect(QRectF(mid.x() - 4, mid.y() - 3, 8, 6), 1.5, 1.5);
    }
}

// --- Card ------------------------------------------------------------------------------------------

CaptureToolbarCard::CaptureToolbarCard(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void CaptureToolbarCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double hairline = 1 / toolDeviceScale(this);
    p.setPen(QPen(toolSeparator(palette()), hairline));
    p.setBrush(palette().color(QPalette::Window));
    p.drawRoundedRect(QRectF(rect()).adjusted(hairline / 2, hairline / 2, -hairline / 2, -hairline / 2), 12, 12);
}

void CaptureToolbarCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) QWidget::update();
}
