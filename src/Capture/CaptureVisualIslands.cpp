#include "Capture/CaptureVisualRegions.h"

#include <algorithm>
#include <array>
#include <cstdlib>

// Borderless islands of ink on a plain pane, and the final de-duplication of every candidate.

namespace CaptureVisualRegions::detail {

namespace {

struct BackgroundBin {
    int key = -1;
    std::int64_t count = 0, sumR = 0, sumG = 0, sumB = 0;
};

bool withinTrim(const std::uint8_t* p, const std::array<int, 3>& bg)
{
    return std::abs(int(p[0]) - bg[0]) < 12 && std::abs(int(p[1]) - bg[1]) < 12 && std::abs(int(p[2]) - bg[2]) < 12;
}

}  // namespace

void detectBorderlessIslands(const std::uint8_t* rgba, std::int64_t W, std::int64_t H, const Thresholds& t,
                             const std::vector<PixelBox>& leafPanes, std::vector<PixelBox>& into)
{
    const auto px = [&](std::int64_t x, std::int64_t y) { return rgba + (y * W + x) * 4; };
    std::vector<std::uint8_t> grid, visited;
    std::vector<std::int64_t> queue;
    queue.reserve(256);
    for (const PixelBox& pane : leafPanes) {
        const std::int64_t w = pane.x1 - pane.x0, h = pane.y1 - pane.y0;
        if (w < t.minPaneWidth || h < t.minPaneHeight) continue;
        const std::int64_t ix0 = std::max<std::int64_t>(0, pane.x0 + t.paneInset);
        const std::int64_t iy0 = std::max<std::int64_t>(0, pane.y0 + t.paneInset);
        const std::int64_t ix1 = std::min(W, pane.x1 - t.paneInset), iy1 = std::min(H, pane.y1 - t.paneInset);
        const std::int64_t iw = ix1 - ix0, ih = iy1 - iy0;
        if (iw < t.minPaneWidth / 2 || ih < t.minPaneHeight / 2) continue;

        // The background: the colour key most of 64 samples share.
        std::array<BackgroundBin, 32> bins{};
        std::size_t used = 0;
        for (std::int64_t i = 0; i < 8; ++i) {
            const std::int64_t y = iy0 + (i * (ih - 1)) / 7;
            for (std::int64_t j = 0; j < 8; ++j) {
                const std::int64_t x = ix0 + (j * (iw - 1)) / 7;
                const std::uint8_t* p = px(x, y);
                const int key = (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3);
                std::size_t b = 0;
                while (b < used && bins[b].key != key) ++b;
                if (b == used) {
                    if (used == bins.size()) continue;
                    bins[used++].key = key;
                }
                ++bins[b].count;
                bins[b].sumR += p[0];
                bins[b].sumG += p[1];
                bins[b].sumB += p[2];
            }
        }
        const BackgroundBin* best = nullptr;
        for (std::size_t b = 0; b < used; ++b)
            if (!best || bins[b].count > best->count) best = &bins[b];
        if (!best || best->count < 28) continue;
        const std::array<int, 3> bg{int(best->sumR / best->count), int(best->sumG / best->count), int(best->sumB / best->count)};

        // The cell grid: a cell is ink when an eighth of its samples (every second pixel) are.
        const std::int64_t cell = t.cellSize;
        const std::int64_t cols = (iw + cell - 1) / cell, rows = (ih + cell - 1) / cell;
        if (cols < 4 || rows < 4 || cols * rows > 40000) continue;
        grid.assign(std::size_t(cols * rows), 0);
        visited.assign(std::size_t(cols * rows), 0);
        for (std::int64_t r = 0; r < rows; ++r) {
            const std::int64_t cy0 = iy0 + r * cell, cy1 = std::min(iy0 + (r + 1) * cell, iy1);
            for (std::int64_t c = 0; c < cols; ++c) {
                const std::int64_t cx0 = ix0 + c * cell, cx1 = std::min(ix0 + (c + 1) * cell, ix1);
                std::int64_t samples = 0, ink = 0;
                for (std::int64_t y = cy0; y < cy1; y += 2)
                    for (std::int64_t x = cx0; x < cx1; x += 2) {
                        const std::uint8_t* p = px(x, y);
                        ++samples;
                        if (std::abs(int(p[0]) - bg[0]) >= 15 || std::abs(int(p[1]) - bg[1]) >= 15
                            || std::abs(int(p[2]) - bg[2]) >= 15)
                            ++ink;
                    }
                if (samples > 0 && 8 * ink >= samples) grid[std::size_t(r * cols + c)] = 1;
            }
        }

        const double paneArea = double(w) * double(h);
        for (std::int64_t start = 0; start < cols * rows; ++start) {
            if (!grid[std::size_t(start)] || visited[std::size_t(start)]) continue;
            visited[std::size_t(start)] = 1;
            queue.clear();
            queue.push_back(start);
            std::int64_t minCol = start % cols, maxCol = minCol, minRow = start / cols, maxRow = minRow;
            for (std::size_t q = 0; q < queue.size(); ++q) {
                const std::int64_t cr = queue[q] / cols, cc = queue[q] % cols;
                minCol = std::min(minCol, cc);
                maxCol = std::max(maxCol, cc);
                minRow = std::min(minRow, cr);
                maxRow = std::max(maxRow, cr);
                for (std::int64_t nr = std::max<std::int64_t>(0, cr - 1); nr <= std::min(rows - 1, cr + 1); ++nr)
                    for (std::int64_t nc = std::max<std::int64_t>(0, cc - 1); nc <= std::min(cols - 1, cc + 1); ++nc) {
                        const std::size_t n = std::size_t(nr * cols + nc);
                        if (grid[n] && !visited[n]) {
                            visited[n] = 1;
                            queue.push_back(std::int64_t(n));
                        }
                    }
            }
            const std::int64_t cells = std::int64_t(queue.size());
            if (double(cells) < 0.42 * double((maxCol - minCol + 1) * (maxRow - minRow + 1))) continue;
            std::int64_t bx0 = ix0 + minCol * cell, by0 = iy0 + minRow * cell;
            std::int64_t bx1 = std::min(ix0 + (maxCol + 1) * cell, ix1), by1 = std::min(iy0 + (maxRow + 1) * cell, iy1);
            if (bx1 - bx0 < t.minIslandWidth || by1 - by0 < t.minIslandHeight
                || double(bx1 - bx0) * double(by1 - by0) >= 0.85 * paneArea)
                continue;
            const auto columnIsBackground = [&](std::int64_t x) {
                for (std::int64_t y = by0; y < by1; ++y)
                    if (!withinTrim(px(x, y), bg)) return false;
                return true;
            };
            const auto rowIsBackground = [&](std::int64_t y) {
                for (std::int64_t x = bx0; x < bx1; ++x)
                    if (!withinTrim(px(x, y), bg)) return false;
                return true;
            };
            for (std::int64_t n = 0; n < cell + 2 && bx0 < bx1 - t.minIslandWidth && columnIsBackground(bx0); ++n) ++bx0;
            for (std::int64_t n = 0; n < cell + 2 && bx0 + t.minIslandWidth < bx1 && columnIsBackground(bx1 - 1); ++n) --bx1;
            for (std::int64_t n = 0; n < cell + 2 && by0 < by1 - t.minIslandHeight && rowIsBackground(by0); ++n) ++by0;
            for (std::int64_t n = 0; n < cell + 2 && by0 + t.minIslandHeight < by1 && rowIsBackground(by1 - 1); ++n) --by1;
            bx0 = std::max(bx0 - t.islandPad, pane.x0);
            by0 = std::max(by0 - t.islandPad, pane.y0);
            bx1 = std::min(bx1 + t.islandPad, pane.x1);
            by1 = std::min(by1 + t.islandPad, pane.y1);
            const std::int64_t bw = bx1 - bx0, bh = by1 - by0;
            if (bw < t.minIslandWidth || bh < t.minIslandHeight || double(bw) * double(bh) >= 0.85 * paneArea) continue;
            if (std::max(bw, bh) > 20 * std::min(bw, bh)) continue;
            into.push_back({bx0, by0, bx1, by1, 0});
        }
    }
}

std::vector<PixelBox> deduplicateBoxes(const std::vector<PixelBox>& candidates, std::int64_t W, std::int64_t H, double pxPerPt)
{
    const std::int64_t tol = thresholds(pxPerPt).dupTol();
    const double whole = double(W) * double(H);
    std::vector<PixelBox> boxes;
    boxes.reserve(candidates.size());
    for (const PixelBox& b : candidates) {
        if (b.x0 <= tol && b.y0 <= tol && b.x1 >= W - tol && b.y1 >= H - tol) continue;
        if (double(b.x1 - b.x0) * double(b.y1 - b.y0) >= 0.95 * whole) continue;
        boxes.push_back(b);
    }
    const auto area = [](const PixelBox& b) { return (b.x1 - b.x0) * (b.y1 - b.y0); };
    std::stable_sort(boxes.begin(), boxes.end(), [&](const PixelBox& a, const PixelBox& b) {
        if (a.priority != b.priority) return a.priority > b.priority;
        return area(a) > area(b);
    });
    std::vector<PixelBox> kept;
    kept.reserve(std::min<std::size_t>(boxes.size(), 400));
    for (const PixelBox& b : boxes) {
        const bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const PixelBox& k) {
            if (std::abs(b.x0 - k.x0) <= tol && std::abs(b.y0 - k.y0) <= tol && std::abs(b.x1 - k.x1) <= tol
                && std::abs(b.y1 - k.y1) <= tol)
                return true;
            const std::int64_t iw = std::min(b.x1, k.x1) - std::max(b.x0, k.x0);
            const std::int64_t ih = std::min(b.y1, k.y1) - std::max(b.y0, k.y0);
            if (iw <= 0 || ih <= 0) return false;
            const double inter = double(iw) * double(ih);
            const double uni = double(area(b)) + double(area(k)) - inter;
            return uni > 0 && inter / uni >= 0.88;
        });
        if (duplicate) continue;
        kept.push_back(b);
        if (kept.size() >= 400) break;
    }
    return kept;
}

}  // namespace CaptureVisualRegions::detail
