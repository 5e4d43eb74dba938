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

std::optional<int> of(const QWindow& window)
{
    const QVariant level = window.property(windowLevelProperty);
    if (!level.isValid()) return std::nullopt;
    return level.toInt();
}

} // namespace WindowLevel
