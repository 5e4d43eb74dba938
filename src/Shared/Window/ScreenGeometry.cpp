#include "Shared/Window/ScreenGeometry.h"

#include "Platform/Displays.h"

#include <algorithm>
#include <cmath>

namespace ScreenGeometry {

namespace {

// The top of the primary display in the window system's coordinates.
double flipHeight(const std::vector<Displays::Display>& displays) { return displays.empty() ? 0 : displays.front().frame.maxY(); }

Rect flip(const Rect& rect, double height)
{
    const Rect r = rect.standardized();
    return {r.minX(), height - r.maxY(), r.width(), r.height()};
}

}  // namespace

std::vector<Screen> screens()
{
    const auto displays = Displays::current().displays();
    if (displays.empty()) return {};
    const double height = flipHeight(displays);
    std::vector<Screen> list;
    list.reserve(displays.size());
    for (const auto& d : displays) list.push_back({d.number.value_or(0), flip(d.frame, height), flip(d.visibleFrame, height)});
    std::stable_sort(list.begin(), list.end(), [](const Screen& a, const Screen& b) {
        if (a.frame.minX() != b.frame.minX()) return a.frame.minX() < b.frame.minX();
        return a.frame.minY() < b.frame.minY();
    });
    return list;
}

Rect appKitRect(const Rect& rect) { return flip(rect, flipHeight(Displays::current().displays())); }

std::optional<std::size_t> index(const Rect& of, const std::vector<Screen>& in)
{
    std::optional<std::size_t> best;
    double bestArea = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const Rect overlap = of.intersection(in[i].frame);
        const double area = overlap.isNull() ? 0 : overlap.width() * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    if (best) return best;
    const Point centre = of.standardized().center();
    for (std::size_t i = 0; i < in.size(); ++i)
        if (in[i].frame.contains(centre)) return i;
    return std::nullopt;
}

Rect fromQt(const QRect& global)
{
    const Point origin = Displays::current().qtOrigin();
    return appKitRect(Rect(global.x() - origin.x, global.y() - origin.y, global.width(), global.height()));
}

QRect toQt(const Rect& windowSystemRect)
{
    const Point origin = Displays::current().qtOrigin();
    const Rect r = appKitRect(windowSystemRect);
    return QRect(int(std::lround(r.minX() + origin.x)), int(std::lround(r.minY() + origin.y)), int(std::lround(r.width())),
                 int(std::lround(r.height())));
}

}  // namespace ScreenGeometry
