#include "Platform/WindowServer.h"

#include <QGuiApplication>
#include <QWindow>

std::optional<std::int64_t> WindowServer::keyboardFocusNumber() const
{
    const QWindow* focus = QGuiApplication::focusWindow();
    return focus ? windowNumber(*focus) : std::nullopt;
}

bool WindowServer::holdsKeyboard(const QWindow& window) const
{
    if (!window.isVisible()) return false;
    const std::optional<std::int64_t> number = windowNumber(window);
    if (!number) return QGuiApplication::focusWindow() == &window;
    return keyboardFocusNumber() == number;
}
