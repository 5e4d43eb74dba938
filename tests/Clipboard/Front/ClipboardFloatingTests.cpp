#include "Clipboard/Floating/ClipboardFloating.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPointer.h"
#include "PreviewTestSupport.h"
#include "Shared/ScreenPinRecords.h"
#include "Shared/Window/ScreenGeometry.h"
#include "support/ImageFixtures.h"
#include "support/TempFolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

ClipboardItem floatingText(const QString& text, bool masked = false)
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.kind = ClipboardItem::Kind::text;
    item.text = text;
    if (masked) item.masked = true;
    return item;
}

}  // namespace

class ClipboardFloatingTest : public ::testing::Test {
protected:
    ClipboardFloating::Actions actions()
    {
        ClipboardFloating::Actions a;
        a.beep = [this] { ++beeps; };
        a.hidePanel = [this] { ++hides; };
        a.pin = [this](PinPicture picture) { pins.push_back(std::move(picture)); };
        return a;
    }
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = temp.path() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    SimHost::Scope sim;
    TempFolder temp;
    int beeps = 0;
    int hides = 0;
    std::vector<PinPicture> pins;
};

TEST_F(ClipboardFloatingTest, TextCardsAreSizedAndColouredAsTheAppearanceSays)
{
    // A long text: the largest card, drawn at twice its size.
    QString longText;
    for (int i = 0; i < 700; ++i) longText += QStringLiteral("剪贴板 word ");
    ClipboardFloating::floatText(floatingText(longText.left(5000)), true, actions());
    ASSERT_EQ(pins.size(), 1u);
    // Words wrap within 420 points, so the width stays at most 456; the height is full.
    EXPECT_LE(pins[0].pixels.width(), 912);
    EXPECT_GT(pins[0].pixels.width(), 800);
    EXPECT_EQ(pins[0].pixels.height(), 1112);
    EXPECT_EQ(pins[0].pointSize(), QSizeF(pins[0].pixels) / 2);
    EXPECT_EQ(hides, 1);

    // One word: the smallest card.
    const std::optional<PinPicture> word = ClipboardFloating::renderTextCard(QStringLiteral("hi"), false);
    ASSERT_TRUE(word);
    EXPECT_EQ(word->pointSize(), QSizeF(160, 64));

    // The colours read back from the PNG: the fill in the middle of an empty area, near-black and
    // translucent in dark mode, near-white in light mode.
    for (const bool dark : {true, false}) {
        const std::optional<PinPicture> card = ClipboardFloating::renderTextCard(QStringLiteral("x"), dark);
        ASSERT_TRUE(card);
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(card->png, "PNG"));
        const QColor fill = decoded.pixelColor(decoded.width() - 40, decoded.height() - 40);
        if (dark) {
            EXPECT_LT(fill.lightnessF(), 0.2);
            EXPECT_LT(fill.alphaF(), 1.0);
        } else {
            EXPECT_GT(fill.lightnessF(), 0.95);
        }
        // The text's pixels: the brightest (dark mode) or darkest (light mode) pixel of the text frame.
        int extreme = dark ? 0 : 255;
        for (int y = 36; y < 72; ++y)
            for (int x = 36; x < 80; ++x) {
                const int l = decoded.pixelColor(x, y).lightness();
                extreme = dark ? std::max(extreme, l) : std::min(extreme, l);
            }
        if (dark) {
            EXPECT_GT(extreme, 200);
        } else {
            EXPECT_LT(extreme, 80);
        }
    }
}

TEST_F(ClipboardFloatingTest, RefusalsBeepOnce)
{
    ClipboardFloating::floatText(floatingText(QStringLiteral("秘密"), true), false, actions());
    ClipboardFloating::floatText(floatingText(QString()), false, actions());
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(pins.empty());
    EXPECT_EQ(hides, 0);

    // Image items: no file, an unreadable file, a header claiming 100,000 × 100,000 pixels, a FIFO.
    ClipboardItem image;
    image.kind = ClipboardItem::Kind::image;
    beeps = 0;
    ClipboardFloating::floatImage(image, std::nullopt, actions());
    ClipboardFloating::floatImage(image, write(QStringLiteral("broken.png"), "nope"), actions());
    ClipboardFloating::floatImage(image, write(QStringLiteral("bomb.png"), image_fixtures::pngHeaderClaiming(100000, 100000)),
                                  actions());
    ClipboardFloating::floatImage(image, write(QStringLiteral("bomb.tiff"), image_fixtures::pngHeaderClaiming(100000, 100000)),
                                  actions());
    // A FIFO in place of the file is refused at once, not waited on.
    const QString fifo = temp.path() + QStringLiteral("/fifo.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ClipboardFloating::floatImage(image, fifo, actions());
    EXPECT_EQ(beeps, 5);
    EXPECT_TRUE(pins.empty());

    // A readable PNG pins.
    ClipboardFloating::floatImage(
        image, write(QStringLiteral("ok.png"), image_fixtures::encode(image_fixtures::halves(30, 20), "png")), actions());
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0].pixels, QSize(30, 20));
    EXPECT_EQ(hides, 1);
}

TEST_F(ClipboardFloatingTest, ImageFilesPinTheFirstSixReadableOnes)
{
    const QByteArray png = image_fixtures::encode(image_fixtures::halves(12, 10), "png");
    QStringList eight;
    for (int i = 0; i < 8; ++i) eight.append(write(QStringLiteral("p%1.png").arg(i), png));
    ClipboardFloating::floatImage(previewFilesItem(eight), std::nullopt, actions());
    EXPECT_EQ(pins.size(), 6u);
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(beeps, 0);

    pins.clear();
    const QString bomb = write(QStringLiteral("bomb.png"), image_fixtures::pngHeaderClaiming(100000, 100000));
    const QString broken = write(QStringLiteral("broken.jpg"), "nope");
    ClipboardFloating::floatImage(previewFilesItem({bomb, broken, eight[2]}), std::nullopt, actions());
    EXPECT_EQ(pins.size(), 1u);
    EXPECT_EQ(beeps, 0);
    ClipboardFloating::floatImage(previewFilesItem({bomb, broken}), std::nullopt, actions());
    EXPECT_EQ(beeps, 1);

    // Other files do nothing at all.
    ClipboardFloating::floatImage(previewFilesItem({write(QStringLiteral("a.txt"), "x")}), std::nullopt, actions());
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(pins.size(), 1u);
}

TEST_F(ClipboardFloatingTest, APinOpensUnderThePointerAndKeepsTheRecords)
{
    EXPECT_FALSE(PinPicture::fromPNG(image_fixtures::encode(image_fixtures::halves(8, 8), "jpeg")));
    EXPECT_FALSE(PinPicture::fromPNG(image_fixtures::pngHeaderClaiming(100000, 100000)));
    std::optional<PinPicture> picture = ClipboardFloating::renderTextCard(QStringLiteral("钉在屏幕上"), false);
    ASSERT_TRUE(picture);
    sim->simPointer().moveTo({300, 200});
    ScreenPinPanel* pin = ScreenPins::shared().show(*picture, std::nullopt, nullptr);
    ASSERT_NE(pin, nullptr);
    EXPECT_TRUE(pin->isVisible());
    EXPECT_EQ(pin->size(), QSize(160, 64));
    // Its top-left corner 12 points right of and below the pointer.
    EXPECT_EQ(pin->geometry().topLeft(), QPoint(312, 212));
    const std::uint32_t number = pin->windowNumber();
    EXPECT_EQ(ScreenPinRecords::shared().frames.read().count(number), 1u);
    ScreenPins::shared().closeAll();
    EXPECT_EQ(ScreenPinRecords::shared().frames.read().count(number), 0u);
}

// A capture pins its selection in place: the pin covers exactly the frame given in the window
// system's bottom-left coordinates, and its record holds that frame.
TEST_F(ClipboardFloatingTest, APinOverAFrameCoversExactlyThatFrame)
{
    std::optional<PinPicture> picture = ClipboardFloating::renderTextCard(QStringLiteral("选区"), false);
    ASSERT_TRUE(picture);
    const Rect frame(200, 300, 160, 64);
    ScreenPinPanel* pin = ScreenPins::shared().show(*picture, frame, nullptr);
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->geometry(), ScreenGeometry::toQt(frame));
    EXPECT_EQ(ScreenPinRecords::shared().frames.read().at(pin->windowNumber()), frame);
    ScreenPins::shared().closeAll();
}
