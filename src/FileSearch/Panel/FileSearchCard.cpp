#include "FileSearch/Panel/FileSearchCard.h"

#include "Shared/UI/Theme.h"
#include "Shared/UI/VisualEffect.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

void paintSearchCard(QWidget* widget, const QRectF& rect, double radius, bool background, double borderOpacity)
{
    QPainter p(widget);
    paintSearchCard(p, widget->palette(), rect, radius, background, borderOpacity);
}

void paintSearchCard(QPainter& p, const QPalette& palette, const QRectF& rect, double radius, bool background,
                     double borderOpacity)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    if (background) p.fillPath(shape, VisualEffect::fill(VisualEffect::Material::popover, palette, VisualEffect::compositing()));
    if (borderOpacity > 0) {
        QColor border = Theme::primaryLabel(palette);
        border.setAlphaF(float(borderOpacity));
        QPen pen(border, 0.5);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Stroked inside the edge.
        const QRectF inner = rect.adjusted(0.25, 0.25, -0.25, -0.25);
        p.drawRoundedRect(inner, radius - 0.25, radius - 0.25);
    }
    p.restore();
}

FileSearchCard::FileSearchCard(QWidget* parent) : QWidget(parent) { }

void FileSearchCard::setLook(const Look& look)
{
    if (look == m_look) return;
    m_look = look;
    if (look.shadowOpacity > 0) {
        if (!m_shadow) {
            m_shadow = new QGraphicsDropShadowEffect(this);
            m_shadow->setBlurRadius(20);
            m_shadow->setOffset(0, 4);
            setGraphicsEffect(m_shadow);
        }
        m_shadow->setColor(QColor::fromRgbF(0, 0, 0, float(look.shadowOpacity)));
    } else if (m_shadow) {
        setGraphicsEffect(nullptr);  // deletes the effect
        m_shadow = nullptr;
    }
    update();
}

void FileSearchCard::paintEvent(QPaintEvent*)
{
    if (!m_look.background && m_look.borderOpacity <= 0) return;
    paintSearchCard(this, QRectF(rect()), m_look.radius, m_look.background, m_look.borderOpacity);
}
