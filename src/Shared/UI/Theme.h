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

// The named text styles at the platform's default sizes, in logical pixels: a size of n points in
// the interface's measurements is n logical pixels, so heights computed from them hold at any
// screen density. headline 13 semibold, body 13, callout 12, subheadline 11, footnote 10,
// caption 10, all on the application's font family.
enum class TextStyle { headline, body, callout, subheadline, footnote, caption };
QFont font(TextStyle style);
// The application's font family at a size in logical pixels. Qt sizes text in whole pixels, so a
// fractional size is rounded to the nearest one (half up: 12.5 draws at 13).
QFont pixelFont(int pixels, QFont::Weight weight = QFont::Normal);
QFont systemFont(double pixels, QFont::Weight weight = QFont::Normal);
QFont title3();  // 15 px
QFont callout();  // font(TextStyle::callout)
QFont caption();  // font(TextStyle::caption)
QFont semibold(QFont font);
// Digits of equal width: the sans fonts the program ships with (DejaVu Sans, Noto Sans CJK) draw
// tabular figures by default, and Qt 6.4 has no font-feature switch, so the font is kept and
// marked as preferring no kerning between digits.
QFont monospacedDigits(QFont font);

}  // namespace Theme
