#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <algorithm>

// An image holding lines of Chinese and English text, as a screenshot of a document would: black
// Noto Sans CJK SC at 40 pixels on white, one line under the other.
namespace text_image {

inline QStringList sampleLines() { return {QStringLiteral("Hello 剪贴板 2024"), QStringLiteral("中国银行 Report")}; }

inline QImage render(const QStringList& lines = sampleLines(), QSize size = QSize(640, 160))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int lineHeight = size.height() / std::max<int>(1, int(lines.size()));
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QRect(24, i * lineHeight, size.width() - 48, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
    painter.end();
    return image;
}

}  // namespace text_image
