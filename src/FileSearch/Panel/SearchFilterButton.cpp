#include "FileSearch/Panel/SearchFilterButton.h"

#include "Shared/UI/HoverReader.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double filterSymbolPoints = 11;
constexpr double filterCheckPoints = 9;
constexpr int filterCheckGap = 6;

// A filter button as assistive technology sees it: a button named by its title that carries the
// selected state while its filter is in force.
class SearchFilterButtonAccessible : public QAccessibleWidget {
public:
    explicit SearchFilterButtonAccessible(SearchFilterButton* button) : QAccessibleWidget(button, QAccessible::Button) { }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) return button()->accessibleName().isEmpty() ? button()->title() : button()->accessibleName();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = button()->isSelected();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && button()->isEnabled()) button()->click();
    }

private:
    SearchFilterButton* button() const { return static_cast<SearchFilterButton*>(widget()); }
};

QAccessibleInterface* searchFilterButtonAccessible(const QString&, QObject* object)
{
    if (auto* button = qobject_cast<SearchFilterButton*>(object)) return new SearchFilterButtonAccessible(button);
    return nullptr;
}

}  // namespace

SearchFilterButton::SearchFilterButton(const QString& title, Look look, SearchFilterStyle style, QWidget* parent)
    : QAbstractButton(parent), m_look(std::move(look)), m_style(style), m_hover(new HoverReader(this))
{
    static const bool installed = [] {
        QAccessible::installFactory(searchFilterButtonAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setText(title);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(m_look.fillsWidth ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(m_look.height);
    connect(m_hover, &HoverReader::amountChanged, this, qOverload<>(&QWidget::update));
}

void SearchFilterButton::setLabelLook(const Look& look)
{
    const bool resized = look.height != m_look.height || look.symbol != m_look.symbol || look.checked != m_look.checked
                         || look.padding != m_look.padding || look.spacing != m_look.spacing
                         || look.iconFrame != m_look.iconFrame;
    m_look = look;
    setFixedHeight(m_look.height);
    if (resized) updateGeometry();
    update();
}

void SearchFilterButton::setFilterStyle(const SearchFilterStyle& style)
{
    if (style.selected == m_style.selected && style.tinted == m_style.tinted && style.radius == m_style.radius) return;
    m_style = style;
    updateGeometry();  // the font's weight follows the selection
    update();
}

ButtonLook SearchFilterButton::look() const { return buttonLook(m_style, m_hover->amount(), isDown(), palette()); }

QFont SearchFilterButton::titleFont() const { return look().font.value_or(font()); }

int SearchFilterButton::symbolWidth() const
{
    if (!m_look.symbol) return 0;
    return int(std::ceil(m_look.iconFrame > 0 ? m_look.iconFrame : filterSymbolPoints)) + m_look.spacing;
}

int SearchFilterButton::checkWidth() const { return m_look.checked ? filterCheckGap + int(filterCheckPoints) : 0; }

QSize SearchFilterButton::sizeHint() const
{
    const int title = QFontMetrics(titleFont()).horizontalAdvance(text()) + 1;
    return {m_look.padding * 2 + symbolWidth() + title + checkWidth(), m_look.height};
}

QSize SearchFilterButton::minimumSizeHint() const
{
    // The title may be cut in the middle but never wraps: a sidebar row can shrink to its symbol.
    if (m_look.fillsWidth) return {m_look.padding * 2 + symbolWidth() + checkWidth(), m_look.height};
    return sizeHint();
}

QRect SearchFilterButton::titleRect() const
{
    const int left = m_look.padding + symbolWidth();
    const int right = width() - m_look.padding - checkWidth();
    return QRect(left, 0, std::max(0, right - left), height());
}

QString SearchFilterButton::shownTitle() const
{
    return QFontMetrics(titleFont()).elidedText(text(), Qt::ElideMiddle, titleRect().width() + 1);
}

void SearchFilterButton::paintEvent(QPaintEvent*)
{
    const ButtonLook l = look();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (l.fill && l.fill->alpha() > 0) {
        QPainterPath shape;
        const double radius = std::min(m_style.radius, height() / 2.0);
        shape.addRoundedRect(QRectF(rect()), radius, radius);
        p.fillPath(shape, *l.fill);
    }
    const QColor colour = l.labelColor.value_or(palette().color(QPalette::WindowText));
    if (m_look.symbol) {
        const QPixmap symbol = Symbol::pixmap(*m_look.symbol, filterSymbolPoints, QFont::Normal, colour, devicePixelRatioF());
        const QSizeF size = QSizeF(symbol.size()) / symbol.devicePixelRatio();
        const double frame = m_look.iconFrame > 0 ? m_look.iconFrame : filterSymbolPoints;
        p.drawPixmap(QPointF(m_look.padding + (frame - size.width()) / 2, (height() - size.height()) / 2), symbol);
    }
    p.setFont(l.font.value_or(font()));
    p.setPen(colour);
    p.drawText(titleRect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shownTitle());
    if (m_look.checked) {
        const QPixmap check = Symbol::pixmap(QStringLiteral("checkmark"), filterCheckPoints, QFont::DemiBold,
                                             Theme::tint(Theme::Tint::accent, palette()), devicePixelRatioF());
        const QSizeF size = QSizeF(check.size()) / check.devicePixelRatio();
        p.drawPixmap(QPointF(width() - m_look.padding - size.width(), (height() - size.height()) / 2), check);
    }
    if (hasFocus()) {
        QColor ring = Theme::tint(Theme::Tint::accent, palette());
        ring.setAlphaF(0.6f);
        p.setPen(QPen(ring, 1.5));
        p.setBrush(Qt::NoBrush);
        const double radius = std::min(m_style.radius, height() / 2.0);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    }
}
