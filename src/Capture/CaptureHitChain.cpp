#include "Capture/CaptureHitChain.h"

#include <algorithm>
#include <cmath>

namespace CaptureHitChain {

namespace {

bool chainRectsClose(const Rect& a, const Rect& b, double tolerance)
{
    return std::abs(a.minX() - b.minX()) <= tolerance && std::abs(a.minY() - b.minY()) <= tolerance
           && std::abs(a.maxX() - b.maxX()) <= tolerance && std::abs(a.maxY() - b.maxY()) <= tolerance;
}

std::optional<double> chainOverlapRatio(const Rect& a, const Rect& b)
{
    const Rect i = a.intersection(b);
    if (i.isEmpty()) return std::nullopt;
    const double inter = i.width() * i.height();
    const double divisor = a.width() * a.height() + b.width() * b.height() - inter;
    if (!(divisor > 0)) return std::nullopt;
    return inter / divisor;
}

void appendUnique(std::vector<Rect>& list, const Rect& r)
{
    if (r.isEmpty()) return;
    for (const Rect& e : list)
        if (rectsNearlyEqual(e, r)) return;
    list.push_back(r);
}

}  // namespace

bool rectsNearlyEqual(const Rect& a, const Rect& b)
{
    return std::abs(a.minX() - b.minX()) <= 0.5 && std::abs(a.minY() - b.minY()) <= 0.5 && std::abs(a.width() - b.width()) <= 0.5
           && std::abs(a.height() - b.height()) <= 0.5;
}

Result hitChain(const std::vector<Rect>& windows, const std::function<std::vector<Rect>(int)>& controlsForWindow, Point at,
                const Rect& screen, bool windowsOnly)
{
    Result result;
    if (!screen.contains(at)) return result;
    std::optional<int> index;
    Rect v;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const Rect visible = windows[i].intersection(screen);
        if (!visible.isEmpty() && visible.contains(at)) {
            index = int(i);
            v = visible;
            break;
        }
    }
    if (!index) {
        appendUnique(result.chain, screen);
        return result;
    }
    result.windowIndex = index;
    if (windowsOnly) {
        appendUnique(result.chain, v);
        appendUnique(result.chain, screen);
        return result;
    }
    std::vector<Rect> candidates;
    if (controlsForWindow) {
        for (const Rect& c : controlsForWindow(*index)) {
            if (!c.contains(at)) continue;
            const Rect i = c.intersection(v);
            if (i.isEmpty() || i.width() < 8 || i.height() < 8 || rectsNearlyEqual(i, v)) continue;
            candidates.push_back(i);
        }
    }
    if (candidates.size() > 1)
        std::stable_sort(candidates.begin(), candidates.end(), [](const Rect& a, const Rect& b) {
            return std::llround(a.width() * a.height() * 10) < std::llround(b.width() * b.height() * 10);
        });
    std::vector<Rect> controls;
    for (const Rect& c : candidates) {
        if (!controls.empty()) {
            const Rect& last = controls.back();
            if (chainRectsClose(c, last, 3)) continue;
            if (const auto ratio = chainOverlapRatio(c, last); ratio && *ratio >= 0.9) continue;
        }
        appendUnique(controls, c);
    }
    while (!controls.empty()) {
        const Rect& last = controls.back();
        if (chainRectsClose(last, v, 4)) {
            controls.pop_back();
            continue;
        }
        const auto ratio = chainOverlapRatio(last, v);
        if (ratio && *ratio >= 0.92) {
            controls.pop_back();
            continue;
        }
        break;
    }
    result.chain = controls;
    appendUnique(result.chain, v);
    appendUnique(result.chain, screen);
    return result;
}

std::vector<Rect> sanitizeControls(const std::vector<Rect>& controls, const Rect& within)
{
    std::vector<Rect> kept;
    for (const Rect& c : controls) {
        const Rect i = c.intersection(within);
        if (i.isEmpty() || i.width() < 8 || i.height() < 8 || rectsNearlyEqual(i, within)) continue;
        if (std::any_of(kept.begin(), kept.end(), [&](const Rect& k) { return rectsNearlyEqual(k, i); })) continue;
        kept.push_back(i);
    }
    return kept;
}

}  // namespace CaptureHitChain
