#include "Shared/UI/SettingsAnchor.h"

#include "Shared/UI/SettingsSelection.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QVariant>
#include <QVariantAnimation>

namespace {

const char* const selectionProperty = "tovraneSettingsSelection";
const char* const anchorProperty = "tovraneSettingsAnchor";

}  // namespace

namespace SettingsEnvironment {

void setSelection(QWidget* root, SettingsSelection* selection)
{
    root->setProperty(selectionProperty, QVariant::fromValue(reinterpret_cast<quintptr>(selection)));
}

SettingsSelection* selection(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(selectionProperty);
        if (value.isValid()) return reinterpret_cast<SettingsSelection*>(value.value<quintptr>());
    }
    return nullptr;
}

}  // namespace SettingsEnvironment

QWidget* settingsAnchor(QWidget* widget, std::optional<SettingsItem::ID> id)
{
    if (!widget || !id) return widget;
    widget->setProperty(anchorProperty, SettingsItem::rawValue(*id));
    new SettingsAnchorHighlight(widget, *id);
    return widget;
}

std::optional<SettingsItem::ID> settingsAnchorOf(const QWidget* widget)
{
    const QVariant value = widget ? widget->property(anchorProperty) : QVariant();
    if (!value.isValid()) return std::nullopt;
    return SettingsItem::fromRawValue(value.toString());
}

SettingsAnchorHighlight::SettingsAnchorHighlight(QWidget* anchored, SettingsItem::ID id)
    : QWidget(anchored->parentWidget()), m_anchored(anchored), m_id(id), m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_animation->setDuration(fadeMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_amount = value.toDouble();
        QWidget::update();
    });
    // The highlight goes with its row.
    connect(anchored, &QObject::destroyed, this, &QObject::deleteLater);
    anchored->installEventFilter(this);
    if (parentWidget()) follow();
    attach();
}

SettingsAnchorHighlight::~SettingsAnchorHighlight() = default;

void SettingsAnchorHighlight::finishAnimation()
{
    if (m_animation->state() == QAbstractAnimation::Running) m_animation->stop();
    m_amount = m_target;
    QWidget::update();
}

void SettingsAnchorHighlight::attach()
{
    if (m_selection || !m_anchored) return;
    m_selection = SettingsEnvironment::selection(m_anchored);
    if (!m_selection) return;
    // The current value arrives at once: a row built while it is highlighted shows the tint
    // without fading in.
    m_attaching = true;
    m_subscription = m_selection->highlight.subscribe(
        [this](const std::optional<SettingsItem::ID>& value) { setHighlighted(value == m_id, !m_attaching); });
    m_attaching = false;
}

void SettingsAnchorHighlight::setHighlighted(bool on, bool animated)
{
    const double target = on ? 1 : 0;
    if (target == m_target && (animated || m_amount == target)) return;
    m_target = target;
    m_animation->stop();
    if (!animated) {
        m_amount = target;
        QWidget::update();
        return;
    }
    m_animation->setStartValue(m_amount);
    m_animation->setEndValue(target);
    m_animation->start();
}

void SettingsAnchorHighlight::follow()
{
    if (!m_anchored) return;
    if (parentWidget() != m_anchored->parentWidget()) setParent(m_anchored->parentWidget());
    if (!parentWidget()) return;
    const int out = static_cast<int>(outset);
    setGeometry(m_anchored->geometry().adjusted(-out, -out, out, out));
    setVisible(m_anchored->isVisibleTo(parentWidget()));
    stackUnder(m_anchored);
}

bool SettingsAnchorHighlight::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_anchored) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            follow();
            attach();
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsAnchorHighlight::paintEvent(QPaintEvent*)
{
    if (m_amount <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Highlight);
    fill.setAlphaF(static_cast<float>(fullOpacity * m_amount));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, fill);
}
