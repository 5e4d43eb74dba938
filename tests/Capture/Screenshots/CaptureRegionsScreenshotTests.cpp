// The controls the pixel analysis finds in a generated window interface, outlined over it, into
// build/screenshots/capture/regions-sim.png for a reviewer.
#include "Capture/CaptureVisualRegions.h"
#include "support/SyntheticInterface.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QPainter>
#include <QPen>

#include <gtest/gtest.h>

TEST(CaptureRegionsShots, SyntheticInterface)
{
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/capture"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QImage photo = syntheticInterface(1280, 800, 2);
    const CaptureImage image{photo, Size{1280, 800}};
    const std::vector<Rect> found = CaptureVisualRegions::detect(image, Rect(0, 0, 1280, 800));
    ASSERT_FALSE(found.empty());

    QImage shot = photo.scaled(1280, 800, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter p(&shot);
    int index = 0;
    for (const Rect& r : found) {
        // Points, y up, to the shot's pixels (y down).
        const QRectF box(r.minX(), 800 - r.maxY(), r.width(), r.height());
        p.setPen(QPen(QColor::fromHsv((index++ * 47) % 360, 230, 220), 1.5));
        p.drawRect(box.adjusted(0.75, 0.75, -0.75, -0.75));
    }
    p.end();
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/regions-sim.png")));
}
