#pragma once

#include "Base/Geometry.h"

class QRect;
class QWidget;

// The frame of one of the program's own windows (title bar included) in the window system's
// coordinates, read and set through Qt.
namespace QtWindowFrame {

Rect frame(const QWidget& window);
// The same in Qt's coordinates: the frame geometry where Qt's margins are sound, else the window's
// own geometry (see frameRect in the source).
QRect qtFrame(const QWidget& window);
// Moves the window's frame to the rectangle's origin and gives it the rectangle's size; a visible
// window is redrawn at once.
void setFrame(QWidget& window, const Rect& frame);

}  // namespace QtWindowFrame
