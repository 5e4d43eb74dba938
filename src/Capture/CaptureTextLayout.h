#pragma once

#include "Base/Geometry.h"
#include "Capture/CaptureMark.h"

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// The lettering of text and number marks: a text mark is a box of wrapped text whose top-left
// corner is `start` and whose layout width comes from `end.x`; a number mark is a round or
// pill-shaped badge centred on `start`. Measured text sizes are kept in a process-wide cache of
// 128 entries keyed by everything that changes the measure (size, weight, width, text), so that
// colour, alignment and position never cause a new measurement. Safe from any thread.
namespace CaptureTextLayout {

// The system font at `pixelSize`, bold or regular.
QFont font(double pixelSize, bool bold);

// The lettering size and colour a mark draws with (its style, or the kind's default).
AnnotationLettering lettering(const CaptureMark& mark);

// The layout width W: end.x − start.x − 10, at least 1.
double layoutWidth(const CaptureMark& mark);

// The cache key of a measurement: "size|bold|round(W × 10)|text".
QString measureKey(int size, bool bold, double width, const QString& text);

// The natural size of `text` laid out left-aligned `width` wide (a trailing line break counts as
// an empty line); 0 × 0 for empty text. Cached.
Size measuredSize(const QString& text, int size, bool bold, double width);

// The box of a text mark, in points (y up).
Rect textBounds(const CaptureMark& mark);
// Paints a text mark: its background box (when shown), then the text in the box inset 5 and 3.
void drawText(QPainter& painter, const CaptureMark& mark);

// The bounds of the number's glyph outlines, y down from the baseline.
QRectF numberGlyphBounds(const CaptureMark& mark);
// The badge: ⌈1.44 size⌉ high, max(h, ⌈glyph width + 0.65 size⌉) wide, centred on `start`.
Rect badgeBounds(const CaptureMark& mark);
// Paints a number badge.
void drawBadge(QPainter& painter, const CaptureMark& mark);

// How many texts were measured (cache misses) since the process started; for tests.
int measurementCount();

}  // namespace CaptureTextLayout
