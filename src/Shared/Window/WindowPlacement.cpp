#include "Shared/Window/WindowPlacement.h"

#include "Platform/Displays.h"
#include "Shared/Window/QtWindowFrame.h"

#include <QWidget>

#include <algorithm>

namespace WindowPlacement {

std::optional<Displays::Display> screen(Point containing)
{
    const auto displays = Displays::current().displays();
    for (const auto& d : displays)
        if (d.frame.contains(containing)) return d;
    for (const auto& d : displays) {
        const Rect f = d.frame.standardized();
        if (f.minX() <= containing.x && containing.x <= f.maxX() && f.minY() <= containing.y && containing.y <= f.maxY())
            return d;
    }
    return std::nullopt;
}

std::optional<Displays::Display> pointerScreen(Point at)
{
    if (auto d = screen(at)) return d;
    const Displays& displays = Displays::current();
    if (auto main = displays.mainDisplay()) return main;
    const auto list = displays.displays();
    if (list.empty()) return std::nullopt;
    return list.front();
}

std::optional<Displays::Display> displayShowing(const Rect& frame)
{
    std::optional<Displays::Display> best;
    double bestArea = 0;
    for (const Displays::Display& display : Displays::current().displays()) {
        const Rect overlap = display.frame.intersection(frame);
        const double area = overlap.isNull() ? 0 : overlap.width() * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            best = display;
        }
    }
    return best;
}

Rect fittedFrame(const Rect& frame, const Rect& in, bool centered)
{
    const Rect f = frame.standardized(), v = in.standardized();
    const double width = std::min(f.width(), v.width());
    const double height = std::min(f.height(), v.height());
    if (centered) return {v.midX() - width / 2, v.midY() - height / 2, width, height};
    const double x = std::min(std::max(f.minX(), v.minX()), v.maxX() - width);
    const double y = std::min(std::max(f.minY(), v.minY()), v.maxY() - height);
    return {x, y, width, height};
}

void place(QWidget* window, const std::optional<Displays::Display>& on, bool centered)
{
    if (!window || !on) return;
    const Rect frame = QtWindowFrame::frame(*window);
    const bool offDisplay = !on->frame.contains(frame.center());
    const Rect fitted = fittedFrame(frame, on->visibleFrame, centered || offDisplay);
    if (fitted == frame) return;
    QtWindowFrame::setFrame(*window, fitted);
}

}  // namespace WindowPlacement
