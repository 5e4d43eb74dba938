#include "Capture/CaptureVisualRegions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

// Straight edge runs, boxes closed by pairs of parallel runs, and capsules.

namespace CaptureVisualRegions::detail {

namespace {

void sortByExtent(std::vector<EdgeRun>& runs)
{
    std::stable_sort(runs.begin(), runs.end(),
                     [](const EdgeRun& a, const EdgeRun& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });
}

int pixelStep(const std::uint8_t* a, const std::uint8_t* b)
{
    return std::max({std::abs(int(a[0]) - int(b[0])), std::abs(int(a[1]) - int(b[1])), std::abs(int(a[2]) - int(b[2]))});
}

// The box accepted by the tests every kind of box shares.
void appendCandidateBox(const EdgeTables& tables, const Thresholds& t, std::vector<PixelBox>& into, std::int64_t x0,
                        std::int64_t y0, std::int64_t x1, std::int64_t y1)
{
    const std::int64_t w = x1 - x0, h = y1 - y0;
    if (w < t.minSide || h < t.minBoxHeight) return;
    if (double(w) * double(h) >= 0.94 * double(tables.W) * double(tables.H)) return;
    if (std::max(w, h) > 32 * std::min(w, h)) return;
    into.push_back({x0, y0, x1, y1, 0});
}

// A half circle of radius (y1 − y0)/2 whose outer end is at capX, on a uniform outside.
bool hasPillArc(const std::uint8_t* rgba, const EdgeTables& tables, std::int64_t capX, std::int64_t y0, std::int64_t y1, int s)
{
    const double r = double(y1 - y0) * 0.5;
    const double cx = double(capX) - r * s, cy = double(y0) + r;
    int sampled = 0, hits = 0;
    std::array<int, 3> lo{255, 255, 255}, hi{0, 0, 0};
    for (const double theta : {-1.05, -0.55, 0.0, 0.55, 1.05}) {
        const double ax = cx + s * r * std::cos(theta), ay = cy + r * std::sin(theta);
        const std::int64_t ix = roundAway(ax - 2.0 * s), ox = roundAway(ax + 2.0 * s), iy = roundAway(ay);
        if (iy < 0 || iy >= tables.H || ix < 0 || ix >= tables.W || ox < 0 || ox >= tables.W) continue;
        const std::uint8_t* inner = rgba + (iy * tables.W + ix) * 4;
        const std::uint8_t* outer = rgba + (iy * tables.W + ox) * 4;
        ++sampled;
        for (int c = 0; c < 3; ++c) {
            lo[std::size_t(c)] = std::min(lo[std::size_t(c)], int(outer[c]));
            hi[std::size_t(c)] = std::max(hi[std::size_t(c)], int(outer[c]));
        }
        if (pixelStep(inner, outer) >= 10) ++hits;
    }
    const int spread = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    return sampled >= 4 && hits >= 4 && spread <= 22;
}

// The closing side of a pair: lines `from − k·dir` for k = −2 … reach, the span shrinking with the
// inset. A 0.78 line wins (or its outer neighbour when that covers strictly more), else the first
// 0.68 line.
template <typename Coverage>
std::optional<std::int64_t> sideSearch(std::int64_t from, int outward, std::int64_t reach, std::int64_t limit,
                                       std::int64_t spanLo, std::int64_t spanHi, const Coverage& coverage)
{
    std::optional<std::int64_t> weak;
    for (std::int64_t k = -2; k <= reach; ++k) {
        const std::int64_t line = from + k * outward;
        if (line <= 0 || line >= limit) continue;
        const std::int64_t inset = std::max<std::int64_t>(0, k);
        const std::int64_t a = spanLo + inset, b = spanHi - inset;
        if (b - a < 6) break;
        const double cov = coverage(line, a, b);
        if (cov >= 0.78) {
            const std::int64_t next = line + outward;
            const bool nextInside = outward < 0 ? line >= 2 : next < limit;
            if (nextInside && coverage(next, a, b) > cov) return next;
            return line;
        }
        if (cov >= 0.68 && !weak) weak = line;
    }
    return weak;
}

}  // namespace

std::vector<EdgeRun> capRuns(std::vector<EdgeRun> runs)
{
    constexpr std::size_t runCap = 900;
    if (runs.size() <= runCap) return runs;
    std::stable_sort(runs.begin(), runs.end(),
                     [](const EdgeRun& a, const EdgeRun& b) { return a.end - a.start > b.end - b.start; });
    runs.resize(runCap);
    return runs;
}

std::vector<EdgeRun> collapseParallelRuns(const std::vector<EdgeRun>& runs, std::int64_t maxCoordGap, std::int64_t endTol)
{
    std::vector<EdgeRun> out;
    if (runs.empty()) return out;
    out.reserve(runs.size() / 2 + 1);
    std::size_t base = 0;
    for (const EdgeRun& run : runs) {
        std::size_t k = base;
        while (k < out.size() && out[k].coord < run.coord - maxCoordGap) ++k;
        bool matched = false;
        for (std::size_t i = k; i < out.size(); ++i) {
            if (std::abs(out[i].start - run.start) <= endTol && std::abs(out[i].end - run.end) <= endTol) {
                if (run.end - run.start > out[i].end - out[i].start) out[i] = run;
                matched = true;
                break;
            }
        }
        if (!matched) out.push_back(run);
        base = k;
    }
    return out;
}

std::vector<EdgeRun> edgeRuns(const EdgeTables& tables, const Thresholds& t, bool horizontal)
{
    const std::int64_t lines = horizontal ? tables.H : tables.W;
    const std::int64_t length = horizontal ? tables.W : tables.H;
    const std::uint8_t* flags = horizontal ? tables.hEdge.data() : tables.vEdge.data();
    std::vector<EdgeRun> runs;
    runs.reserve(512);
    for (std::int64_t c = 1; c < lines; ++c) {
        const std::uint8_t* line = flags + c * length;
        std::int64_t i = 0;
        while (i < length) {
            if (!line[i]) {
                ++i;
                continue;
            }
            const std::int64_t start = i;
            std::int64_t end = i + 1;
            ++i;
            int gap = 0;
            while (i < length) {
                if (line[i]) {
                    end = i + 1;
                    gap = 0;
                } else if (++gap == 2) {
                    break;  // resume at the second gap pixel
                }
                ++i;
            }
            if (end - start >= t.minRunLength) runs.push_back({c, start, end});
        }
    }
    return collapseParallelRuns(runs, t.maxCoordGap, t.endTol);
}

void appendPairedBoxes(const std::uint8_t* rgba, const EdgeTables& tables, const Thresholds& t, std::vector<PixelBox>& into)
{
    const std::int64_t W = tables.W, H = tables.H;
    std::vector<EdgeRun> horizontal = capRuns(edgeRuns(tables, t, true));
    std::vector<EdgeRun> vertical = capRuns(edgeRuns(tables, t, false));
    const auto rowCoverage = [&](std::int64_t y, std::int64_t a, std::int64_t b) {
        return double(tables.rowCount(tables.rowStrong, y, a, b)) / double(b - a);
    };
    const auto colCoverage = [&](std::int64_t x, std::int64_t a, std::int64_t b) {
        return double(tables.colCount(tables.colStrong, x, a, b)) / double(b - a);
    };

    sortByExtent(vertical);
    for (std::size_t i = 0; i < vertical.size(); ++i) {
        const EdgeRun& a = vertical[i];
        for (std::size_t j = i + 1; j < vertical.size(); ++j) {
            const EdgeRun& b = vertical[j];
            if (b.start - a.start > t.pairTol) break;
            if (std::abs(a.end - b.end) > t.pairTol) continue;
            const std::int64_t minX = std::min(a.coord, b.coord), maxX = std::max(a.coord, b.coord);
            const std::int64_t width = maxX - minX;
            if (width < t.minSide) continue;
            const std::int64_t top0 = std::min(a.start, b.start), bottom0 = std::max(a.end, b.end);
            const std::int64_t reach = std::min(width / 3, t.probeCap);
            const auto top = sideSearch(top0, -1, reach, H, minX, maxX, rowCoverage);
            if (!top) continue;
            const auto bottom = sideSearch(bottom0, +1, reach, H, minX, maxX, rowCoverage);
            if (!bottom) continue;
            appendCandidateBox(tables, t, into, minX, *top, maxX, *bottom);
        }
    }

    sortByExtent(horizontal);
    for (std::size_t i = 0; i < horizontal.size(); ++i) {
        const EdgeRun& a = horizontal[i];
        for (std::size_t j = i + 1; j < horizontal.size(); ++j) {
            const EdgeRun& b = horizontal[j];
            if (b.start - a.start > t.pairTol) break;
            if (std::abs(a.end - b.end) > t.pairTol) continue;
            const std::int64_t minY = std::min(a.coord, b.coord), maxY = std::max(a.coord, b.coord);
            const std::int64_t height = maxY - minY;
            if (height < t.minBoxHeight) continue;
            const std::int64_t left0 = std::min(a.start, b.start), right0 = std::max(a.end, b.end);
            const std::int64_t reach = std::min(height / 2, t.probeCap);
            std::optional<std::int64_t> left = sideSearch(left0, -1, reach, W, minY, maxY, colCoverage);
            std::optional<std::int64_t> right;
            if (left) right = sideSearch(right0, +1, reach, W, minY, maxY, colCoverage);
            if (left && right) {
                appendCandidateBox(tables, t, into, *left, minY, *right, maxY);
                continue;
            }
            // A capsule: straight top and bottom, round ends on a plain outside.
            if (!(minY > 0 && height <= t.maxPillHeight && minY < H && left0 < right0)) continue;
            if (!(maxY > 0 && maxY < H)) continue;
            if (rowCoverage(minY, left0, right0) < 0.86 || rowCoverage(maxY, left0, right0) < 0.86) continue;
            const std::int64_t half = height / 2;
            const std::int64_t capL = left0 - half, capR = right0 + half;
            if (capL < 0 || capR > W) continue;
            if (!hasPillArc(rgba, tables, capL, minY, maxY, -1) || !hasPillArc(rgba, tables, capR, minY, maxY, +1)) continue;
            appendCandidateBox(tables, t, into, capL, minY, capR, maxY);
        }
    }
}

}  // namespace CaptureVisualRegions::detail
