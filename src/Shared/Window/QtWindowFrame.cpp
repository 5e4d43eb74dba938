#include "Shared/Window/QtWindowFrame.h"

#include "Shared/Window/ScreenGeometry.h"

#include <QWidget>

namespace QtWindowFrame {

namespace {

// The window with its decorations in Qt's coordinates. Qt reads the decorations from the window
// manager's frame around the window; a window that has just been hidden may already have been
// taken out of a frame that the window manager has shrunk, which Qt then reports as margins below
// zero (an X11 window manager withdrawing the window). Asked while the window manager's frame is
// still the 1×1 it mapped the window with, they come out so too, and Qt keeps them: the frame
// geometry is then a 1×1 square though the window stands at its size. A window without decorations
// has none, and unsound margins count as none.
QRect frameRect(const QWidget& window)
{
    const QRect client = window.geometry();
    if (window.windowFlags() & Qt::FramelessWindowHint) return client;
    const QRect framed = window.frameGeometry();
    if (framed.left() > client.left() || framed.top() > client.top() || framed.right() < client.right()
        || framed.bottom() < client.bottom())
        return client;
    return framed;
}

}  // namespace

Rect frame(const QWidget& window) { return ScreenGeometry::fromQt(frameRect(window)); }

QRect qtFrame(const QWidget& window) { return frameRect(window); }

void setFrame(QWidget& window, const Rect& frame)
{
    const QRect target = ScreenGeometry::toQt(frame);
    // The decorations around the client area stay as they are.
    const QSize decorations = frameRect(window).size() - window.geometry().size();
    window.move(target.topLeft());
    window.resize(target.size() - decorations);
    if (window.isVisible()) window.repaint();
}

}  // namespace QtWindowFrame
