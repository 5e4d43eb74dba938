#include "Platform/WindowServer.h"

#include <QGuiApplication>
#include <QWindow>

std::optional<std::int64_t> WindowServer::keyboardFocusNumber() const
{
    const QWindow* focus = QGuiApplication::focusWindow();
    return focus ? windowNumber(*focus) : std::nullopt;
}
