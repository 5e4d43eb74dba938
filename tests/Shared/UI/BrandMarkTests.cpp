#include "Shared/UI/BrandMark.h"

#include "Platform/Sim/SimHost.h"

#include <QSize>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The points the outline reaches, in order (the ends of its lines and curves), and the leaf's
// control points, as the glyph is designed: an 18-point square, centre 9, half side 2.25, loops of
// 4.5 with 1.5 corners.
const std::vector<QPointF> outlineStops = {
    {6.75, 6.75},  {6.75, 3.75},  {5.25, 2.25},   {3.75, 2.25},   {2.25, 3.75},   {2.25, 5.25},   {3.75, 6.75},   {11.25, 6.75},
    {15.75, 2.25}, {11.25, 6.75}, {11.25, 14.25}, {12.75, 15.75}, {14.25, 15.75}, {15.75, 14.25}, {15.75, 12.75}, {14.25, 11.25},
    {3.75, 11.25}, {2.25, 12.75}, {2.25, 14.25},  {3.75, 15.75},  {5.25, 15.75},  {6.75, 14.25},  {6.75, 6.75},
};

std::vector<QPointF> stopsOf(const QPainterPath& path)
{
    std::vector<QPointF> stops;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo() || e.isLineTo()) stops.emplace_back(e.x, e.y);
        if (e.isCurveTo()) {
            const QPainterPath::Element end = path.elementAt(i + 2);
            stops.emplace_back(end.x, end.y);
            i += 2;
        }
    }
    return stops;
}

bool near(QPointF a, QPointF b) { return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9; }

// Pixel centres in points, for a 36-pixel bitmap of 18 points.
double distanceFromDot(int x, int y) { return std::hypot((x + 0.5) / 2 - 15, (y + 0.5) / 2 - 15); }

}  // namespace

TEST(BrandMark, TheOutlinePassesThroughTheDesignedPointsAndTheLeafBendsThroughItsControlPoints)
{
    const QPainterPath outline = BrandMark::commandPath({9, 9}, 2.25, 2.25, 1.5);
    const std::vector<QPointF> stops = stopsOf(outline);
    ASSERT_EQ(stops.size(), outlineStops.size());
    for (std::size_t i = 0; i < stops.size(); ++i)
        EXPECT_TRUE(near(stops[i], outlineStops[i])) << i << ": " << stops[i].x() << "," << stops[i].y();

    // The leaf: out to the tip over (15.3, 6.3) twice, back over (11.7, 2.7) twice, in the outline
    // and in the filled leaf alike.
    for (const QPainterPath& path : {outline, BrandMark::leafPath({9, 9}, 2.25, 2.25)}) {
        std::vector<QPointF> controls;
        for (int i = 0; i < path.elementCount(); ++i)
            if (path.elementAt(i).isCurveTo()) {
                controls.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
                controls.emplace_back(path.elementAt(i + 1).x, path.elementAt(i + 1).y);
            }
        const auto has = [&](QPointF p) {
            return std::count_if(controls.begin(), controls.end(), [&](QPointF c) { return near(c, p); });
        };
        EXPECT_EQ(has({15.3, 6.3}), 2);
        EXPECT_EQ(has({11.7, 2.7}), 2);
    }
    // A rounded corner has both control points on the corner: (6.75, 2.25) on the way to (5.25, 2.25).
    EXPECT_TRUE(near(QPointF(outline.elementAt(2).x, outline.elementAt(2).y), {6.75, 2.25}));
    EXPECT_TRUE(near(QPointF(outline.elementAt(3).x, outline.elementAt(3).y), {6.75, 2.25}));
}

TEST(BrandMark, TheAttentionGlyphHasAClearRingAroundAnOpaqueDotAndIsOtherwiseTheNormalOne)
{
    const QImage normal = BrandMark::normalMenuBarCGImage();
    const QImage attention = BrandMark::attentionMenuBarCGImage();
    ASSERT_EQ(normal.size(), QSize(36, 36));
    ASSERT_EQ(attention.size(), QSize(36, 36));

    int ringInkInNormal = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 36; ++x) {
            const double d = distanceFromDot(x, y);
            const int a = qAlpha(attention.pixel(x, y));
            if (d < 2.5) {
                EXPECT_EQ(a, 255) << "dot at " << x << "," << y;
            }
            if (d > 3.4 && d < 4.25) {
                EXPECT_EQ(a, 0) << "ring at " << x << "," << y;
                ringInkInNormal += qAlpha(normal.pixel(x, y)) > 128 ? 1 : 0;
            }
            if (d > 4.75) {
                EXPECT_EQ(attention.pixel(x, y), normal.pixel(x, y)) << x << "," << y;
            }
        }
    // The ring cuts through the glyph: the normal image has ink there.
    EXPECT_GT(ringInkInNormal, 0);

    // Drawn from the top-left: the leaf fills the upper-right quarter, nothing sits in the middle
    // of the central square.
    EXPECT_EQ(qAlpha(normal.pixel(28, 7)), 255);
    EXPECT_EQ(qAlpha(normal.pixel(18, 18)), 0);
}

TEST(BrandMark, BothTemplateImagesAreEighteenPointsAtTwiceTheResolutionAndDescribedAlike)
{
    SimHost::Scope sim;
    for (const StatusImage* image : {&BrandMark::normalMenuBarImage(), &BrandMark::attentionMenuBarImage()}) {
        EXPECT_EQ(image->image.size(), QSize(36, 36));
        EXPECT_DOUBLE_EQ(image->width(), 18);
        EXPECT_DOUBLE_EQ(image->height(), 18);
        EXPECT_TRUE(image->isTemplate);
        EXPECT_EQ(image->accessibilityDescription, QStringLiteral("Tovrane"));
    }
    // Made once.
    EXPECT_EQ(&BrandMark::normalMenuBarImage(), &BrandMark::normalMenuBarImage());
    EXPECT_EQ(BrandMark::makeMenuBarImage({}, true).image, BrandMark::attentionMenuBarImage().image);
}
