#include "Capture/CaptureCursorImage.h"
#include "Platform/Linux/CursorThemeCursors.h"
#include "Platform/Sim/SimCursors.h"
#include "Platform/Sim/SimHost.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <QColor>
#include <gtest/gtest.h>

using Shape = Cursors::Shape;

TEST(CaptureCursorImageTest, PicksTheSmallestBitmapThatReachesTheTarget)
{
    SimHost::Scope sim;
    struct Case {
        Shape shape;
        double magnification, scale;
        int pixels;  // width of the chosen bitmap
        Size size;
        Point anchor;
    };
    for (const Case& c : {
             // 16 × 16 points at scale 2 ask for 32 pixels: the 2× picture.
             Case{Shape::arrow, 1, 2, 32, {16, 16}, {0, 1}},
             Case{Shape::crosshair, 1, 1, 16, {16, 16}, {0.5, 0.5}},
             // 56 × 56 pixels: none is that big, the largest (48) is stretched.
             Case{Shape::crosshair, 3.5, 1, 48, {56, 56}, {0.5, 0.5}},
             Case{Shape::frameResizeTopLeft, 1.5, 2, 48, {24, 24}, {0.5, 0.5}},
         }) {
        const auto image = CaptureCursorImage::make(c.shape, c.magnification, c.scale);
        ASSERT_TRUE(image) << int(c.shape);
        EXPECT_EQ(image->bitmap.width(), c.pixels) << c.magnification << " " << c.scale;
        EXPECT_EQ(image->size, c.size);
        EXPECT_EQ(image->anchor, c.anchor);
    }
    sim.host().simCursors().setMissing(Shape::iBeam);
    EXPECT_FALSE(CaptureCursorImage::make(Shape::iBeam, 1, 1));
    EXPECT_TRUE(CaptureCursorImage::make(Shape::arrow, 1, 1));
}

TEST(CaptureCursorImageTest, RejectsPicturesWithoutSizeOrBitmap)
{
    // Equal areas keep their order; the target rounds halves away from zero and is at least 1.
    QImage a(20, 20, QImage::Format_ARGB32_Premultiplied), b(20, 20, QImage::Format_ARGB32_Premultiplied);
    a.fill(Qt::red);
    b.fill(Qt::blue);
    Cursors::Image cursor{{{b, b.size()}, {a, a.size()}}, {10, 10}, {2.5, 10}};
    auto image = CaptureCursorImage::make(cursor, 1.25, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bitmap.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(image->size, (Size{13, 13}));
    EXPECT_EQ(image->anchor, (Point{0.25, 0}));
    EXPECT_EQ(CaptureCursorImage::make(cursor, 0.01, 1)->size, (Size{1, 1}));
    cursor.size = {0, 10};
    EXPECT_FALSE(CaptureCursorImage::make(cursor, 1, 1));
    // A representation that yields no bitmap gives nothing.
    EXPECT_FALSE(CaptureCursorImage::make(Cursors::Image{{{QImage(), {32, 32}}}, {16, 16}, {}}, 1, 1));
    EXPECT_FALSE(CaptureCursorImage::make(Cursors::Image{{}, {16, 16}, {}}, 1, 1));
}

TEST(CaptureCursorImageTest, AdwaitaArrowAtCursorSize24)
{
    // A "default" theme of the test's own that inherits Adwaita, as Debian's default cursor theme
    // does unless another desktop installed on the machine has made its own the default.
    TempFolder themes;
    QDir().mkpath(themes.file(QStringLiteral("default")));
    {
        QFile index(themes.file(QStringLiteral("default/index.theme")));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nInherits=Adwaita\n");
    }
    CursorThemeCursors::Options options;
    options.searchPath = {themes.path(), QStringLiteral("/usr/share/icons")};
    options.theme = QStringLiteral("default");
    options.size = 24;
    const CursorThemeCursors cursors(options);
    if (cursors.file(QStringLiteral("left_ptr")).isEmpty()) GTEST_SKIP() << "no Adwaita cursor theme";
    const auto arrow = cursors.image(Shape::arrow);
    ASSERT_TRUE(arrow);
    std::vector<int> widths;
    for (const auto& r : arrow->representations) widths.push_back(r.pixelSize.width());
    EXPECT_EQ(widths, (std::vector<int>{24, 32, 48, 64, 96}));
    EXPECT_EQ(arrow->size, (Size{24, 24}));
    const auto retina = CaptureCursorImage::make(*arrow, 1, 2);
    ASSERT_TRUE(retina);
    EXPECT_EQ(retina->bitmap.width(), 48);
    EXPECT_EQ(retina->size, (Size{24, 24}));
    EXPECT_EQ(CaptureCursorImage::make(*arrow, 4, 1)->bitmap.width(), 96);
    EXPECT_EQ(CaptureCursorImage::make(*arrow, 4, 1)->size, (Size{96, 96}));
    // The hot spot near the tip, top left.
    EXPECT_LT(retina->anchor.x, 0.3);
    EXPECT_GT(retina->anchor.y, 0.7);
}
