#include "Base/Geometry.h"

#include <gtest/gtest.h>

TEST(Rect, NullRectangle)
{
    const Rect null = Rect::null();
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(null.isEmpty());
    EXPECT_FALSE(Rect::zero().isNull());
    EXPECT_TRUE(Rect::zero().isEmpty());
    EXPECT_EQ(null, Rect::null().offsetBy(5, 5));
    EXPECT_FALSE(null.contains(Point{0, 0}));
    EXPECT_EQ(null.united(Rect(1, 2, 3, 4)), Rect(1, 2, 3, 4));
    EXPECT_TRUE(null.intersection(Rect(0, 0, 10, 10)).isNull());
    EXPECT_TRUE(null.integral().isNull());
    EXPECT_NE(null, Rect::zero());
}

TEST(Rect, StandardisedReads)
{
    const Rect flipped(10, 10, -4, -6);
    EXPECT_EQ(flipped.standardized(), Rect(6, 4, 4, 6));
    EXPECT_EQ(flipped, Rect(6, 4, 4, 6));  // compared standardised
    EXPECT_DOUBLE_EQ(flipped.minX(), 6);
    EXPECT_DOUBLE_EQ(flipped.maxY(), 10);
    EXPECT_DOUBLE_EQ(flipped.width(), 4);
    EXPECT_DOUBLE_EQ(flipped.midY(), 7);
}

TEST(Rect, ContainsIncludesMinimumAndExcludesMaximumEdges)
{
    const Rect r(0, 0, 10, 20);
    struct Case {
        Point p;
        bool inside;
    } cases[] = {
        {{0, 0}, true}, {{9.999, 19.999}, true}, {{10, 5}, false}, {{5, 20}, false}, {{-0.001, 5}, false}, {{5, 5}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(r.contains(c.p), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_FALSE(Rect(5, 5, 0, 10).contains(Point{5, 6}));  // no area, no points
    EXPECT_TRUE(r.contains(Rect(0, 0, 10, 20)));
    EXPECT_FALSE(r.contains(Rect(1, 1, 10, 1)));
}

TEST(Rect, IntegralRoundsOutward)
{
    struct Case {
        Rect in, out;
    } cases[] = {
        {Rect(0.5, 0.5, 1, 1), Rect(0, 0, 2, 2)},
        {Rect(-0.5, -1.2, 2.0, 0.4), Rect(-1, -2, 3, 2)},
        {Rect(3, 4, -1.5, 2), Rect(1, 4, 2, 2)},
        {Rect(2, 2, 3, 3), Rect(2, 2, 3, 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.in.integral(), c.out);
}

TEST(Rect, IntersectionUnionInset)
{
    const Rect a(0, 0, 10, 10), b(5, 5, 10, 10), far(20, 20, 1, 1), touching(10, 0, 5, 5);
    EXPECT_EQ(a.intersection(b), Rect(5, 5, 5, 5));
    EXPECT_TRUE(a.intersects(b));
    EXPECT_TRUE(a.intersection(far).isNull());
    EXPECT_FALSE(a.intersects(touching));
    EXPECT_EQ(a.united(far), Rect(0, 0, 21, 21));
    EXPECT_EQ(a.insetBy(2, 3), Rect(2, 3, 6, 4));
    EXPECT_TRUE(a.insetBy(6, 0).isNull());
    EXPECT_EQ(a.insetBy(-1, -1), Rect(-1, -1, 12, 12));
}
