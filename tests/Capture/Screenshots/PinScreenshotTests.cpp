// The pins as a reviewer sees them, written to build/screenshots/capture/pin-*.png (offscreen
// platform): a zoomed pin with its close button and badge, a pin with its context menu open, and a
// click-through pin with its message.
#include "Capture/CaptureImage.h"
#include "Capture/PinPicture.h"
#include "Capture/PinSurface.h"
#include "Capture/ScreenPins.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A small window-like picture: a title bar, a few lines of text and a button.
QImage pinShotPicture()
{
    QImage image(320, 200, QImage::Format_ARGB32);
    image.fill(QColor(250, 250, 250));
    QPainter painter(&image);
    painter.fillRect(0, 0, 320, 28, QColor(225, 228, 232));
    painter.setPen(QColor(40, 40, 40));
    painter.setFont(Theme::systemFont(13));
    painter.drawText(QRect(0, 0, 320, 28), Qt::AlignCenter, QStringLiteral("贴图 · Pinned"));
    painter.setFont(Theme::systemFont(12));
    for (int i = 0; i < 4; ++i)
        painter.drawText(QPoint(16, 56 + 22 * i), QStringLiteral("第 %1 行 — line %1 of the pinned text").arg(i + 1));
    painter.fillRect(QRect(200, 150, 100, 30), QColor(10, 110, 230));
    painter.setPen(Qt::white);
    painter.drawText(QRect(200, 150, 100, 30), Qt::AlignCenter, QStringLiteral("确定"));
    return image;
}

}  // namespace

class PinShots : public ::testing::Test {
protected:
    void SetUp() override
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        host->simDisplays().setDisplays({SimDisplays::make(1, Rect(0, 0, 1600, 1000), true)});
        QDir().mkpath(folder);
        const QImage picture = pinShotPicture();
        pin = ScreenPins::shared().show(*PinPicture::make(picture, *CaptureImage::pngData(picture)), Rect(200, 300, 320, 200),
                                        nullptr);
        ASSERT_TRUE(pin);
    }
    void TearDown() override { ScreenPins::shared().closeAll(); }

    // The pin's window as drawn, on a grey desktop so its edges show.
    QImage shoot(QWidget* extra = nullptr, QPoint extraAt = {})
    {
        const QPixmap window = pin->grab();
        QSize size = window.size() + QSize(40, 40);
        if (extra) size = size.expandedTo(QSize(extraAt.x() + extra->width() + 20, extraAt.y() + extra->height() + 20));
        QImage shot(size * window.devicePixelRatio(), QImage::Format_ARGB32);
        shot.setDevicePixelRatio(window.devicePixelRatio());
        shot.fill(QColor(96, 104, 112));
        QPainter painter(&shot);
        painter.drawPixmap(20, 20, window);
        if (extra) painter.drawPixmap(extraAt, extra->grab());
        return shot;
    }
    void save(const QImage& image, const QString& name)
    {
        ASSERT_TRUE(image.save(folder + QStringLiteral("/pin-") + name + QStringLiteral(".png")));
    }

    SimHost::Scope host;
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/capture"));
    ScreenPinPanel* pin = nullptr;
};

TEST_F(PinShots, AZoomedPinWithItsCloseButtonAndBadge)
{
    pin->surface()->setPointerInside(true);
    pin->scale(1.5, pin->center());
    EXPECT_EQ(pin->surface()->badgeText(), QStringLiteral("150%"));
    EXPECT_TRUE(pin->surface()->dismiss()->isVisible());
    EXPECT_EQ(pin->surface()->dismiss()->geometry(), QRect(480 - 34, 10, 24, 24));
    const QImage shot = shoot();
    // The badge's dark fill and the close button's dark circle are drawn over the light picture.
    const QRect badge = pin->surface()->badge()->geometry().translated(20, 20);
    EXPECT_LT(qGray(shot.pixel(badge.left() + 2, badge.center().y())), 80);
    save(shot, QStringLiteral("zoom-badge"));
}

TEST_F(PinShots, APinWithItsContextMenu)
{
    std::unique_ptr<QMenu> menu(pin->surface()->makeMenu());
    menu->ensurePolished();
    menu->adjustSize();
    EXPECT_EQ(menu->actions().size(), 14);
    save(shoot(menu.get(), QPoint(180, 120)), QStringLiteral("context-menu"));
}

TEST_F(PinShots, AClickThroughPinWithItsMessage)
{
    pin->setClickThrough(true);
    EXPECT_EQ(pin->surface()->badgeText(), QStringLiteral("鼠标穿透 · 菜单栏恢复"));
    EXPECT_NEAR(pin->alphaValue(), 0.72, 0.001);
    save(shoot(), QStringLiteral("click-through"));
}
