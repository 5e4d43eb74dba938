#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRect>

#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <vector>

// A generated window interface, drawn in points at a backing scale without antialiasing: a sidebar
// list, a tab strip, bordered buttons, capsules, text fields, cards on a plain pane and a photo.
// `controls` receives the drawn controls in points (top-left origin) for a reviewer's overlay.
inline QImage syntheticInterface(int widthPts, int heightPts, double scale, std::vector<QRect>* controls = nullptr)
{
    QImage image(int(widthPts * scale), int(heightPts * scale), QImage::Format_RGB32);
    image.fill(QColor(246, 246, 246));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.scale(scale, scale);
    const auto note = [&](QRect r) {
        if (controls) controls->push_back(r);
    };
    const int sidebar = widthPts / 6, tabs = 44;
    // Sidebar with separated rows.
    p.fillRect(QRect(0, 0, sidebar, heightPts), QColor(228, 230, 234));
    p.fillRect(QRect(sidebar, 0, 1, heightPts), QColor(190, 190, 196));
    for (int y = 60, i = 0; y + 36 < heightPts && i < 24; y += 40, ++i) {
        p.fillRect(QRect(12, y, sidebar - 24, 1), QColor(200, 202, 208));
        p.fillRect(QRect(24, y + 12, 80 + (i * 37) % 90, 12), QColor(120, 124, 130));
    }
    // Tab strip.
    p.fillRect(QRect(sidebar + 1, 0, widthPts - sidebar - 1, tabs), QColor(236, 236, 238));
    p.fillRect(QRect(sidebar + 1, tabs, widthPts - sidebar - 1, 1), QColor(180, 180, 186));
    for (int i = 0; i < 6; ++i) {
        const QRect tab(sidebar + 16 + i * 150, 6, 140, tabs - 12);
        p.setPen(QColor(150, 150, 158));
        p.setBrush(i == 0 ? QColor(255, 255, 255) : QColor(236, 236, 238));
        p.drawRect(tab.adjusted(0, 0, -1, -1));
        p.fillRect(QRect(tab.x() + 20, tab.y() + 12, 70, 8), QColor(90, 90, 96));
        note(tab);
    }
    const int content = sidebar + 40;
    // Bordered buttons and text fields.
    for (int i = 0; i < 5; ++i) {
        const QRect button(content + i * 170, 80, 150, 32);
        p.setPen(QColor(140, 140, 148));
        p.setBrush(QColor(255, 255, 255));
        p.drawRect(button.adjusted(0, 0, -1, -1));
        p.fillRect(QRect(button.x() + 40, button.y() + 12, 70, 8), QColor(40, 40, 44));
        note(button);
        const QRect field(content + i * 170, 140, 150, 28);
        p.setPen(QColor(170, 170, 178));
        p.drawRect(field.adjusted(0, 0, -1, -1));
        note(field);
    }
    // Capsules.
    for (int i = 0; i < 4; ++i) {
        const QRect pill(content + i * 180, 200, 150, 28);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(52, 120, 246));
        p.drawRoundedRect(pill, 14, 14);
        note(pill);
    }
    // Cards on a plain pane, below a separator.
    const int paneTop = 260;
    p.fillRect(QRect(sidebar + 1, paneTop, widthPts - sidebar - 1, 1), QColor(180, 180, 186));
    p.fillRect(QRect(sidebar + 1, paneTop + 1, widthPts - sidebar - 1, heightPts - paneTop - 1), QColor(255, 255, 255));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) {
            const QRect card(content + col * 260, paneTop + 40 + row * 200, 220, 160);
            if (card.bottom() > heightPts - 20 || card.right() > widthPts * 2 / 3) continue;
            p.fillRect(card, QColor(238, 240, 244));
            p.fillRect(QRect(card.x() + 16, card.y() + 16, card.width() - 32, 80), QColor(200, 210, 226));
            p.fillRect(QRect(card.x() + 16, card.y() + 110, 120, 10), QColor(70, 70, 76));
            note(card);
        }
    // A photograph: smooth shading with grain, a soft sun and hills.
    const QRect photo(widthPts * 2 / 3 + 40, paneTop + 40, widthPts / 3 - 80, heightPts - paneTop - 80);
    if (photo.width() > 20 && photo.height() > 20) {
        QLinearGradient sky(photo.topLeft(), photo.bottomLeft());
        sky.setColorAt(0, QColor(90, 140, 200));
        sky.setColorAt(1, QColor(200, 170, 120));
        p.fillRect(photo, sky);
        p.setRenderHint(QPainter::Antialiasing, true);
        QRadialGradient sun(photo.center() - QPoint(photo.width() / 5, photo.height() / 4), photo.width() / 4.0);
        sun.setColorAt(0, QColor(250, 230, 160));
        sun.setColorAt(1, QColor(250, 230, 160, 0));
        p.fillRect(photo, sun);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.end();
        QRandomGenerator random(7);
        const QRect pixels(int(photo.x() * scale), int(photo.y() * scale), int(photo.width() * scale),
                           int(photo.height() * scale));
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const int n = int(random.bounded(7)) - 3;
                const QRgb c = line[x];
                line[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                               std::clamp(qBlue(c) + n, 0, 255));
            }
        }
        note(photo);
    }
    return image;
}
