#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/StatusBar.h"

#include "support/LogCapture.h"

#include <QImage>

#include <gtest/gtest.h>

// Under the offscreen platform there is no tray: the program is told once and runs on, and the
// item still keeps what it is given.
TEST(LinuxStatusBar, WithoutATrayOneLineSaysSoAndTheItemKeepsWorking)
{
    forgetTrayNoticeForTesting();
    LogCapture log;
    auto bar = makeLinuxStatusBar();
    auto first = bar->makeItem(StatusItem::squareLength);
    auto second = bar->makeItem(StatusItem::squareLength);
    EXPECT_EQ(log.count(QStringLiteral("没有可用的系统托盘")), 1);
    // Nor again for a later status bar of the same process.
    auto laterBar = makeLinuxStatusBar();
    auto later = laterBar->makeItem(StatusItem::squareLength);
    EXPECT_EQ(log.count(QStringLiteral("没有可用的系统托盘")), 1);

    StatusImage image;
    image.image = QImage(36, 36, QImage::Format_ARGB32_Premultiplied);
    image.image.fill(Qt::black);
    image.image.setDevicePixelRatio(2);
    image.isTemplate = true;
    first->setImage(image);
    first->setLength(StatusItem::variableLength);
    EXPECT_EQ(first->length(), StatusItem::variableLength);
    // No tray lays the button out: its width is the image's.
    EXPECT_EQ(first->buttonWidth(), 18);
    const int tag = first->addToolTipRect([] { return QStringLiteral("Tovrane"); });
    first->refreshToolTip();
    first->removeToolTip(tag);
}
