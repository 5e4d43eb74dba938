#include "Shared/Window/OwnWindow.h"

#include "Platform/WindowServer.h"
#include "Shared/Window/QtWindowFrame.h"
#include "Shared/Window/ScreenGeometry.h"

#include <QWindow>

#include <limits>

std::optional<std::uint32_t> OwnWindow::windowID() const
{
    if (!m_window || !m_window->windowHandle()) return std::nullopt;
    const auto number = WindowServer::current().windowNumber(*m_window->windowHandle());
    if (!number || *number < 0 || *number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return std::uint32_t(*number);
}

std::optional<Rect> OwnWindow::frame() const
{
    if (!m_window) return std::nullopt;
    return ScreenGeometry::appKitRect(QtWindowFrame::frame(*m_window));
}

bool OwnWindow::isResizable() const { return m_window && m_window->minimumSize() != m_window->maximumSize(); }

bool OwnWindow::isFullScreen() const { return m_window && m_window->isFullScreen(); }

std::optional<Rect> OwnWindow::setFrame(const Rect& rect, bool resize)
{
    if (!m_window) return std::nullopt;
    Rect target = ScreenGeometry::appKitRect(rect);
    if (!resize) {
        // Keep the size and put the top-left corner where the rectangle's is (the window system's
        // y runs upwards, so the bottom edge moves by the difference in height).
        const Rect current = QtWindowFrame::frame(*m_window);
        target = Rect(target.minX(), target.maxY() - current.height(), current.width(), current.height());
    }
    QtWindowFrame::setFrame(*m_window, target);
    return ScreenGeometry::appKitRect(QtWindowFrame::frame(*m_window));
}

void OwnWindow::minimize()
{
    if (m_window) m_window->showMinimized();
}
