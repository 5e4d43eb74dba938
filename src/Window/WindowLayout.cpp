#include "Window/WindowLayout.h"

#include <algorithm>
#include <cmath>

namespace WindowLayout {

std::string_view rawValue(Position position)
{
    switch (position) {
    case Position::leftHalf: return "leftHalf";
    case Position::rightHalf: return "rightHalf";
    case Position::topLeft: return "topLeft";
    case Position::topRight: return "topRight";
    case Position::bottomLeft: return "bottomLeft";
    case Position::bottomRight: return "bottomRight";
    case Position::maximized: return "maximized";
    }
    return "maximized";
}

std::optional<Position> positionFromRawValue(std::string_view raw)
{
    for (Position p : allCases)
        if (rawValue(p) == raw) return p;
    return std::nullopt;
}

Rect frame(Position position, const Rect& area)
{
    const double x = area.minX(), y = area.minY(), w = area.width(), h = area.height();
    const double hw = std::floor(w * 0.5), hh = std::floor(h * 0.5);
    switch (position) {
    case Position::leftHalf: return {x, y, hw, h};
    case Position::rightHalf: return {x + hw, y, w - hw, h};
    case Position::topLeft: return {x, y, hw, hh};
    case Position::topRight: return {x + hw, y, w - hw, hh};
    case Position::bottomLeft: return {x, y + hh, hw, h - hh};
    case Position::bottomRight: return {x + hw, y + hh, w - hw, h - hh};
    case Position::maximized: return {x, y, w, h};
    }
    return {x, y, w, h};
}

std::optional<Position> position(const Rect& frame, const Rect& area, double tolerance)
{
    // Written so that a NaN difference (or tolerance) fails the comparison.
    const auto near = [tolerance](double a, double b) { return std::abs(a - b) <= tolerance; };
    for (Position p : allCases) {
        const Rect f = WindowLayout::frame(p, area);
        if (near(frame.minX(), f.minX()) && near(frame.minY(), f.minY()) && near(frame.maxX(), f.maxX())
            && near(frame.maxY(), f.maxY()))
            return p;
    }
    return std::nullopt;
}

Rect clamped(const Rect& frame, const Rect& area)
{
    const Rect s = frame.standardized();
    const double w = s.width(), h = s.height();
    double x = s.minX(), y = s.minY();
    if (x + w > area.maxX()) x = area.maxX() - w;
    if (x < area.minX()) x = area.minX();
    if (y + h > area.maxY()) y = area.maxY() - h;
    if (y < area.minY()) y = area.minY();
    return {x, y, w, h};
}

Command command(Key key, std::optional<Position> current, int screen, int screenCount)
{
    const int last = screenCount - 1;
    const auto here = [screen](Position p) { return Command::snap(p, screen); };
    const auto onLeft = [screen](Position p) { return screen > 0 ? Command::snap(p, screen - 1) : Command::none(); };
    const auto onRight = [screen, last](Position p) { return screen < last ? Command::snap(p, screen + 1) : Command::none(); };
    using P = Position;
    if (!current) {
        switch (key) {
        case Key::left: return here(P::leftHalf);
        case Key::right: return here(P::rightHalf);
        case Key::up: return here(P::maximized);
        case Key::down: return Command::minimize();
        }
        return Command::none();
    }
    switch (*current) {
    case P::leftHalf:
        switch (key) {
        case Key::left: return onLeft(P::rightHalf);
        case Key::right: return Command::restore();
        case Key::up: return here(P::topLeft);
        case Key::down: return here(P::bottomLeft);
        }
        break;
    case P::rightHalf:
        switch (key) {
        case Key::left: return Command::restore();
        case Key::right: return onRight(P::leftHalf);
        case Key::up: return here(P::topRight);
        case Key::down: return here(P::bottomRight);
        }
        break;
    case P::topLeft:
        switch (key) {
        case Key::left: return onLeft(P::topRight);
        case Key::right: return here(P::topRight);
        case Key::up: return here(P::maximized);
        case Key::down: return here(P::leftHalf);
        }
        break;
    case P::topRight:
        switch (key) {
        case Key::left: return here(P::topLeft);
        case Key::right: return onRight(P::topLeft);
        case Key::up: return here(P::maximized);
        case Key::down: return here(P::rightHalf);
        }
        break;
    case P::bottomLeft:
        switch (key) {
        case Key::left: return onLeft(P::bottomRight);
        case Key::right: return here(P::bottomRight);
        case Key::up: return here(P::leftHalf);
        case Key::down: return Command::minimize();
        }
        break;
    case P::bottomRight:
        switch (key) {
        case Key::left: return here(P::bottomLeft);
        case Key::right: return onRight(P::bottomLeft);
        case Key::up: return here(P::rightHalf);
        case Key::down: return Command::minimize();
        }
        break;
    case P::maximized:
        switch (key) {
        case Key::left: return here(P::leftHalf);
        case Key::right: return here(P::rightHalf);
        case Key::up: return Command::none();
        case Key::down: return Command::restore();
        }
        break;
    }
    return Command::none();
}

Rect restoredFrame(const std::optional<Rect>& remembered, const Rect& area)
{
    if (!remembered) {
        // std::round rounds halves away from zero.
        const double w = std::round(2 * area.width() / 3);
        const double h = std::round(2 * area.height() / 3);
        return Rect(area.midX() - w / 2, area.midY() - h / 2, w, h).integral();
    }
    const Rect r = remembered->standardized();
    if (r.intersects(area) && area.contains(r.center())) return r;
    const double w = std::min(r.width(), area.width());
    const double h = std::min(r.height(), area.height());
    const Rect centred(std::floor(area.midX() - w * 0.5), std::floor(area.midY() - h * 0.5), w, h);
    return clamped(centred, area);
}

namespace {

struct LayoutAxisPlace {
    double origin;
    double length;
};

LayoutAxisPlace movedAlongAxis(double frameMin, double frameLength, double fromMin, double fromLength, double toMin,
                               double toLength)
{
    double fraction = fromLength > frameLength ? (frameMin - fromMin) / (fromLength - frameLength) : 0;
    const double length = std::min(toLength, frameLength);
    if (!(fraction > 0)) fraction = 0;
    fraction = std::min(fraction, 1.0);
    return {toMin + (toLength - length) * fraction, length};
}

}  // namespace

Rect moved(const Rect& frame, const Rect& from, const Rect& to)
{
    const Rect f = frame.standardized();
    const LayoutAxisPlace x = movedAlongAxis(f.minX(), f.width(), from.minX(), from.width(), to.minX(), to.width());
    const LayoutAxisPlace y = movedAlongAxis(f.minY(), f.height(), from.minY(), from.height(), to.minY(), to.height());
    return Rect(x.origin, y.origin, x.length, y.length).integral();
}

std::optional<int> screenIndex(Point point, const std::vector<Rect>& screens)
{
    for (std::size_t i = 0; i < screens.size(); ++i)
        if (screens[i].contains(point)) return static_cast<int>(i);
    for (std::size_t i = 0; i < screens.size(); ++i)
        if (screens[i].insetBy(-1, -1).contains(point)) return static_cast<int>(i);
    return std::nullopt;
}

Edges sharedEdges(Point point, const Rect& screen, const std::vector<Rect>& among)
{
    const double yc = std::min(screen.maxY() - 1, std::max(point.y, screen.minY()));
    const double xc = std::min(screen.maxX() - 1, std::max(point.x, screen.minX()));
    const auto neighbourHolds = [&](Point p) {
        return std::any_of(among.begin(), among.end(),
                           [&](const Rect& other) { return !(other == screen) && other.contains(p); });
    };
    Edges edges;
    if (neighbourHolds({screen.minX() - 1, yc})) edges.rawValue |= Edges::left;
    if (neighbourHolds({screen.maxX(), yc})) edges.rawValue |= Edges::right;
    if (neighbourHolds({xc, screen.minY() - 1})) edges.rawValue |= Edges::top;
    if (neighbourHolds({xc, screen.maxY()})) edges.rawValue |= Edges::bottom;
    return edges;
}

std::optional<DragTarget> dragCandidate(Point cursor, const std::vector<Rect>& screens, double sharedMargin)
{
    const std::optional<int> index = screenIndex(cursor, screens);
    if (!index) return std::nullopt;
    const Rect s = screens[static_cast<std::size_t>(*index)];
    const Edges shared = sharedEdges(cursor, s, screens);
    const auto band = [&](int edge) { return shared.contains(edge) ? sharedMargin : 5.0; };
    const auto target = [&](Position p, int edge) { return DragTarget{p, *index, shared.contains(edge)}; };
    constexpr double corner = 60;
    const double x = cursor.x, y = cursor.y;

    if (x <= s.minX() + band(Edges::left)) {
        if (y <= s.minY() + corner) return target(Position::topLeft, Edges::left);
        if (y >= s.maxY() - corner) return target(Position::bottomLeft, Edges::left);
        return target(Position::leftHalf, Edges::left);
    }
    if (x >= s.maxX() - 1 - band(Edges::right)) {
        if (y <= s.minY() + corner) return target(Position::topRight, Edges::right);
        if (y >= s.maxY() - corner) return target(Position::bottomRight, Edges::right);
        return target(Position::rightHalf, Edges::right);
    }
    if (y <= s.minY() + band(Edges::top)) {
        if (x <= s.minX() + corner) return target(Position::topLeft, Edges::top);
        if (x >= s.maxX() - corner) return target(Position::topRight, Edges::top);
        return target(Position::maximized, Edges::top);
    }
    if (y >= s.maxY() - 1 - band(Edges::bottom)) {
        if (x <= s.minX() + corner) return target(Position::bottomLeft, Edges::bottom);
        if (x >= s.maxX() - corner) return target(Position::bottomRight, Edges::bottom);
    }
    return std::nullopt;
}

}  // namespace WindowLayout
