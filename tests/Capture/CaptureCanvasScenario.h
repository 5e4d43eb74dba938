#pragma once

// One state of the capture canvas with every piece of chrome showing (selection with toolbar, size
// label, key hints card, notice, loupe), and the chrome's geometry in canvas points, so that the
// same scenario can be compared between the offscreen platform and a real X server.
#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureLoupe.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QStringList>

namespace CaptureCanvasScenario {

inline QImage desktop(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(58, 96, 150));
    g.setColorAt(1, QColor(140, 90, 150));
    p.fillRect(image.rect(), g);
    p.fillRect(QRect(size.width() / 4, size.height() / 5, size.width() / 2, size.height() / 2), QColor(246, 246, 248));
    p.setPen(QColor(40, 44, 52));
    QFont font = p.font();
    font.setPixelSize(16);
    p.setFont(font);
    for (int i = 0; i < 8; ++i)
        p.drawText(QPointF(size.width() / 4 + 24, size.height() / 5 + 40 + 30 * i),
                   QStringLiteral("Row %1 — 截图画布 capture canvas 联系 demo%1@example.com").arg(i + 1));
    return image;
}

inline void stage(CaptureCanvas& canvas)
{
    const Rect b = canvas.bounds();
    canvas.setSelection(Rect(b.width() / 4, b.height() * 0.3, b.width() / 2, b.height() / 2).integral());
    canvas.pointer = Point{b.width() / 2, b.height() / 2};
    canvas.refresh();
    canvas.showNotice(QStringLiteral("已锁定比例 16 : 9 · 拖动框选"));
    canvas.refresh();
}

// "name x y w h" in canvas points, one line per shown piece of chrome.
inline QStringList geometry(const CaptureCanvas& canvas)
{
    QStringList lines;
    const auto add = [&](const char* name, const QWidget* w) {
        if (!w || !w->isVisible()) {
            lines << QStringLiteral("%1 hidden").arg(QLatin1String(name));
            return;
        }
        const Rect r = canvas.fromWidget(QRectF(w->geometry()));
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(QLatin1String(name))
                     .arg(r.minX())
                     .arg(r.minY())
                     .arg(r.width())
                     .arg(r.height());
    };
    add("toolbar", canvas.loadedToolbar);
    add("dimensions", canvas.dimensions);
    add("keyHints", canvas.keyHintsView);
    add("notice", canvas.noticeView);
    add("loupe", canvas.loupe);
    return lines;
}

}  // namespace CaptureCanvasScenario
