#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

// The text styles and standard colours the interface draws with, defined once for light and dark
// palettes. Qt has no colour-scheme query here: a palette is dark when its window colour is.
namespace Theme {

enum class ColorScheme { light, dark };
ColorScheme colorScheme(const QPalette& palette);
inline bool isDark(const QPalette& palette) { return colorScheme(palette) == ColorScheme::dark; }

// Label colours: primary is the palette's text colour, secondary a fixed lighter form of it (the
// same colour at 55 % opacity), used the same way everywhere.
QColor primaryLabel(const QPalette& palette);
QColor secondaryLabel(const QPalette& palette);

// The standard tints, slightly brighter in a dark palette. `accent` is the palette's highlight.
enum class Tint { blue, indigo, orange, green, purple, teal, cyan, gray, red, accent };
QColor tint(Tint tint, const QPalette& palette);
QColor tint(Tint tint, ColorScheme scheme);

// Text styles, in points, on the application's font family.
QFont systemFont(double pointSize, QFont::Weight weight = QFont::Normal);
QFont title3();   // 15 pt
QFont callout();  // 12 pt
QFont caption();  // 10 pt
QFont semibold(QFont font);
// Digits of equal width: the sans fonts the program ships with (DejaVu Sans, Noto Sans CJK) draw
// tabular figures by default, and Qt 6.4 has no font-feature switch, so the font is kept and
// marked as preferring no kerning between digits.
QFont monospacedDigits(QFont font);

} // namespace Theme
