#include "Shared/UI/IconBadge.h"

#include "Shared/UI/Symbol.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

IconBadge::IconBadge(QString symbol, QColor tint, double size, QWidget* parent)
    : QWidget(parent), m_symbol(std::move(symbol)), m_tint(tint), m_size(size)
{
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
}

QSize IconBadge::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void IconBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, m_size, m_size);
    QPainterPath path;
    path.addRoundedRect(square, 0.27 * m_size, 0.27 * m_size);
    // The automatic gradient of a colour: a little lighter at the top, a little darker at the bottom.
    QLinearGradient gradient(square.topLeft(), square.bottomLeft());
    gradient.setColorAt(0, m_tint.lighter(112));
    gradient.setColorAt(1, m_tint.darker(108));
    p.fillPath(path, gradient);
    const double symbolSize = 0.5 * m_size;
    const QImage symbol = Symbol::image(m_symbol, symbolSize, QFont::DemiBold, Qt::white, devicePixelRatioF());
    if (!symbol.isNull())
        p.drawImage(QRectF((m_size - symbolSize) / 2, (m_size - symbolSize) / 2, symbolSize, symbolSize), symbol);
}
