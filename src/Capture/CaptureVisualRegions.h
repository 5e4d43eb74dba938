#pragma once

#include "Base/Geometry.h"
#include "Capture/CaptureImage.h"

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

// Controls found in the pixels of a window's photo: panes cut along long straight lines, boxes
// closed by pairs of parallel edge runs, capsules, and borderless islands of ink on a plain pane.
// Pure functions; any thread.
namespace CaptureVisualRegions {

// The control rectangles inside `windowLocalRect` (the window in the photo's point space, y up),
// panes first, then larger boxes before smaller; empty when nothing is found.
std::vector<Rect> detect(const CaptureImage& image, const Rect& windowLocalRect);

// The pieces of the analysis, open for tests and the benchmark.
namespace detail {

// Analysis-bitmap pixels, origin top-left; x1/y1 exclusive. Priority 1 for cut panes.
struct PixelBox {
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0, priority = 0;
    bool operator==(const PixelBox&) const = default;
};

// A straight run of edge pixels along a row (`coord` the row) or a column; `end` exclusive.
struct EdgeRun {
    std::int64_t coord = 0, start = 0, end = 0;
    bool operator==(const EdgeRun&) const = default;
};

// The thresholds scaled by the analysis pixels per point.
struct Thresholds {
    std::int64_t minSide, minBoxHeight, minRunLength, maxCoordGap, endTol, pairTol, probeCap, maxPillHeight, minPaneWidth,
        minPaneHeight, cellSize, minIslandWidth, minIslandHeight, islandPad, paneInset;
    std::int64_t dupTol() const { return paneInset; }
};
Thresholds thresholds(double pxPerPt);

// Where and how large a window is analysed, worked out without reading a pixel.
struct Plan {
    Rect window;  // the window clipped to the photo, points
    Rect pixels;  // its pixels in the photo
    std::int64_t width = 0, height = 0;  // the analysis bitmap
    double pxPerPt = 0;
};
std::optional<Plan> plan(const CaptureImage& image, const Rect& windowLocalRect);

// The analysis bitmap of a plan: RGBA premultiplied, rows of exactly 4·width bytes.
std::vector<std::uint8_t> analysisBitmap(const CaptureImage& image, const Plan& plan);

// The pixel pipeline over an analysis bitmap.
std::vector<PixelBox> detectPixelBoxes(const std::uint8_t* rgba, std::int64_t width, std::int64_t height, double pxPerPt);

// The boxes of an analysis in the photo's points, clipped to the window, those under 18 × 16
// points dropped, sanitised within the window.
std::vector<Rect> windowRects(const CaptureImage& image, const Plan& plan, const std::vector<PixelBox>& boxes);

std::vector<EdgeRun> collapseParallelRuns(const std::vector<EdgeRun>& runs, std::int64_t maxCoordGap, std::int64_t endTol);

std::vector<PixelBox> deduplicateBoxes(const std::vector<PixelBox>& candidates, std::int64_t width, std::int64_t height,
                                       double pxPerPt);

// An allocator that leaves new elements uninitialised: the edge tables write every entry, and
// clearing megabytes first would cost as much as building them.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <typename T>
using TableVector = std::vector<T, UninitializedAllocator<T>>;

// The edge tables of one bitmap (see the .cpp files for their layout).
struct EdgeTables {
    std::int64_t W = 0, H = 0;
    TableVector<std::uint8_t> hEdge;  // row-major: strong step against the pixel above
    TableVector<std::uint8_t> vEdge;  // column-major: strong step against the pixel on the left
    // Prefix counts in 16 bits: an analysis bitmap is at most 1280 pixels on a side, and half the
    // width halves the memory each detection touches.
    using Count = std::uint16_t;
    TableVector<Count> rowWeak, rowStrong;  // per row, W + 1 prefix counts
    TableVector<Count> colWeak, colStrong;  // per column, H + 1 prefix counts

    std::int64_t rowCount(const TableVector<Count>& table, std::int64_t y, std::int64_t a, std::int64_t b) const
    {
        return std::int64_t(table[std::size_t(y * (W + 1) + b)]) - std::int64_t(table[std::size_t(y * (W + 1) + a)]);
    }
    std::int64_t colCount(const TableVector<Count>& table, std::int64_t x, std::int64_t a, std::int64_t b) const
    {
        return std::int64_t(table[std::size_t(x * (H + 1) + b)]) - std::int64_t(table[std::size_t(x * (H + 1) + a)]);
    }
};
EdgeTables buildEdgeTables(const std::uint8_t* rgba, std::int64_t width, std::int64_t height);

// The buffers of one detection, kept by each thread from one detection to the next: a window's
// analysis needs some 15 MB of tables, and mapping fresh pages for them costs more than the
// analysis itself. Every table is written whole before it is read, so nothing is cleared.
struct Workspace {
    TableVector<std::uint8_t> bitmap;
    TableVector<std::uint8_t> leftFlags;
    EdgeTables tables;
};
// The calling thread's buffers.
Workspace& threadWorkspace();
// Gives the calling thread's buffers back to the system (when no detection is expected soon).
void releaseThreadWorkspace();

// The same tables, built into `into` with `leftFlags` as scratch; both keep their capacity.
void buildEdgeTables(const std::uint8_t* rgba, std::int64_t width, std::int64_t height, EdgeTables& into,
                     TableVector<std::uint8_t>& leftFlags);
// The analysis bitmap into `out` (its capacity kept); false when the plan's pixels cannot be read.
bool analysisBitmap(const CaptureImage& image, const Plan& plan, TableVector<std::uint8_t>& out);

// The panes of the recursive cut: every slice (priority 1) in depth-first order, and the leaves.
struct CutResult {
    std::vector<PixelBox> candidates;
    std::vector<PixelBox> leaves;
};
CutResult xyCut(const EdgeTables& tables, const Thresholds& t);

// Boxes from paired runs and capsules, appended to `into`.
void appendPairedBoxes(const std::uint8_t* rgba, const EdgeTables& tables, const Thresholds& t, std::vector<PixelBox>& into);
// The 900 longest of `runs` (longest first, equal lengths in their order); all of them, as they
// are, when there are no more.
std::vector<EdgeRun> capRuns(std::vector<EdgeRun> runs);
// The straight runs of one direction, collapsed (not capped; horizontal: along rows of hEdge).
std::vector<EdgeRun> edgeRuns(const EdgeTables& tables, const Thresholds& t, bool horizontal);

// Islands of ink inside the leaf panes, appended to `into`.
void detectBorderlessIslands(const std::uint8_t* rgba, std::int64_t width, std::int64_t height, const Thresholds& t,
                             const std::vector<PixelBox>& leafPanes, std::vector<PixelBox>& into);

// Rounds half away from zero.
std::int64_t roundAway(double v);

}  // namespace detail

}  // namespace CaptureVisualRegions
