#include "Capture/CaptureVisualRegions.h"

#include "support/SyntheticInterface.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

namespace {

namespace D = CaptureVisualRegions::detail;
using D::PixelBox;

// A white analysis bitmap drawn with `draw` (no antialiasing), as tight RGBA bytes.
struct Bitmap {
    QImage image;
    std::vector<std::uint8_t> bytes;
    std::int64_t W, H;

    Bitmap(int w, int h, const std::function<void(QPainter&)>& draw, QColor background = Qt::white) : W(w), H(h)
    {
        image = QImage(w, h, QImage::Format_RGBA8888_Premultiplied);
        image.fill(background);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing, false);
            draw(p);
        }
        bytes.resize(std::size_t(w) * std::size_t(h) * 4);
        for (int y = 0; y < h; ++y)
            std::memcpy(bytes.data() + std::size_t(y) * w * 4, image.constScanLine(y), std::size_t(w) * 4);
    }
    void set(int x, int y, QColor c)
    {
        std::uint8_t* p = bytes.data() + (std::size_t(y) * W + x) * 4;
        p[0] = std::uint8_t(c.red());
        p[1] = std::uint8_t(c.green());
        p[2] = std::uint8_t(c.blue());
        p[3] = 255;
    }
    D::EdgeTables tables() const { return D::buildEdgeTables(bytes.data(), W, H); }
    std::vector<PixelBox> boxes(double pxPerPt = 1) const { return D::detectPixelBoxes(bytes.data(), W, H, pxPerPt); }
};

// A 1-pixel border occupying columns l and r and rows t and b.
void drawBorder(QPainter& p, int l, int t, int r, int b, QColor c = QColor(128, 128, 128))
{
    p.fillRect(QRect(l, t, r - l + 1, 1), c);
    p.fillRect(QRect(l, b, r - l + 1, 1), c);
    p.fillRect(QRect(l, t, 1, b - t + 1), c);
    p.fillRect(QRect(r, t, 1, b - t + 1), c);
}

CaptureImage whitePhoto(int wPts, int hPts, double scale)
{
    QImage image(int(wPts * scale), int(hPts * scale), QImage::Format_RGB32);
    image.fill(Qt::white);
    return CaptureImage{image, Size{double(wPts), double(hPts)}};
}

}  // namespace

TEST(CaptureVisualRegionsTest, PlanSizesTheAnalysisAndScalesThresholds)
{
    // Too small or off the photo: no plan, so no pixel is read.
    const CaptureImage big = whitePhoto(2560, 1600, 2);
    EXPECT_FALSE(D::plan(big, Rect(10, 10, 43.9, 300)));
    EXPECT_FALSE(D::plan(big, Rect(10, 10, 300, 43.9)));
    EXPECT_FALSE(D::plan(big, Rect(3000, 10, 300, 300)));
    // 2560 × 60 points: analysed 30 pixels high, which is too low.
    EXPECT_FALSE(D::plan(big, Rect(0, 0, 2560, 60)));
    EXPECT_TRUE(CaptureVisualRegions::detect(big, Rect(0, 0, 2560, 60)).empty());

    const auto whole = D::plan(big, Rect(0, 0, 2560, 1600));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->width, 1280);
    EXPECT_EQ(whole->height, 800);
    EXPECT_DOUBLE_EQ(whole->pxPerPt, 0.5);
    // A 1000 × 700-point window on a 2× photo: one pixel per point, not two.
    const auto window = D::plan(big, Rect(100, 100, 1000, 700));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->width, 1000);
    EXPECT_EQ(window->height, 700);
    EXPECT_EQ(window->pixels, Rect(200, 1600, 2000, 1400));

    struct Row {
        double pxPerPt;
        std::int64_t minSide, maxCoordGap, probeCap, cellSize, paneInset;
    };
    for (const Row& row : {Row{1.0, 20, 3, 22, 8, 4}, Row{0.5, 14, 2, 11, 5, 3}}) {
        const D::Thresholds t = D::thresholds(row.pxPerPt);
        EXPECT_EQ(t.minSide, row.minSide) << row.pxPerPt;
        EXPECT_EQ(t.maxCoordGap, row.maxCoordGap) << row.pxPerPt;
        EXPECT_EQ(t.probeCap, row.probeCap) << row.pxPerPt;
        EXPECT_EQ(t.cellSize, row.cellSize) << row.pxPerPt;
        EXPECT_EQ(t.dupTol(), row.paneInset) << row.pxPerPt;
    }
}

TEST(CaptureVisualRegionsTest, UniformWindowGivesNothing)
{
    const CaptureImage image = whitePhoto(800, 600, 1);
    EXPECT_TRUE(CaptureVisualRegions::detect(image, Rect(50, 50, 600, 400)).empty());
    const Bitmap plain(300, 200, [](QPainter&) {});
    EXPECT_TRUE(plain.boxes().empty());
}

TEST(CaptureVisualRegionsTest, XyCutAlongLongLines)
{
    const D::Thresholds t = D::thresholds(1);  // minSide 20
    // One full-width line at row 40: edge rows 40 and 41 are one group cut at 40; two slices.
    const Bitmap one(300, 200, [](QPainter& p) { p.fillRect(QRect(0, 40, 300, 1), Qt::black); });
    const D::CutResult cut = D::xyCut(one.tables(), t);
    EXPECT_EQ(cut.candidates, (std::vector<PixelBox>{{0, 0, 300, 40, 1}, {0, 40, 300, 200, 1}}));
    // 15 rows below the top the line lies within minSide of the edge: never a candidate.
    const Bitmap high(300, 200, [](QPainter& p) { p.fillRect(QRect(0, 15, 300, 1), Qt::black); });
    EXPECT_TRUE(D::xyCut(high.tables(), t).candidates.empty());
    // Twelve separators 30 apart survive thinning: ten or more lines, no horizontal cut.
    const Bitmap twelve(300, 400, [](QPainter& p) {
        for (int i = 1; i <= 12; ++i) p.fillRect(QRect(0, i * 30, 300, 1), Qt::black);
    });
    const D::CutResult none = D::xyCut(twelve.tables(), t);
    EXPECT_TRUE(none.candidates.empty());
    EXPECT_EQ(none.leaves, (std::vector<PixelBox>{{0, 0, 300, 400, 1}}));

    // Equal best coverage: the direction with fewer lines, horizontal on a tie.
    const Bitmap cross(300, 200, [](QPainter& p) {
        p.fillRect(QRect(0, 100, 300, 1), Qt::black);
        p.fillRect(QRect(150, 0, 1, 200), Qt::black);
    });
    EXPECT_EQ(D::xyCut(cross.tables(), t).candidates.front(), (PixelBox{0, 0, 300, 100, 1}));
    const Bitmap twoRows(300, 200, [](QPainter& p) {
        p.fillRect(QRect(0, 70, 300, 1), Qt::black);
        p.fillRect(QRect(0, 130, 300, 1), Qt::black);
        p.fillRect(QRect(150, 0, 1, 200), Qt::black);
    });
    EXPECT_EQ(D::xyCut(twoRows.tables(), t).candidates.front(), (PixelBox{0, 0, 150, 200, 1}));
}

TEST(CaptureVisualRegionsTest, EdgeRunsBridgeSingleGapsAndKeepTheOuterBorderLine)
{
    const D::Thresholds t = D::thresholds(1);  // minRunLength 16
    // A 1-pixel grey border: the entering and leaving rows collapse to the outer one, with corners.
    const Bitmap box(200, 120, [](QPainter& p) { drawBorder(p, 50, 30, 149, 79); });
    EXPECT_EQ(D::edgeRuns(box.tables(), t, true), (std::vector<D::EdgeRun>{{30, 50, 150}, {80, 50, 150}}));
    EXPECT_EQ(D::edgeRuns(box.tables(), t, false), (std::vector<D::EdgeRun>{{50, 30, 80}, {150, 30, 80}}));

    // Dashes of 3 pixels: 1-pixel gaps bridge into one run (its leaving row collapses into it),
    // 2-pixel gaps break into short pieces.
    const auto dashed = [](int gap) {
        return Bitmap(200, 40, [gap](QPainter& p) {
            for (int x = 20; x < 180; x += 3 + gap) p.fillRect(QRect(x, 20, 3, 1), Qt::black);
        });
    };
    const auto oneGap = D::edgeRuns(dashed(1).tables(), t, true);
    ASSERT_EQ(oneGap.size(), 1u);
    EXPECT_EQ(oneGap[0].start, 20);
    EXPECT_GE(oneGap[0].end, 178);
    EXPECT_TRUE(D::edgeRuns(dashed(2).tables(), t, true).empty());
    EXPECT_TRUE(D::collapseParallelRuns({}, 3, 4).empty());
}

TEST(CaptureVisualRegionsTest, PairedRunsCloseBoxes)
{
    const D::Thresholds t = D::thresholds(1);
    // A bordered button in columns 50..149 and rows 30..79: (L, T, R + 1, B + 1), once.
    const Bitmap button(300, 200, [](QPainter& p) { drawBorder(p, 50, 30, 149, 79); });
    std::vector<PixelBox> paired;
    D::appendPairedBoxes(button.bytes.data(), button.tables(), t, paired);
    ASSERT_FALSE(paired.empty());
    for (const PixelBox& b : paired) EXPECT_EQ(b, (PixelBox{50, 30, 150, 80, 0}));
    const auto final = button.boxes();
    EXPECT_EQ(std::count(final.begin(), final.end(), PixelBox{50, 30, 150, 80, 0}), 1);
    EXPECT_EQ(final.size(), 1u);

    // A row bounded only by two full-width separators: no sides, no capsule, no box.
    const Bitmap rows(300, 200, [](QPainter& p) {
        p.fillRect(QRect(0, 50, 300, 1), Qt::black);
        p.fillRect(QRect(0, 90, 300, 1), Qt::black);
    });
    std::vector<PixelBox> none;
    D::appendPairedBoxes(rows.bytes.data(), rows.tables(), t, none);
    EXPECT_TRUE(none.empty());

    // A border around nearly the whole bitmap (≥ 94 % of its area) or 33 times wider than high.
    const Bitmap whole(300, 200, [](QPainter& p) { drawBorder(p, 2, 2, 297, 197); });
    std::vector<PixelBox> large;
    D::appendPairedBoxes(whole.bytes.data(), whole.tables(), t, large);
    EXPECT_TRUE(large.empty());
    const auto strip = [&](int width) {
        const Bitmap b(width + 40, 80, [width](QPainter& p) { drawBorder(p, 20, 30, 20 + width - 1, 30 + 17); });
        std::vector<PixelBox> out;
        D::appendPairedBoxes(b.bytes.data(), b.tables(), t, out);
        return out;
    };
    EXPECT_FALSE(strip(18 * 32).empty());
    EXPECT_TRUE(strip(18 * 32 + 1).empty());
}

// Two vertical sides (columns 50 and 150) whose runs start or end up to pairTol (8 at one pixel per
// point) rows apart pair, and 9 apart do not. The top and bottom lines (rows 30 and 89) are dashed
// 10 on, 2 off: they cover 0.84 of the span for the side searches but make no horizontal run of 12,
// so only the vertical pass can close the box: (50, 30, 151, 90), the right side's outer run kept.
TEST(CaptureVisualRegionsTest, SidesPairUpToThePairTolerance)
{
    const D::Thresholds t = D::thresholds(1);
    ASSERT_EQ(t.pairTol, 8);
    const auto boxes = [&](int startOffset, int endOffset) {
        const Bitmap b(300, 200, [&](QPainter& p) {
            p.fillRect(QRect(50, 30, 1, 60), Qt::black);
            p.fillRect(QRect(150, 30 + startOffset, 1, 60 - startOffset - endOffset), Qt::black);
            for (int x = 50; x < 151; x += 12) {
                p.fillRect(QRect(x, 30, std::min(10, 151 - x), 1), Qt::black);
                p.fillRect(QRect(x, 89, std::min(10, 151 - x), 1), Qt::black);
            }
        });
        EXPECT_TRUE(D::edgeRuns(b.tables(), t, true).empty());
        std::vector<PixelBox> out;
        D::appendPairedBoxes(b.bytes.data(), b.tables(), t, out);
        return out;
    };
    for (const auto& [start, end] : {std::pair{8, 0}, std::pair{0, 8}}) {
        const auto paired = boxes(start, end);
        ASSERT_EQ(paired.size(), 1u) << start << " " << end;
        EXPECT_EQ(paired[0], (PixelBox{50, 30, 151, 90, 0}));
    }
    EXPECT_TRUE(boxes(9, 0).empty());
    EXPECT_TRUE(boxes(0, 9).empty());
}

TEST(CaptureVisualRegionsTest, OfMoreThan900RunsThe900LongestAreKept)
{
    // 1000 runs, a hundred of each length 12 … 21: the 900 of 13 … 21 are kept, longest first and
    // runs of one length in their order.
    std::vector<D::EdgeRun> runs;
    for (int i = 0; i < 1000; ++i) runs.push_back({i, 0, 12 + i % 10});
    const auto kept = D::capRuns(runs);
    ASSERT_EQ(kept.size(), 900u);
    EXPECT_EQ(kept.front(), (D::EdgeRun{9, 0, 21}));
    EXPECT_EQ(kept[1], (D::EdgeRun{19, 0, 21}));
    EXPECT_EQ(kept.back(), (D::EdgeRun{991, 0, 13}));
    EXPECT_TRUE(std::none_of(kept.begin(), kept.end(), [](const D::EdgeRun& r) { return r.end == 12; }));
    // 900 runs stay as they are.
    runs.resize(900);
    EXPECT_EQ(D::capRuns(runs), runs);
}

// A window at half-point edges on a 1× photo is analysed from the pixels around it (201 × 151 for
// 200 × 150), so boxes at its edges come back slightly larger than their pixels and are clipped to
// it: those left under 18 points wide or 16 high are dropped.
TEST(CaptureVisualRegionsTest, BoxesUnder18By16PointsAfterClippingAreDropped)
{
    const CaptureImage photo = whitePhoto(400, 300, 1);
    const Rect window(100.5, 50.5, 200, 150);
    const auto p = D::plan(photo, window);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->pixels, Rect(100, 99, 201, 151));
    ASSERT_EQ(p->width, 200);
    ASSERT_EQ(p->height, 150);
    const auto rects = [&](PixelBox box) { return D::windowRects(photo, *p, {box}); };
    // Left edge: 18 pixels are 18.09 points from x 100, 17.59 inside the window; 19 give 18.60.
    EXPECT_TRUE(rects({0, 10, 18, 40, 0}).empty());
    const auto wide = rects({0, 10, 19, 40, 0});
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_DOUBLE_EQ(wide[0].minX(), 100.5);
    EXPECT_NEAR(wide[0].width(), 18.595, 1e-9);
    // Bottom edge: 16 rows are 16.11 points from y 50, 15.61 inside; 17 rows give 16.61.
    EXPECT_TRUE(rects({50, 134, 100, 150, 0}).empty());
    const auto high = rects({50, 133, 100, 150, 0});
    ASSERT_EQ(high.size(), 1u);
    EXPECT_DOUBLE_EQ(high[0].minY(), 50.5);
    EXPECT_NEAR(high[0].height(), 17 * 151.0 / 150 - 0.5, 1e-9);
}

namespace {

// A capsule 28 pixels high from row 40, round ends of radius 14 about columns c0 and c1; with soft
// ends the outermost rows of the round ends differ from the white background by less than 10.
Bitmap capsule(int c0, int c1, bool softEnds)
{
    Bitmap b(260, 110, [](QPainter&) {});
    const QColor fill(40, 90, 200), soft(247, 247, 247);
    const int top = 40;
    for (int y = top; y < top + 28; ++y)
        for (int x = 0; x < b.W; ++x) {
            const double dy = y + 0.5 - (top + 14);
            const bool body = x >= c0 && x < c1;
            const bool cap = (x - c0) * (x - c0) + dy * dy <= 196 || (x - c1) * (x - c1) + dy * dy <= 196;
            if (body)
                b.set(x, y, fill);
            else if (cap)
                b.set(x, y, softEnds && (y == top || y == top + 27) ? soft : fill);
        }
    return b;
}

}  // namespace

TEST(CaptureVisualRegionsTest, CapsulesFromRoundEnds)
{
    const D::Thresholds t = D::thresholds(1);
    // Soft ends: the runs stop at columns 60 and 160, no side is found, both arcs pass, and the
    // box reaches half the height beyond the runs: (46, 40, 174, 68).
    const Bitmap soft = capsule(60, 160, true);
    std::vector<PixelBox> out;
    D::appendPairedBoxes(soft.bytes.data(), soft.tables(), t, out);
    EXPECT_EQ(out, (std::vector<PixelBox>{{46, 40, 174, 68, 0}}));
    // Contrasting ends: the runs reach into the ends and the side searches find the ends' outer
    // columns (the span shrinks with the inset), so a box of the same extent comes without arcs.
    const Bitmap hard = capsule(60, 160, false);
    std::vector<PixelBox> sides;
    D::appendPairedBoxes(hard.bytes.data(), hard.tables(), t, sides);
    ASSERT_EQ(sides.size(), 1u);
    EXPECT_NEAR(double(sides[0].x0), 46, 1);
    EXPECT_NEAR(double(sides[0].x1), 174, 1);
    EXPECT_EQ(sides[0].y0, 40);
    EXPECT_EQ(sides[0].y1, 68);
    // A capsule whose left cap would start left of the bitmap is rejected.
    const Bitmap cut = capsule(10, 110, true);
    std::vector<PixelBox> rejected;
    D::appendPairedBoxes(cut.bytes.data(), cut.tables(), t, rejected);
    EXPECT_TRUE(rejected.empty());
}

TEST(CaptureVisualRegionsTest, BorderlessIslandsOnPlainPanes)
{
    const D::Thresholds t = D::thresholds(1);  // cell 8, pad 2, inset 4, minPaneWidth 120
    const QColor ink(60, 60, 70);
    const auto islands = [&](const Bitmap& b, PixelBox pane) {
        std::vector<PixelBox> out;
        D::detectBorderlessIslands(b.bytes.data(), b.W, b.H, t, {pane}, out);
        return out;
    };
    // Two cards 20 pixels apart: two islands trimmed to their pixels and padded by 2.
    const Bitmap apart(300, 200, [&](QPainter& p) {
        p.fillRect(QRect(20, 20, 60, 50), ink);
        p.fillRect(QRect(100, 20, 60, 50), ink);
    });
    EXPECT_EQ(islands(apart, {0, 0, 300, 200, 1}), (std::vector<PixelBox>{{18, 18, 82, 72, 0}, {98, 18, 162, 72, 0}}));
    // 4 pixels apart their cells touch: one island.
    const Bitmap close(300, 200, [&](QPainter& p) {
        p.fillRect(QRect(20, 20, 60, 50), ink);
        p.fillRect(QRect(84, 20, 60, 50), ink);
    });
    EXPECT_EQ(islands(close, {0, 0, 300, 200, 1}), (std::vector<PixelBox>{{18, 18, 146, 72, 0}}));
    // A pane one pixel narrower than minPaneWidth is not searched.
    EXPECT_TRUE(islands(apart, {0, 0, 119, 200, 1}).empty());
    EXPECT_EQ(islands(apart, {0, 0, 120, 200, 1}).size(), 1u);
    // A diagonal line fails the fill test.
    const Bitmap diagonal(300, 200, [&](QPainter& p) {
        p.setPen(QPen(ink, 2));
        p.drawLine(20, 20, 180, 180);
    });
    EXPECT_TRUE(islands(diagonal, {0, 0, 300, 200, 1}).empty());
    // A photograph has no dominant background.
    Bitmap noise(300, 200, [](QPainter&) {});
    QRandomGenerator random(3);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) noise.set(x, y, QColor::fromRgb(random.generate() | 0xff000000u));
    EXPECT_TRUE(islands(noise, {0, 0, 300, 200, 1}).empty());
}

TEST(CaptureVisualRegionsTest, DeduplicationOrdersAndDropsNearCopies)
{
    // 2 pixels inside every edge spans the whole area (dupTol 4) even at 81 % of it.
    EXPECT_TRUE(D::deduplicateBoxes({{2, 2, 38, 38, 0}}, 40, 40, 1).empty());
    // 3 pixels off on each side: the pane wins, otherwise the larger.
    EXPECT_EQ(D::deduplicateBoxes({{13, 13, 97, 97, 0}, {10, 10, 100, 100, 1}}, 1000, 1000, 1),
              (std::vector<PixelBox>{{10, 10, 100, 100, 1}}));
    EXPECT_EQ(D::deduplicateBoxes({{10, 10, 100, 100, 0}, {7, 7, 103, 103, 0}}, 1000, 1000, 1),
              (std::vector<PixelBox>{{7, 7, 103, 103, 0}}));
    // IoU 0.88 is a duplicate, 0.87 is not.
    EXPECT_EQ(D::deduplicateBoxes({{100, 100, 200, 200, 0}, {100, 100, 200, 188, 0}}, 1000, 1000, 1).size(), 1u);
    EXPECT_EQ(D::deduplicateBoxes({{100, 100, 200, 200, 0}, {100, 100, 200, 187, 0}}, 1000, 1000, 1).size(), 2u);
    // Of 500 distinct equal boxes the first 400 are kept, in order.
    std::vector<PixelBox> many;
    for (int i = 0; i < 500; ++i) many.push_back({(i % 25) * 40, (i / 25) * 40, (i % 25) * 40 + 20, (i / 25) * 40 + 20, 0});
    const auto kept = D::deduplicateBoxes(many, 1000, 1000, 1);
    ASSERT_EQ(kept.size(), 400u);
    EXPECT_EQ(kept.back(), many[399]);
}

TEST(CaptureVisualRegionsTest, SyntheticWindowControlsAreFound)
{
    std::vector<QRect> drawn;
    const QImage image = syntheticInterface(1200, 800, 2, &drawn);
    const CaptureImage photo{image, Size{1200, 800}};
    const Rect window(0, 0, 1200, 800);
    const std::vector<Rect> found = CaptureVisualRegions::detect(photo, window);
    ASSERT_FALSE(found.empty());
    for (const Rect& r : found) EXPECT_TRUE(window.contains(r));
    // Every bordered button, field and capsule (all under 60 points high) is found within 4 points.
    int matched = 0, small = 0;
    for (const QRect& q : drawn) {
        if (q.height() > 60) continue;
        ++small;
        const Rect want(q.x(), 800 - q.y() - q.height(), q.width(), q.height());
        const bool hit = std::any_of(found.begin(), found.end(), [&](const Rect& r) {
            return std::abs(r.minX() - want.minX()) <= 4 && std::abs(r.minY() - want.minY()) <= 4
                   && std::abs(r.maxX() - want.maxX()) <= 4 && std::abs(r.maxY() - want.maxY()) <= 4;
        });
        if (hit)
            ++matched;
        else
            ADD_FAILURE() << "not found: " << q.x() << "," << q.y() << " " << q.width() << "x" << q.height();
    }
    EXPECT_EQ(matched, small);
}
