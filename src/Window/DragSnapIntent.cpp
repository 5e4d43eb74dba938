#include "Window/DragSnapIntent.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double protectionSeconds = 0.25;
constexpr double dwellSeconds = 0.18;
constexpr double enterMargin = 8;
constexpr double keepMargin = 12;
constexpr double dwellRadius = 6;
constexpr double stillStep = 1.5;
constexpr double sweepSpeed = 300;

double intentDistance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

bool sameSpot(const WindowLayout::DragTarget& a, const WindowLayout::DragTarget& b)
{
    return a.position == b.position && a.screen == b.screen;
}

}  // namespace

DragSnapIntent DragSnapIntent::begin(std::vector<Rect> screenFrames, Point point, double time)
{
    DragSnapIntent intent;
    intent.screens = std::move(screenFrames);
    intent.screen = WindowLayout::screenIndex(point, intent.screens);
    intent.lastPoint = point;
    intent.anchor = point;
    intent.lastTime = time;
    return intent;
}

void DragSnapIntent::update(Point cursor, double time)
{
    const double t = std::max(time, lastTime);
    const double step = intentDistance(lastPoint, cursor);
    const double dt = t - lastTime;
    lastPoint = cursor;
    lastTime = t;

    const std::optional<int> i = WindowLayout::screenIndex(cursor, screens);
    if (i != screen) {
        candidate.reset();
        target.reset();
        deadline.reset();
        screen = i;
        protectedUntil = t + protectionSeconds;
    }

    std::optional<WindowLayout::DragTarget> c = WindowLayout::dragCandidate(cursor, screens, enterMargin);
    if (!c) {
        bool kept = false;
        if (candidate && candidate->isShared) {
            const std::optional<WindowLayout::DragTarget> wide = WindowLayout::dragCandidate(cursor, screens, keepMargin);
            if (wide && sameSpot(*wide, *candidate) && wide->isShared) {
                c = candidate;
                kept = true;
            }
        }
        if (!kept) {
            candidate.reset();
            target.reset();
            deadline.reset();
            return;
        }
    }

    if (!candidate || !(*candidate == *c)) {
        candidate = c;
        enteredAt = t;
        anchor = cursor;
    }

    if (!c->isShared) {
        target = c;
        deadline.reset();
        return;
    }

    const double d = intentDistance(anchor, cursor);
    const bool armedHere = target && sameSpot(*target, *c) && target->isShared;
    bool restart;
    if (armedHere || dt <= 0 || step <= stillStep)
        restart = d > dwellRadius;
    else
        restart = d > dwellRadius || step / dt > sweepSpeed;
    if (restart) {
        enteredAt = t;
        anchor = cursor;
    }

    const double armAt = std::max(protectedUntil, enteredAt + dwellSeconds);
    if (t >= armAt) {
        target = c;
        deadline.reset();
    } else {
        target.reset();
        deadline = armAt;
    }
}
