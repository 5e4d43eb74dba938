#include "Clipboard/Previews/ClipboardImageLightbox.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/Localization.h"
#include "support/ImageFixtures.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

QString writeFile(const TempFolder& temp, const QString& name, const QByteArray& bytes)
{
    const QString path = temp.path() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
}

void wheel(QWidget& widget, QPoint pixelDelta, QPoint angleDelta)
{
    QWheelEvent event(QPointF(50, 50), widget.mapToGlobal(QPointF(50, 50)), pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
}

void mouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

}  // namespace

TEST(LightboxPlacement, BesideThePanelOrCentred)
{
    struct Case {
        const char* name;
        Size natural;
        Rect panel;
        Rect area;
        Rect expected;
    };
    const Rect wide(16, 16, 1480, 913);
    const Case cases[] = {
        // A 4000 × 3000 photo on a 2× screen, the panel at the left edge: 920 wide, 736 high.
        {"photo",
         {2000, 1500},
         Rect(16, 100, 400, 460),
         wide,
         Rect(426, 16, 920, 736) /* centred on the panel, then kept in the area */},
        // A small icon raised to 200 × 160: the width is 340, the height 340 / 1.25 + 46.
        {"icon", {200, 160}, Rect(16, 100, 400, 460), wide, Rect(426, 330 - 159, 340, 318)},
        // Exactly 340 on the right: the right side.
        {"right edge", {200, 160}, Rect(16, 100, 1130, 460), wide, Rect(1156, 330 - 159, 340, 318)},
        // Only the left has room.
        {"left", {200, 160}, Rect(1100, 100, 396, 460), wide, Rect(750, 330 - 159, 340, 318)},
        // Neither side has 340: centred in whole points.
        {"centred",
         {2000, 1500},
         Rect(300, 100, 300, 400),
         Rect(16.5, 16, 900, 700),
         Rect(142, 100, 649, 532)},  // 648 × 532 at x 142.5, rounded outwards
    };
    for (const Case& c : cases) {
        const Rect got = ClipboardImageLightbox::frame(c.natural, c.panel, c.area);
        EXPECT_NEAR(got.minX(), c.expected.minX(), 0.01) << c.name;
        EXPECT_NEAR(got.minY(), c.expected.minY(), 0.01) << c.name;
        EXPECT_NEAR(got.width(), c.expected.width(), 0.01) << c.name;
        EXPECT_NEAR(got.height(), c.expected.height(), 0.01) << c.name;
    }
}

TEST(LightboxTitle, SizeWhenRecordedElseTheWordOrTheFileName)
{
    Localization::settle({Localization::developmentLocalization}, QString());  // texts as written, with no host
    ClipboardItem item;
    item.kind = ClipboardItem::Kind::image;
    EXPECT_EQ(ClipboardImageLightbox::title(item), QStringLiteral("图片"));
    item.imageWidth = 1920;
    EXPECT_EQ(ClipboardImageLightbox::title(item), QStringLiteral("图片"));
    item.imageHeight = 1080;
    EXPECT_EQ(ClipboardImageLightbox::title(item), QStringLiteral("图片 1920×1080"));
    EXPECT_EQ(ClipboardImageLightbox::title(QStringLiteral("/tmp/照片 1.png")), QStringLiteral("照片 1.png"));
}

TEST(LightboxModelLoad, NaturalSizeAndTheUnreadableCases)
{
    TempFolder temp;
    LightboxModel model;
    const QString icon = writeFile(temp, QStringLiteral("icon.png"),
                                   image_fixtures::encode(image_fixtures::halves(100, 100), "png"));
    model.load(icon, QStringLiteral("图片 100×100"), 2);
    ASSERT_TRUE(model.image);
    EXPECT_EQ(model.naturalSize, (Size{200, 160}));
    EXPECT_FALSE(model.isAnimated);

    const QString wide = writeFile(temp, QStringLiteral("wide.PNG"),
                                   image_fixtures::encode(image_fixtures::halves(1200, 600), "png"));
    model.load(wide, QStringLiteral("wide"), 0);  // no display: the pixels are halved
    EXPECT_EQ(model.naturalSize, (Size{600, 300}));

    model.load(writeFile(temp, QStringLiteral("anim.GIF"), image_fixtures::gif(3)), QStringLiteral("gif"), 2);
    EXPECT_TRUE(model.isAnimated);

    // Unreadable, and a header claiming 100,000 × 100,000 pixels: no image, 400 × 300.
    for (const QString& path : {writeFile(temp, QStringLiteral("broken.png"), "not an image"),
                                writeFile(temp, QStringLiteral("bomb.png"), image_fixtures::pngHeaderClaiming(100000, 100000)),
                                temp.path() + QStringLiteral("/missing.png")}) {
        model.zoom = 3;
        model.load(path, QStringLiteral("x"), 2);
        EXPECT_FALSE(model.image) << path.toStdString();
        EXPECT_EQ(model.naturalSize, (Size{400, 300})) << path.toStdString();
        EXPECT_EQ(model.zoom, 1);
    }
}

class LightboxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        photo = writeFile(temp, QStringLiteral("photo.png"), image_fixtures::encode(image_fixtures::halves(800, 600), "png"));
        other = writeFile(temp, QStringLiteral("other.png"), image_fixtures::encode(image_fixtures::halves(300, 300), "png"));
        owner.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        owner.setGeometry(40, 60, 300, 400);
        owner.show();
        lightbox.backingScaleOverride = 2;
    }
    ZoomableImageContainer& container() { return *lightbox.view()->surface()->container(); }

    SimHost::Scope sim;
    TempFolder temp;
    QString photo;
    QString other;
    QWidget owner;
    ClipboardImageLightbox lightbox;
};

TEST_F(LightboxTest, ShowTogglesUpdateRetargetsAndTheWindowNeverTakesTheKeyboard)
{
    lightbox.show(photo, QStringLiteral("图片 800×600"), &owner);
    ASSERT_TRUE(lightbox.isVisible());
    QWidget* window = lightbox.panel();
    EXPECT_TRUE(window->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(window->windowHandle()->transientParent(), owner.windowHandle());
    EXPECT_EQ(lightbox.view()->titleLabel()->text(), QStringLiteral("图片 800×600"));
    EXPECT_EQ(lightbox.view()->zoomLabel()->text(), QStringLiteral("100%"));
    EXPECT_GE(window->x(), owner.frameGeometry().right());

    // The panel moves: the lightbox moves by as much.
    const QPoint before = window->pos();
    owner.move(owner.pos() + QPoint(30, 20));
    EXPECT_EQ(window->pos(), before + QPoint(30, 20));

    lightbox.update(other, QStringLiteral("other.png"), &owner);
    EXPECT_EQ(lightbox.currentPath(), other);
    EXPECT_EQ(lightbox.view()->titleLabel()->text(), QStringLiteral("other.png"));
    lightbox.update(other, std::nullopt, &owner);
    EXPECT_FALSE(lightbox.isVisible());
    EXPECT_FALSE(lightbox.currentPath());

    // Showing the shown image again closes it; update never opens one.
    lightbox.show(photo, QStringLiteral("a"), &owner);
    lightbox.show(photo, QStringLiteral("a"), &owner);
    EXPECT_FALSE(lightbox.isVisible());
    lightbox.update(photo, QStringLiteral("a"), &owner);
    EXPECT_FALSE(lightbox.isVisible());

    // Hiding the panel hides the lightbox.
    lightbox.show(photo, QStringLiteral("a"), &owner);
    owner.hide();
    EXPECT_FALSE(lightbox.isVisible());
}

TEST_F(LightboxTest, AnUnreadableFileShowsTheNoticeAtItsPlacement)
{
    const QString broken = writeFile(temp, QStringLiteral("bomb.png"), image_fixtures::pngHeaderClaiming(100000, 100000));
    lightbox.show(broken, QStringLiteral("x"), &owner);
    ASSERT_TRUE(lightbox.isVisible());
    EXPECT_TRUE(lightbox.view()->unavailableLabel()->isVisible());
    EXPECT_EQ(lightbox.view()->unavailableLabel()->text(), QStringLiteral("图片不可用"));
    EXPECT_FALSE(lightbox.view()->surface()->isVisible());
    EXPECT_EQ(lightbox.model().naturalSize, (Size{400, 300}));
}

TEST_F(LightboxTest, WheelDoubleClickAndDrag)
{
    lightbox.show(photo, QStringLiteral("a"), &owner);
    ZoomableImageContainer& view = container();

    wheel(view, QPoint(0, 10), QPoint(0, 0));  // a trackpad: 10 points
    EXPECT_NEAR(view.zoom(), 1.08, 1e-9);
    wheel(view, QPoint(0, 0), QPoint(0, 120));  // one notch
    EXPECT_NEAR(view.zoom(), 1.08 * 1.12, 1e-9);
    EXPECT_NEAR(lightbox.model().zoom, view.zoom(), 1e-9);
    EXPECT_EQ(lightbox.view()->zoomLabel()->text(), QStringLiteral("121%"));
    for (int i = 0; i < 40; ++i) wheel(view, QPoint(), QPoint(0, 120));
    EXPECT_EQ(view.zoom(), 8);
    for (int i = 0; i < 60; ++i) wheel(view, QPoint(), QPoint(0, -120));
    EXPECT_EQ(view.zoom(), 0.5);
    wheel(view, QPoint(), QPoint(0, 1));  // below the threshold
    EXPECT_EQ(view.zoom(), 0.5);

    // Below 1 the image shrinks in the middle and a drag does nothing.
    const QPointF middle = QRectF(view.rect()).center();
    EXPECT_EQ(view.imageFrame().center(), middle);
    mouse(view, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton);
    mouse(view, QEvent::MouseMove, {90, 70}, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, {90, 70}, Qt::NoButton);
    EXPECT_EQ(view.pan(), QPointF());

    // Double click: back to 100 %, then 200 %; dragging at 200 % pans, clamped.
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(view.zoom(), 1);
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(view.zoom(), 2);
    mouse(view, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton);
    mouse(view, QEvent::MouseMove, {60, 45}, Qt::LeftButton);
    EXPECT_EQ(view.pan(), QPointF(10, -5));
    EXPECT_EQ(view.imageFrame().center(), middle + QPointF(10, -5));
    mouse(view, QEvent::MouseMove, {5000, 50}, Qt::LeftButton);
    const double limit = (view.width() - 24) / 2.0;
    EXPECT_EQ(view.pan().x(), limit);
    mouse(view, QEvent::MouseButtonRelease, {5000, 50}, Qt::NoButton);

    // At 150 % a double click goes back to 100 % and recentres.
    wheel(view, QPoint(0, -50), QPoint());  // × 0.6 → 1.2
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(view.zoom(), 1);
    EXPECT_EQ(view.pan(), QPointF());

    // A new image opens fitted.
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    lightbox.update(other, QStringLiteral("b"), &owner);
    EXPECT_EQ(view.zoom(), 1);
    EXPECT_EQ(lightbox.view()->zoomLabel()->text(), QStringLiteral("100%"));
}
