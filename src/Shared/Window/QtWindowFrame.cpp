#include "Shared/Window/QtWindowFrame.h"

#include "Shared/Window/ScreenGeometry.h"

#include <QWidget>

namespace QtWindowFrame {

Rect frame(const QWidget& window) { return ScreenGeometry::fromQt(window.frameGeometry()); }

void setFrame(QWidget& window, const Rect& frame)
{
    const QRect target = ScreenGeometry::toQt(frame);
    // The decorations around the client area stay as they are.
    const QSize decorations = window.frameGeometry().size() - window.geometry().size();
    window.move(target.topLeft());
    window.resize(target.size() - decorations);
    if (window.isVisible()) window.repaint();
}

} // namespace QtWindowFrame
