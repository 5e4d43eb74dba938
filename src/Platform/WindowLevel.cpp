#include "Platform/WindowLevel.h"

#include <QVariant>
#include <QWindow>

namespace {
const char* const windowLevelProperty = "tovraneWindowLevel";
}

namespace WindowLevel {

void set(QWindow& window, int level)
{
    window.setProperty(windowLevelProperty, level);
    const bool above = level > normal;
    if (bool(window.flags() & Qt::WindowStaysOnTopHint) != above) window.setFlag(Qt::WindowStaysOnTopHint, above);
}

int forKey(Key key)
{
    switch (key) {
    case Key::normal: return normal;
    case Key::dock: return dock;
    case Key::mainMenu: return mainMenu;
    case Key::status: return status;
    case Key::popUpMenu: return popUpMenu;
    case Key::desktopIcon: return desktopIcon;
    }
    return normal;
}

std::optional<int> of(const QWindow& window)
{
    const QVariant level = window.property(windowLevelProperty);
    if (!level.isValid()) return std::nullopt;
    return level.toInt();
}

}  // namespace WindowLevel
