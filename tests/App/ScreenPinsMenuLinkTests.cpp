#include "App/ScreenPinsMenuLink.h"
#include "Capture/CaptureImage.h"
#include "Capture/PinPicture.h"
#include "Capture/ScreenPins.h"
#include "Platform/Sim/SimHost.h"

#include <QImage>

#include <gtest/gtest.h>

// The status menu's view of the real pins: what it reads and what its two items do.
TEST(ScreenPinsMenuLinkTest, TheMenuSeesAndActsOnTheRealPins)
{
    SimHost::Scope host;
    ScreenPinsMenuLink link;
    EXPECT_TRUE(link.windows().empty());
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const PinPicture picture = *PinPicture::make(image, *CaptureImage::pngData(image));
    ScreenPinPanel* first = ScreenPins::shared().show(picture, Rect(100, 100, 60, 40), nullptr);
    ScreenPinPanel* second = ScreenPins::shared().show(picture, Rect(300, 100, 60, 40), nullptr);
    ASSERT_TRUE(first && second);
    second->setAlphaValue(0.5);
    second->setClickThrough(true);

    std::vector<PinWindowLink*> windows = link.windows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_FALSE(windows[0]->clickThrough());
    EXPECT_TRUE(windows[1]->clickThrough());
    // The same links while the pins stay open.
    EXPECT_EQ(link.windows(), windows);

    // Restoring interaction, as the menu's item does it.
    windows[1]->setClickThrough(false);
    windows[1]->setIgnoresMouseEvents(false);
    EXPECT_FALSE(second->clickThrough());
    EXPECT_FALSE(second->windowHandle()->flags() & Qt::WindowTransparentForInput);
    EXPECT_DOUBLE_EQ(second->alphaValue(), 1.0);

    // Closing all, over a snapshot of the list.
    for (PinWindowLink* pin : link.windows()) pin->close();
    EXPECT_TRUE(ScreenPins::shared().windows().empty());
    EXPECT_TRUE(link.windows().empty());
}
