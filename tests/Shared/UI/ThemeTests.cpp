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
