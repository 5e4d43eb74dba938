#include "Platform/Cursors.h"
#include "Platform/Host.h"
#include "Platform/Linux/CursorThemeCursors.h"
#include "Platform/Sim/SimCursors.h"
#include "Platform/Sim/SimHost.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QByteArray>
#include <gtest/gtest.h>

using Shape = Cursors::Shape;

TEST(CursorsTest, AdwaitaHasEveryShapeTheCanvasShows)
{
    CursorThemeCursors::Options options;
    options.searchPath = {QStringLiteral("/nonexistent"), QStringLiteral("/usr/share/icons")};
    options.theme = QStringLiteral("Adwaita");
    options.size = 32;
    const CursorThemeCursors cursors(options);
    if (cursors.file(QStringLiteral("left_ptr")).isEmpty()) GTEST_SKIP() << "no Adwaita cursor theme";
    for (const Shape shape : Cursors::allShapes()) {
        const auto image = cursors.image(shape);
        ASSERT_TRUE(image) << int(shape);
        EXPECT_GE(image->representations.size(), 1u);
        // Size and hot spot of the 32-pixel picture.
        EXPECT_EQ(image->size, (Size{32, 32})) << int(shape);
        EXPECT_GE(image->hotSpot.x, 0);
        EXPECT_LE(image->hotSpot.x, 32);
    }
    // The crosshair's hot spot is near its centre.
    const auto cross = cursors.image(Shape::crosshair);
    EXPECT_NEAR(cross->hotSpot.x, 16, 3);
}

TEST(CursorsTest, ThemeLookupFollowsInheritanceAndFallbackNames)
{
    QTemporaryDir root;
    const QString icons = root.path();
    QDir(icons).mkpath(QStringLiteral("child/cursors"));
    QDir(icons).mkpath(QStringLiteral("parent/cursors"));
    QDir(icons).mkpath(QStringLiteral("loop"));
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(icons + "/child/index.theme", "[Icon Theme]\nInherits=missing,parent\n");
    write(icons + "/loop/index.theme", "[Icon Theme]\nInherits=loop\n");
    if (!QFile::copy("/usr/share/icons/Adwaita/cursors/crosshair", icons + "/parent/cursors/cross"))
        GTEST_SKIP() << "no Adwaita cursor theme";
    CursorThemeCursors::Options options{{icons}, QStringLiteral("child"), 24};
    const CursorThemeCursors child(options);
    // "crosshair" is missing everywhere; the fallback name in the inherited theme is found.
    EXPECT_EQ(child.file(QStringLiteral("cross")), icons + "/parent/cursors/cross");
    EXPECT_TRUE(child.image(Shape::crosshair));
    // A theme without the shape gives none for it.
    EXPECT_FALSE(child.image(Shape::iBeam));
    // A damaged file gives no picture (and nothing read beyond its end).
    QFile whole("/usr/share/icons/Adwaita/cursors/left_ptr");
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    write(icons + "/child/cursors/left_ptr", whole.readAll().left(60));
    write(icons + "/child/cursors/text", "Xcur garbage");
    EXPECT_FALSE(CursorThemeCursors(options).image(Shape::arrow));
    EXPECT_FALSE(CursorThemeCursors(options).image(Shape::iBeam));
    options.theme = QStringLiteral("loop");
    EXPECT_FALSE(CursorThemeCursors(options).image(Shape::arrow));
    options.theme = QStringLiteral("../etc");
    EXPECT_TRUE(CursorThemeCursors(options).file(QStringLiteral("cross")).isEmpty());
}

TEST(CursorsTest, HidingNestsAndQtShapes)
{
    SimHost::Scope sim;
    Cursors& cursors = Host::current().cursors();
    EXPECT_FALSE(cursors.isHidden());
    cursors.hide();
    cursors.hide();
    cursors.unhide();
    EXPECT_TRUE(cursors.isHidden());
    EXPECT_EQ(sim.host().simCursors().hiddenCount(), 1);
    cursors.unhide();
    cursors.unhide();  // one too many: stays shown
    EXPECT_FALSE(cursors.isHidden());
    cursors.hide();
    EXPECT_TRUE(cursors.isHidden());

    EXPECT_EQ(Cursors::qtShape(Shape::frameResizeBottomLeft), Qt::SizeBDiagCursor);
    EXPECT_EQ(Cursors::qtShape(Shape::frameResizeTop), Qt::SizeVerCursor);
    for (const Shape shape : Cursors::allShapes())
        EXPECT_EQ(Cursors::qtShape(*Cursors::fromQt(Cursors::qtShape(shape))), Cursors::qtShape(shape));
    EXPECT_FALSE(Cursors::fromQt(Qt::BusyCursor));
}
