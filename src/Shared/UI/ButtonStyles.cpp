#include "Shared/UI/ButtonStyles.h"

#include "Platform/Permissions.h"
#include "Shared/UI/HoverReader.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOption>

#include <algorithm>

namespace {

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

QColor mixColor(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(mix(a.redF(), b.redF(), t)), float(mix(a.greenF(), b.greenF(), t)),
                            float(mix(a.blueF(), b.blueF(), t)), float(mix(a.alphaF(), b.alphaF(), t)));
}

// Chip fill opacities: pressed, hovered, at rest.
struct ChipOpacities {
    double pressed, hovered, rest;
};
constexpr ChipOpacities destructiveChip{1.0, 0.95, 0.8};
constexpr ChipOpacities plainChip{0.2, 0.14, 0.08};

OperatingSystemVersion runningSystemVersion() { return SystemPermissions::current().operatingSystemVersion(); }

}  // namespace

QPainterPath ButtonShape::path(const QRectF& rect) const
{
    QPainterPath p;
    switch (kind) {
    case roundedRectangle: p.addRoundedRect(rect, radius, radius); break;
    case capsule: {
        const double r = std::min(rect.width(), rect.height()) / 2;
        p.addRoundedRect(rect, r, r);
        break;
    }
    case circle: {
        const double side = std::min(rect.width(), rect.height());
        p.addEllipse(QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side));
        break;
    }
    }
    return p;
}

QColor hoverTintColor(double hover, bool pressed, Theme::ColorScheme scheme)
{
    const bool dark = scheme == Theme::ColorScheme::dark;
    const double b = dark ? 0.1 : 0.06;
    const double k = pressed ? 2.0 : hover;
    return withAlpha(dark ? QColor(Qt::white) : QColor(Qt::black), k * b);
}

ButtonLook buttonLook(const ButtonStyle& style, double hover, bool pressed, const QPalette& palette)
{
    ButtonLook look;
    const QColor primary = Theme::primaryLabel(palette);
    const QColor secondary = Theme::secondaryLabel(palette);
    if (const auto* chip = std::get_if<ChipButtonStyle>(&style)) {
        const ChipOpacities o = chip->destructive ? destructiveChip : plainChip;
        const double opacity = pressed ? o.pressed : mix(o.rest, o.hovered, hover);
        const QColor base = chip->destructive ? Theme::tint(Theme::Tint::red, palette) : primary;
        look.fill = withAlpha(base, opacity);
        if (chip->destructive)
            look.labelColor = QColor(Qt::white);
        else
            look.labelColor = pressed ? primary : mixColor(secondary, primary, hover);
    } else if (std::get_if<HoverTintStyle>(&style)) {
        look.overlay = hoverTintColor(hover, pressed, Theme::colorScheme(palette));
    } else if (const auto* link = std::get_if<HoverLinkStyle>(&style)) {
        look.labelColor = link->color;
        look.underline = hover >= 0.5;
        look.opacity = pressed ? 0.6 : 1.0;
    } else if (const auto* icon = std::get_if<HoverIconStyle>(&style)) {
        look.labelColor = mixColor(secondary, icon->color, hover);
        look.opacity = pressed ? 0.6 : 1.0;
    } else if (const auto* filter = std::get_if<SearchFilterStyle>(&style)) {
        look.font = Theme::systemFont(12, filter->selected ? QFont::Medium : QFont::Normal);
        look.labelColor = filter->selected ? primary : secondary;
        if (filter->selected)
            look.fill = filter->tinted ? withAlpha(Theme::tint(Theme::Tint::accent, palette), 0.19) : withAlpha(primary, 0.1);
        else
            look.fill = withAlpha(primary, pressed ? 0.12 : 0.07 * hover);
    } else if (const auto* tool = std::get_if<SearchPanelToolStyle>(&style)) {
        const QColor accent = Theme::tint(Theme::Tint::accent, palette);
        look.labelColor = tool->active ? accent : secondary;
        look.fill = tool->active ? withAlpha(accent, 0.15) : withAlpha(primary, pressed ? 0.13 : 0.08 * hover);
    }
    return look;
}

std::optional<ButtonShape> fillShape(const ButtonStyle& style)
{
    if (const auto* chip = std::get_if<ChipButtonStyle>(&style)) return chip->shape;
    if (const auto* filter = std::get_if<SearchFilterStyle>(&style)) return ButtonShape::rounded(filter->radius);
    if (std::holds_alternative<SearchPanelToolStyle>(style)) return ButtonShape::rounded(6);
    return std::nullopt;
}

ButtonShape nativeHoverShape(ControlSize size)
{
    switch (size) {
    case ControlSize::mini: return ButtonShape::rounded(4);
    case ControlSize::small: return ButtonShape::rounded(5);
    case ControlSize::large:
    case ControlSize::extraLarge: return ButtonShape::capsuleShape();
    case ControlSize::regular: break;
    }
    return ButtonShape::rounded(6);
}

bool linkCursorAvailable() { return runningSystemVersion().isAtLeast(15); }
bool nativeButtonHoverAvailable() { return runningSystemVersion().isAtLeast(26); }

void linkCursor(QWidget* widget)
{
    if (widget && linkCursorAvailable()) widget->setCursor(Qt::PointingHandCursor);
}

// MARK: StyledButton

StyledButton::StyledButton(ButtonStyle style, const QString& text, QWidget* parent)
    : QAbstractButton(parent), m_style(std::move(style)), m_hover(new HoverReader(this))
{
    setText(text);
    setFocusPolicy(Qt::TabFocus);
    if (std::holds_alternative<HoverLinkStyle>(m_style)) linkCursor(this);
}

void StyledButton::setButtonStyle(ButtonStyle style)
{
    m_style = std::move(style);
    updateGeometry();
    update();
}

ButtonLook StyledButton::look() const { return buttonLook(m_style, m_hover->amount(), isDown(), palette()); }

QMargins StyledButton::labelMargins() const
{
    if (std::holds_alternative<ChipButtonStyle>(m_style)) return {10, 4, 10, 4};
    if (std::holds_alternative<HoverTintStyle>(m_style)) return {6, 3, 6, 3};
    if (std::holds_alternative<SearchFilterStyle>(m_style)) return {7, 3, 7, 3};
    return {};
}

QSize StyledButton::sizeHint() const
{
    const QFontMetrics fm(look().font.value_or(font()));
    int width = text().isEmpty() ? 0 : fm.horizontalAdvance(text());
    int height = fm.height();
    if (!icon().isNull()) {
        width += iconSize().width() + (text().isEmpty() ? 0 : 4);
        height = std::max(height, iconSize().height());
    }
    const QMargins m = labelMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

bool StyledButton::hitButton(const QPoint& pos) const
{
    if (const auto* chip = std::get_if<ChipButtonStyle>(&m_style)) return chip->shape.path(rect()).contains(pos);
    return rect().contains(pos);
}

void StyledButton::paintEvent(QPaintEvent*)
{
    const ButtonLook l = look();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (l.fill && l.fill->alpha() > 0)
        if (const std::optional<ButtonShape> shape = fillShape(m_style)) p.fillPath(shape->path(QRectF(rect())), *l.fill);
    p.setOpacity(l.opacity);
    const QColor labelColor = l.labelColor.value_or(palette().color(QPalette::WindowText));
    const QRect inner = rect().marginsRemoved(labelMargins());
    int x = inner.left();
    const int contentWidth = sizeHint().width() - labelMargins().left() - labelMargins().right();
    x += std::max(0, (inner.width() - contentWidth) / 2);
    // A symbol alone sits in the middle of the button, however narrow it was made.
    const bool iconOnly = text().isEmpty();
    if (!icon().isNull()) {
        const QSize is = iconSize();
        const QPixmap pm = icon().pixmap(is, devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
        // A monochrome symbol takes the label's colour.
        QImage img = pm.toImage();
        {
            QPainter ip(&img);
            ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
            ip.fillRect(img.rect(), labelColor);
        }
        const QPoint at = iconOnly ? QPoint((width() - is.width()) / 2, (height() - is.height()) / 2)
                                   : QPoint(x, inner.center().y() - is.height() / 2 + 1);
        p.drawImage(QRect(at, is), img);
        x += is.width() + 4;
    }
    if (!text().isEmpty()) {
        QFont f = l.font.value_or(font());
        f.setUnderline(l.underline);
        p.setFont(f);
        p.setPen(labelColor);
        p.drawText(QRect(x, inner.top(), inner.right() - x + 1, inner.height()),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    }
    p.setOpacity(1.0);
    if (l.overlay) {
        const auto& tint = std::get<HoverTintStyle>(m_style);
        p.fillPath(tint.shape.path(QRectF(rect())), *l.overlay);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

// MARK: HoverTintOverlay

HoverTintOverlay::HoverTintOverlay(QWidget* target, ButtonShape shape, bool followPressed)
    : QWidget(target), m_target(target), m_shape(shape), m_followPressed(followPressed), m_hover(new HoverReader(target))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(target->rect());
    target->installEventFilter(this);
    connect(m_hover, &HoverReader::amountChanged, this, qOverload<>(&QWidget::update));
    if (auto* button = qobject_cast<QAbstractButton*>(target)) {
        connect(button, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
        connect(button, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
    }
    raise();
    show();
}

QColor HoverTintOverlay::currentColor() const
{
    bool pressed = false;
    if (m_followPressed)
        if (auto* button = qobject_cast<QAbstractButton*>(m_target.data())) pressed = button->isDown();
    return hoverTintColor(m_hover->amount(), pressed, Theme::colorScheme(palette()));
}

bool HoverTintOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target && event->type() == QEvent::Resize) setGeometry(m_target->rect());
    if (watched == m_target && event->type() == QEvent::ChildAdded) raise();
    return QWidget::eventFilter(watched, event);
}

void HoverTintOverlay::paintEvent(QPaintEvent*)
{
    const QColor c = currentColor();
    if (c.alpha() == 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(m_shape.path(QRectF(rect())), c);
}

HoverTintOverlay* nativeButtonHover(QAbstractButton* button, ControlSize size)
{
    if (!button || !nativeButtonHoverAvailable()) return nullptr;
    return new HoverTintOverlay(button, nativeHoverShape(size), false);
}
