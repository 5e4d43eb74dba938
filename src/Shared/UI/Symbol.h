#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <QStringList>

// The system symbols the interface draws: monochrome SVG icons stored by the symbol's name under
// the bundle's Resources/symbols. Every name the program asks for is listed in Symbol::names(),
// so that a test can check that each one exists.
namespace Symbol {

// The names the code asks for, each once.
const QStringList& names();

// The folder the symbols are read from: the main bundle's Resources/symbols unless set (tests).
QString folder();
void setFolder(const QString& folder);

// The symbol `name` drawn in `color` into a square of `pointSize` points (device-independent
// pixels) at `devicePixelRatio`; an invalid colour draws in the application palette's text colour,
// so the image follows light and dark palettes. `weight` thickens the strokes of weights heavier
// than regular (the icons are drawn as fills at one weight). An unknown or unreadable name logs
// one error line and gives a null image.
QImage image(const QString& name, double pointSize, QFont::Weight weight = QFont::Normal, QColor color = {},
             double devicePixelRatio = 1.0);
QPixmap pixmap(const QString& name, double pointSize, QFont::Weight weight = QFont::Normal, QColor color = {},
               double devicePixelRatio = 1.0);
// An icon for buttons: the normal and disabled looks in the palette's text colours, or `color`.
QIcon icon(const QString& name, double pointSize, QFont::Weight weight = QFont::Normal, QColor color = {});

}  // namespace Symbol
