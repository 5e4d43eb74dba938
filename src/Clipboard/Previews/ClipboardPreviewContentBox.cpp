#include "Clipboard/Previews/ClipboardPreviewContentBox.h"

#include "Shared/UI/Theme.h"

#include <QPainter>
#include <QPainterPath>

ClipboardPreviewContentBox::ClipboardPreviewContentBox(QWidget* parent) : QFrame(parent)
{
    setContentsMargins(padding, padding, padding, padding);
}

void ClipboardPreviewContentBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::primaryLabel(palette());
    fill.setAlphaF(float(fillOpacity));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(path, fill);
}
