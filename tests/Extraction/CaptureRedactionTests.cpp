#include "Extraction/CaptureRedaction.h"
#include "Extraction/ContentExtractor.h"

#include "support/TestPaths.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

const QFont redactionFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(36);
    return font;
}

// White image with one line of black text drawn from `left`, vertically centred; the text's
// extent in top-left pixels of each of `parts` (substrings of `line`) goes to `extents`.
QImage renderLine(const QString& line, int left, QSize size, const QStringList& parts = {}, QList<QRectF>* extents = nullptr)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(redactionFont());
    painter.setPen(Qt::black);
    const QFontMetrics metrics(redactionFont());
    const int baseline = (size.height() + metrics.ascent() - metrics.descent()) / 2;
    painter.drawText(left, baseline, line);
    painter.end();
    if (extents) {
        for (const QString& part : parts) {
            const int at = int(line.indexOf(part));
            const double x = left + metrics.horizontalAdvance(line.left(at));
            extents->append(QRectF(x, baseline - metrics.ascent(), metrics.horizontalAdvance(part), metrics.height()));
        }
    }
    return image;
}

// A rectangle of the detector (lower-left origin) in top-left pixels.
QRectF topLeft(const CaptureRedaction::Rect& r, int imageHeight) { return QRectF(r[0], imageHeight - r[1] - r[3], r[2], r[3]); }

}  // namespace

TEST(CaptureRedaction, ContactPatternMatchesAddressesAndMobileNumbers)
{
    const struct {
        const char* text;
        QStringList matches;
    } cases[] = {
        {"mail alice.b@example.com now", {"alice.b@example.com"}},
        {"alice @ example. com", {"alice @ example. com"}},
        {"ALICE@EXAMPLE.CN", {"ALICE@EXAMPLE.CN"}},
        {"bob@localhost", {}},
        {"x@example.c", {}},
        {"alice@example.com1", {}},
        {"alice@example.com@", {}},
        {"a@b.cn, c@d-e.org", {"a@b.cn", "c@d-e.org"}},
        {"13812345678", {"13812345678"}},
        {"tel 138 1234 5678", {"138 1234 5678"}},
        {"138-1234-5678", {"138-1234-5678"}},
        {"+86 13812345678", {"+86 13812345678"}},
        {"+86  139-1234-5678", {"+86  139-1234-5678"}},
        {"138  1234 5678", {}},
        {"12812345678", {}},
        {"138123456789", {}},
        {"a13812345678", {}},
        {"13812345678x", {}},
        {"no contacts here", {}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        QStringList found;
        for (const auto& [start, length] : CaptureRedaction::contactMatches(text)) found.append(text.mid(start, length));
        EXPECT_EQ(found, c.matches) << c.text;
    }
}

TEST(CaptureRedaction, MatchesBecomePaddedRectanglesFromTheLowerLeft)
{
    const QSize size(1000, 100);
    QList<QRectF> drawn;
    const QString line = QStringLiteral("Contact alice@example.com today");
    const QImage image = renderLine(line, 40, size, {QStringLiteral("alice@example.com")}, &drawn);
    const std::optional<QList<CaptureRedaction::Rect>> rects = CaptureRedaction::recognizeInProcess(image);
    ASSERT_TRUE(rects);
    ASSERT_EQ(rects->size(), 1);
    const QRectF found = topLeft(rects->at(0), size.height());
    // Covers the drawn address (its ink lies within the font's extent) and not much more.
    const QRectF address = drawn[0];
    EXPECT_TRUE(found.contains(QRectF(address.left() + 4, address.center().y() - 4, address.width() - 8, 8)))
        << found.x() << "," << found.y() << " " << found.width() << "x" << found.height();
    EXPECT_LT(found.width(), address.width() + 40);
    EXPECT_LT(found.height(), address.height() + 24);
    for (double edge : rects->at(0)) EXPECT_EQ(edge, std::floor(edge));

    // Two on one line, in order; one at the edge is clipped to the image.
    const QImage two = renderLine(QStringLiteral("ann@mail.cn 13812345678 bo@x.org"), 0, size);
    const auto twoRects = CaptureRedaction::recognizeInProcess(two);
    ASSERT_TRUE(twoRects);
    ASSERT_EQ(twoRects->size(), 3);
    EXPECT_EQ(twoRects->at(0)[0], 0) << "clipped at the left edge";
    EXPECT_LT(twoRects->at(0)[0], twoRects->at(1)[0]);
    EXPECT_LT(twoRects->at(1)[0], twoRects->at(2)[0]);
    for (const auto& r : *twoRects) {
        EXPECT_GE(r[1], 0);
        EXPECT_LE(r[0] + r[2], size.width());
        EXPECT_LE(r[1] + r[3], size.height());
    }

    QImage blank(size, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(CaptureRedaction::recognizeInProcess(blank), QList<CaptureRedaction::Rect>());
}

TEST(CaptureRedaction, ThroughAWorkerTheRectanglesAreTheSame)
{
    const QImage image = renderLine(QStringLiteral("Write to alice@example.com"), 40, QSize(900, 100));
    const auto inProcess = CaptureRedaction::recognizeInProcess(image);
    ASSERT_TRUE(inProcess);
    ContentExtractor::setHelperExecutableForTesting(TestPaths::bundle() + QStringLiteral("/Contents/MacOS/Tovrane"));
    EXPECT_EQ(ContentExtractor::recognizeRedactionInSubprocess(image, seconds(30)), inProcess);
    QImage blank(200, 100, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(ContentExtractor::recognizeRedactionInSubprocess(blank, seconds(30)), QList<CaptureRedaction::Rect>());
    // A worker that answers without rectangles: no result.
    ContentExtractor::terminateAllHelpers();
    ContentExtractor::setHelperExecutableForTesting(TestPaths::required("TOVRANE_TEST_WORKER_STUB"));
    EXPECT_EQ(ContentExtractor::recognizeRedactionInSubprocess(image, seconds(5)), std::nullopt);
    ContentExtractor::terminateAllHelpers();
    ContentExtractor::setHelperExecutableForTesting(std::nullopt);
}
