// The pictures of another client's _NET_WM_ICON: every size it offers, its ARGB pixels as given,
// and a value that lies about its sizes ends the list where it stops making sense.
#include "Platform/Linux/X11Desktop.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(X11WindowIcon, PicturesAreReadAsFarAsTheNumbersHold)
{
    const std::uint32_t red = 0xffe01010, clear = 0x00000000;
    const std::vector<std::uint32_t> two = {2, 1, red, clear, 1, 1, red};
    const auto images = X11Desktop::iconImages(two);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].size(), QSize(2, 1));
    EXPECT_EQ(images[0].pixel(0, 0), red);
    EXPECT_EQ(qAlpha(images[0].pixel(1, 0)), 0);
    EXPECT_EQ(images[1].size(), QSize(1, 1));

    struct Case {
        const char* what;
        std::vector<std::uint32_t> numbers;
        std::size_t pictures;
    };
    const Case cases[] = {
        {"nothing", {}, 0},
        {"a size without pixels", {4, 4}, 0},
        {"fewer pixels than its size", {2, 2, red, red, red}, 0},
        {"a good one, then a short one", {1, 1, red, 3, 3, red}, 1},
        {"zero wide", {0, 5}, 0},
        {"larger than any icon", {X11Desktop::maxIconSide + 1, 1, red}, 0},
        {"a size whose product overflows 32 bits", {65536, 65536, red}, 0},
        {"a lone trailing number", {1, 1, red, 7}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(X11Desktop::iconImages(c.numbers).size(), c.pictures) << c.what;
}
