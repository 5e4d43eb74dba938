#include "Shared/UI/ActivitySpinner.h"

#include "Shared/UI/Theme.h"

#include <QPainter>
#include <QTimer>

#include <cmath>
#include <numbers>

namespace {
constexpr int spinnerSpokes = 12;
}

ActivitySpinner::ActivitySpinner(Size size, QWidget* parent) : QWidget(parent), m_size(size), m_timer(new QTimer(this))
{
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spinnerSpokes;
        update();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

QSize ActivitySpinner::sizeHint() const { return m_size == Size::mini ? QSize(10, 10) : QSize(16, 16); }

void ActivitySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void ActivitySpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

void ActivitySpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const double outer = std::min(width(), height()) / 2.0;
    const double inner = outer * 0.45;
    QColor colour = Theme::primaryLabel(palette());
    QPen pen;
    pen.setCapStyle(Qt::RoundCap);
    pen.setWidthF(m_size == Size::mini ? 1.2 : 1.6);
    for (int i = 0; i < spinnerSpokes; ++i) {
        const int age = (m_step - i + spinnerSpokes) % spinnerSpokes;
        colour.setAlphaF(float(0.85 - 0.06 * age));
        pen.setColor(colour);
        p.setPen(pen);
        const double angle = 2 * std::numbers::pi * i / spinnerSpokes;
        const QPointF direction(std::sin(angle), -std::cos(angle));
        p.drawLine(centre + direction * inner, centre + direction * (outer - 1));
    }
}
