#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

// What the settings window takes from the works page: its warm colours (the day or dusk palette
// by the colour scheme), the animated author emblem of its sidebar row, the backdrop and the page
// itself.
namespace WorksLook {

struct Palette {
    QColor ink;  // main text
    QColor inkSoft;  // secondary text
    QColor chip;  // the search field's ground
    QColor accent;  // emphasis, the selected row
};
Palette palette(const QPalette& system);

// The works row's emblem at `size` points; it takes no clicks.
QWidget* makeEmblem(double size, QWidget* parent);
// The works page, animating while the window can be seen.
QWidget* makePage(bool windowVisible, QWidget* parent);
// Tells a page made above whether the window can be seen.
void setPageWindowVisible(QWidget* page, bool visible);
// The backdrop behind both columns, or none.
QWidget* makeBackdrop(bool animating, double leadingInset, QWidget* parent);
// Whether a backdrop made above moves (it stands still while the window is hidden).
void setBackdropAnimating(QWidget* backdrop, bool animating);

}  // namespace WorksLook
