#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

// What the settings window takes from the works page: its warm colours, the emblem of its sidebar
// row and the page itself. Until the works page is built these are plain stand-ins: the system's
// colours, the leaf badge in the programme's tint and a page with the works header only; no
// backdrop is drawn.
namespace WorksLook {

struct Palette {
    QColor ink;      // main text
    QColor inkSoft;  // secondary text
    QColor chip;     // the search field's ground
    QColor accent;   // emphasis, the selected row
};
Palette palette(const QPalette& system);

// The works row's emblem at `size` points; it takes no clicks.
QWidget* makeEmblem(double size, QWidget* parent);
// The works page, animating while the window can be seen.
QWidget* makePage(bool windowVisible, QWidget* parent);
// The backdrop behind both columns, or none.
QWidget* makeBackdrop(bool animating, double leadingInset, QWidget* parent);

} // namespace WorksLook
