#include "Platform/Linux/DeferredIcon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

TEST(DeferredIcon, IsMadeOnceWhenFirstAskedForAndShowsWhatWasMade)
{
    int made = 0;
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const QIcon icon = DeferredIcon::make([&] {
        ++made;
        return QIcon(QPixmap::fromImage(picture));
    });
    QIcon copy = icon;
    EXPECT_EQ(made, 0);  // made and copied, never asked

    EXPECT_FALSE(copy.isNull());
    EXPECT_EQ(made, 1);
    EXPECT_EQ(icon.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(16, 16)});
    QImage canvas(16, 16, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        copy.paint(&painter, canvas.rect());
    }
    EXPECT_EQ(canvas.pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(made, 1);
}

TEST(DeferredIcon, AnIconMadeEmptyIsNull)
{
    const QIcon icon = DeferredIcon::make([] { return QIcon(); });
    EXPECT_TRUE(icon.isNull());
    EXPECT_TRUE(icon.pixmap(16, 16).isNull());
    EXPECT_TRUE(icon.availableSizes().isEmpty());
}
