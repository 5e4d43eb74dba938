#include "Shared/UI/HoverReader.h"

#include <QEasingCurve>
#include <QEvent>
#include <QVariantAnimation>
#include <QWidget>

HoverReader::HoverReader(QWidget* widget) : QObject(widget), m_widget(widget), m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setAmount(v.toDouble()); });
    widget->setAttribute(Qt::WA_Hover);
    widget->installEventFilter(this);
    // Published calls before it stores: evaluate with the value handed over.
    m_subscription = m_state.isHovered.subscribe([this](const bool& hovered) { reevaluate(hovered); });
}

HoverReader::~HoverReader() = default;

void HoverReader::finishAnimation()
{
    if (m_animation->state() == QAbstractAnimation::Running) m_animation->setCurrentTime(m_animation->duration());
    m_animation->stop();
    setAmount(m_hovering ? 1.0 : 0.0);
}

bool HoverReader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::HoverEnter: m_state.setHovered(true); break;
        case QEvent::Leave:
        case QEvent::HoverLeave: m_state.setHovered(false); break;
        case QEvent::EnabledChange: reevaluate(m_state.isHovered.value()); break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void HoverReader::reevaluate(bool hovered)
{
    const bool hovering = hovered && m_widget && m_widget->isEnabled();
    if (hovering == m_hovering) return;
    m_hovering = hovering;
    m_animation->stop();
    m_animation->setStartValue(m_amount);
    m_animation->setEndValue(hovering ? 1.0 : 0.0);
    m_animation->start();
    Q_EMIT hoveringChanged(hovering);
}

void HoverReader::setAmount(double amount)
{
    if (amount == m_amount) return;
    m_amount = amount;
    if (m_widget) m_widget->update();
    Q_EMIT amountChanged(amount);
}
