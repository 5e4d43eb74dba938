#pragma once

#include "Base/Geometry.h"
#include "Shared/Window/WindowLayoutKey.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// The geometry of window snapping: the seven snap positions inside a screen's usable area,
// recognising the one a window occupies, keeping a frame inside an area, the arrow-key layout
// steps, restoring and moving frames between screens, and the snap target under the pointer while
// a window is dragged. Every function is pure. All points and rectangles are in the global space
// whose origin is the top-left corner of the primary display, y growing downwards; every edge and
// size is read from the standardised rectangle.
namespace WindowLayout {

// The declaration order is the order in which recognition tries the positions.
enum class Position { leftHalf, rightHalf, topLeft, topRight, bottomLeft, bottomRight, maximized };

inline constexpr std::array<Position, 7> allCases = {Position::leftHalf, Position::rightHalf,  Position::topLeft,
                                                     Position::topRight, Position::bottomLeft, Position::bottomRight,
                                                     Position::maximized};

// The stored name of a position ("leftHalf" …), and back; absent for an unknown name.
std::string_view rawValue(Position position);
std::optional<Position> positionFromRawValue(std::string_view raw);

// The frame of the position inside `area`: halves rounded down, the remainder to the right and
// bottom parts.
Rect frame(Position position, const Rect& area);

struct DragTarget {
    Position position = Position::leftHalf;
    // Index into the screen rectangles of the query.
    int screen = 0;
    // The edge that produced the target borders another screen.
    bool isShared = false;
    bool operator==(const DragTarget&) const = default;
};

// Which edges of one screen border another screen.
struct Edges {
    int rawValue = 0;
    static constexpr int left = 1;
    static constexpr int right = 2;
    static constexpr int top = 4;
    static constexpr int bottom = 8;
    bool contains(int edge) const { return (rawValue & edge) == edge; }
    bool operator==(const Edges&) const = default;
};

// The outcome of one snap shortcut.
struct Command {
    enum class Case { snap, restore, minimize, none };
    Case kind = Case::none;
    // snap only
    Position position = Position::leftHalf;
    int screen = 0;

    static Command snap(Position p, int screenIndex) { return {Case::snap, p, screenIndex}; }
    static Command restore() { return {Case::restore, Position::leftHalf, 0}; }
    static Command minimize() { return {Case::minimize, Position::leftHalf, 0}; }
    static Command none() { return {}; }
    bool operator==(const Command&) const = default;
};

// The first position (in declaration order) whose frame in `area` is within `tolerance` of
// `frame` on every edge, inclusive; a difference that is not a number never matches.
std::optional<Position> position(const Rect& frame, const Rect& area, double tolerance);

// The frame moved, never resized, to lie inside the area as far as it fits; a frame larger than the
// area ends flush with its left and top edges.
Rect clamped(const Rect& frame, const Rect& area);

// The step for an arrow shortcut from the window's current position on screen `screen` of
// `screenCount`; moving past the first or last screen does not wrap.
Command command(Key key, std::optional<Position> current, int screen, int screenCount);

// The frame a window gets back when restored into `area`.
Rect restoredFrame(const std::optional<Rect>& remembered, const Rect& area);

// The frame moved from one screen's area to another's, keeping its relative place.
Rect moved(const Rect& frame, const Rect& from, const Rect& to);

// The index of the screen holding the point (half-open), else of the first screen that holds it
// when grown by one point on every side, else absent.
std::optional<int> screenIndex(Point point, const std::vector<Rect>& screens);

// The edges of `screen` that border another screen of `among` at the point's height or width.
Edges sharedEdges(Point point, const Rect& screen, const std::vector<Rect>& among);

// The snap target under the pointer during a window drag: bands of 5 points on outer edges and
// `sharedMargin` on shared ones, 60-point corner zones, side edges before top and bottom.
std::optional<DragTarget> dragCandidate(Point cursor, const std::vector<Rect>& screens, double sharedMargin);

}  // namespace WindowLayout

// Positions hash as their stored names do.
template <>
struct std::hash<WindowLayout::Position> {
    std::size_t operator()(WindowLayout::Position p) const noexcept
    {
        return std::hash<std::string_view>{}(WindowLayout::rawValue(p));
    }
};
