#pragma once

#include "Platform/StatusBar.h"

#include <QImage>
#include <QPainterPath>
#include <QPointF>

class QPainter;

// The program's menu-bar glyph: the looped command-key sign whose top-right loop is a leaf, black
// on transparent, 18 × 18 points drawn at twice that resolution. The attention variant carries a
// small dot in its lower-right corner, set apart from the glyph by a clear ring. Each image is made
// once, on first use, on the main thread.
namespace BrandMark {

// The bitmaps, 36 × 36 pixels.
const QImage& normalMenuBarCGImage();
const QImage& attentionMenuBarCGImage();
// The template images of 18 × 18 points made from those bitmaps, described as "Tovrane".
const StatusImage& normalMenuBarImage();
const StatusImage& attentionMenuBarImage();

// Renders one variant into a new 36 × 36 bitmap (drawing in 18 × 18 points from the top-left).
QImage makeMenuBarCGImage(bool needsAttention);
// The template image of 18 × 18 points from `cgImage`, or drawn afresh when that is null.
StatusImage makeMenuBarImage(const QImage& cgImage, bool needsAttention);
// Draws one variant in 18 × 18 points from the painter's origin, y growing downwards.
void drawMenuBar(QPainter& painter, bool needsAttention);

// The outline (central square, three looped corners and the leaf) and the leaf alone.
QPainterPath commandPath(QPointF center, double h, double loop, double radius);
QPainterPath leafPath(QPointF center, double h, double loop);

}  // namespace BrandMark
