#include "Shared/UI/Theme.h"

#include <gtest/gtest.h>

#include <QApplication>

// The named text styles are sized in logical pixels, so they are the same number of pixels at any
// point-to-pixel ratio of the screen.
TEST(Theme, TextStylesHaveTheirSizesInLogicalPixelsAndTheirWeights)
{
    const struct {
        Theme::TextStyle style;
        int pixels;
        QFont::Weight weight;
    } cases[] = {
        {Theme::TextStyle::headline, 13, QFont::DemiBold}, {Theme::TextStyle::body, 13, QFont::Normal},
        {Theme::TextStyle::callout, 12, QFont::Normal},    {Theme::TextStyle::subheadline, 11, QFont::Normal},
        {Theme::TextStyle::footnote, 10, QFont::Normal},   {Theme::TextStyle::caption, 10, QFont::Normal},
    };
    for (const auto& c : cases) {
        const QFont font = Theme::font(c.style);
        EXPECT_EQ(font.pixelSize(), c.pixels) << int(c.style);
        EXPECT_EQ(font.weight(), c.weight) << int(c.style);
        EXPECT_EQ(font.family(), QApplication::font().family()) << int(c.style);
    }
}

// The other text sizes follow the same rule: a size of n is n logical pixels, a fractional size
// rounds to the nearest whole pixel, and nothing is left sized in points (a point font would draw a
// third larger at 96 dpi than the heights computed from these sizes).
TEST(Theme, SystemFontsAndNamedFontsAreSizedInLogicalPixels)
{
    const struct {
        const char* name;
        QFont font;
        int pixels;
        QFont::Weight weight;
    } cases[] = {
        {"systemFont 11", Theme::systemFont(11), 11, QFont::Normal},
        {"systemFont 14 semibold", Theme::systemFont(14, QFont::DemiBold), 14, QFont::DemiBold},
        {"systemFont 12.5", Theme::systemFont(12.5), 13, QFont::Normal},
        {"systemFont 12.4", Theme::systemFont(12.4), 12, QFont::Normal},
        {"title3", Theme::title3(), 15, QFont::Normal},
        {"callout", Theme::callout(), Theme::font(Theme::TextStyle::callout).pixelSize(), QFont::Normal},
        {"caption", Theme::caption(), Theme::font(Theme::TextStyle::caption).pixelSize(), QFont::Normal},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.font.pixelSize(), c.pixels) << c.name;
        EXPECT_EQ(c.font.pointSizeF(), -1) << c.name;
        EXPECT_EQ(c.font.weight(), c.weight) << c.name;
        EXPECT_EQ(c.font.family(), QApplication::font().family()) << c.name;
    }
    EXPECT_EQ(Theme::callout().pixelSize(), 12);
    EXPECT_EQ(Theme::caption().pixelSize(), 10);
}
