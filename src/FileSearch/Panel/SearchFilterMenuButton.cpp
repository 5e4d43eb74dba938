#include "FileSearch/Panel/SearchFilterMenuButton.h"

#include "Shared/UI/HoverReader.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int menuRowPadding = 7;
constexpr int menuRowSpacing = 6;
constexpr int menuRowIconFrame = 15;
constexpr int menuRowChevron = 8;
constexpr int menuRowMinimumGap = 4;
constexpr int menuBelowRow = 3;

QFont menuRowFont() { return Theme::systemFont(12); }

// The trigger as assistive technology sees it: a menu button named by the filter's title whose
// value is the current choice.
class FilterMenuTriggerAccessible : public QAccessibleWidget {
public:
    explicit FilterMenuTriggerAccessible(SearchFilterMenuButton::Trigger* trigger)
        : QAccessibleWidget(trigger, QAccessible::ButtonMenu)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) return trigger()->value.value_or(QString());
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {showMenuAction()}; }
    void doAction(const QString& name) override
    {
        if (name == showMenuAction() && trigger()->isEnabled()) trigger()->openMenu();
    }

private:
    SearchFilterMenuButton::Trigger* trigger() const { return static_cast<SearchFilterMenuButton::Trigger*>(widget()); }
};

QAccessibleInterface* filterMenuTriggerAccessible(const QString&, QObject* object)
{
    if (auto* trigger = qobject_cast<SearchFilterMenuButton::Trigger*>(object)) return new FilterMenuTriggerAccessible(trigger);
    return nullptr;
}

}  // namespace

// MARK: Trigger

SearchFilterMenuTrigger::SearchFilterMenuTrigger(QWidget* parent) : QAbstractButton(parent), m_hover(new HoverReader(this))
{
    static const bool installed = [] {
        QAccessible::installFactory(filterMenuTriggerAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, &SearchFilterMenuTrigger::openMenu);
}

void SearchFilterMenuTrigger::openMenu()
{
    if (m_menu) m_menu->close();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* item : items()) {
        item->setParent(menu);
        menu->addAction(item);
    }
    menu->setMinimumWidth(width());
    m_menu = menu;
    menu->popup(mapToGlobal(QPoint(0, height() + menuBelowRow)));
}

void SearchFilterMenuButton::update(Trigger& trigger, bool isEnabled, const QString& title, const std::optional<QString>& value,
                                    const QString& help, Items items)
{
    trigger.items = std::move(items);
    trigger.setEnabled(isEnabled);
    trigger.setToolTip(help);
    trigger.setAccessibleName(title);
    trigger.value = value;
    trigger.setAccessibleDescription(QString());
}

// MARK: Row

SearchFilterMenuRow::SearchFilterMenuRow(bool onTop, int rowHeight, QWidget* parent)
    : QWidget(parent), m_onTop(onTop), m_rowHeight(rowHeight), m_trigger(new SearchFilterMenuButton::Trigger(this))
{
    setFont(menuRowFont());
    setSizePolicy(onTop ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(onTop ? rowHeight : std::max(rowHeight, 28));
    connect(&m_trigger->hoverReader(), &HoverReader::amountChanged, this, qOverload<>(&QWidget::update));
}

void SearchFilterMenuRow::set(const QString& title, const std::optional<QString>& value, const QString& symbol, bool active,
                              const std::optional<QString>& help, SearchFilterMenuButton::Items items)
{
    const bool resized = title != m_title || value != m_value;
    m_title = title;
    m_value = value;
    m_symbol = symbol;
    m_active = active;
    SearchFilterMenuButton::update(*m_trigger, isEnabled(), title, value, help.value_or(title), std::move(items));
    if (resized) updateGeometry();
    update();
}

int SearchFilterMenuRow::valueWidth() const
{
    if (!m_value) return 0;
    return std::min(QFontMetrics(font()).horizontalAdvance(*m_value) + 1, int(valueLimit()));
}

QSize SearchFilterMenuRow::sizeHint() const
{
    const QFontMetrics fm(font());
    int w = menuRowPadding * 2 + menuRowIconFrame + menuRowSpacing + fm.horizontalAdvance(m_title) + 1;
    if (!m_onTop) w += menuRowSpacing + menuRowMinimumGap;
    if (m_value) w += menuRowSpacing + valueWidth();
    w += menuRowSpacing + menuRowChevron;
    return {w, height()};
}

QSize SearchFilterMenuRow::minimumSizeHint() const { return sizeHint(); }

QRect SearchFilterMenuRow::titleRect() const
{
    const int left = menuRowPadding + menuRowIconFrame + menuRowSpacing;
    return QRect(left, 0, QFontMetrics(font()).horizontalAdvance(m_title) + 1, height());
}

QRect SearchFilterMenuRow::chevronRect() const
{
    // On the strip the parts follow each other; in the sidebar the chevron sits at the right edge.
    int left;
    if (m_onTop) {
        left = titleRect().right() + 1 + menuRowSpacing;
        if (m_value) left += valueWidth() + menuRowSpacing;
    } else {
        left = width() - menuRowPadding - menuRowChevron;
    }
    return QRect(left, 0, menuRowChevron, height());
}

QRect SearchFilterMenuRow::valueRect() const
{
    if (!m_value) return {};
    const int w = valueWidth();
    return QRect(chevronRect().left() - menuRowSpacing - w, 0, w, height());
}

QString SearchFilterMenuRow::shownValue() const
{
    if (!m_value) return {};
    return QFontMetrics(font()).elidedText(*m_value, Qt::ElideMiddle, valueRect().width());
}

void SearchFilterMenuRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_trigger->setGeometry(rect());
}

void SearchFilterMenuRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) m_trigger->setEnabled(isEnabled());
}

void SearchFilterMenuRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = Theme::primaryLabel(palette());
    const double hover = m_trigger->isEnabled() ? m_trigger->hoverReader().amount() : 0;
    if (hover > 0) {
        QColor fill = primary;
        fill.setAlphaF(float(0.07 * hover));
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 5, 5);
        p.fillPath(shape, fill);
    }
    const QColor secondary = Theme::secondaryLabel(palette());
    const QPixmap icon = Symbol::pixmap(m_symbol, 11, QFont::Normal, secondary, devicePixelRatioF());
    QSizeF size = QSizeF(icon.size()) / icon.devicePixelRatio();
    p.drawPixmap(QPointF(menuRowPadding + (menuRowIconFrame - size.width()) / 2, (height() - size.height()) / 2), icon);
    p.setFont(font());
    p.setPen(secondary);
    p.drawText(titleRect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_title);
    if (m_value) {
        p.setPen(m_active ? Theme::tint(Theme::Tint::accent, palette()) : secondary);
        p.drawText(valueRect(), Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, shownValue());
    }
    const QPixmap chevron = Symbol::pixmap(QStringLiteral("chevron.down"), menuRowChevron, QFont::Medium, secondary,
                                           devicePixelRatioF());
    size = QSizeF(chevron.size()) / chevron.devicePixelRatio();
    const QRect c = chevronRect();
    p.drawPixmap(QPointF(c.left() + (c.width() - size.width()) / 2, (height() - size.height()) / 2), chevron);
}
