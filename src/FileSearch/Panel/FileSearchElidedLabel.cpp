#include "FileSearch/Panel/FileSearchElidedLabel.h"

#include <QPainter>

FileSearchElidedLabel::FileSearchElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FileSearchElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    if (mode == m_mode) return;
    m_mode = mode;
    update();
}

QString FileSearchElidedLabel::shownText() const
{
    return QFontMetrics(font()).elidedText(text(), m_mode, contentsRect().width());
}

QSize FileSearchElidedLabel::minimumSizeHint() const { return {0, QFontMetrics(font()).height() + 2}; }

QSize FileSearchElidedLabel::sizeHint() const
{
    return {QFontMetrics(font()).horizontalAdvance(text()) + 1, QFontMetrics(font()).height() + 2};
}

void FileSearchElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    p.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}
