#include "Base/Geometry.h"
#include "Clipboard/Previews/AnimatedGIFPreviewView.h"
#include "Clipboard/Previews/ClipboardPreviewColorSection.h"
#include "Clipboard/Previews/ClipboardPreviewImageLayout.h"
#include "Clipboard/Previews/ClipboardPreviewImageSection.h"
#include "Clipboard/Previews/ClipboardPreviewState.h"
#include "Clipboard/Previews/ClipboardPreviewText.h"
#include "ClipboardStore/ClipboardImageCache.h"
#include "ClipboardStore/ClipboardImageView.h"
#include "Shared/UI/ButtonStyles.h"
#include "support/ImageFixtures.h"
#include "support/TempFolder.h"
#include "ClipboardStore/ClipboardColorSwatch.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/UI/Symbol.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

class ClipboardPreviewSectionTest : public ::testing::Test {
protected:
    void SetUp() override { Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols")); }
    SimHost::Scope sim;
};

namespace {

ClipboardItem imageItem(std::optional<std::int64_t> width, std::optional<std::int64_t> height,
                        std::optional<QString> text = std::nullopt, QString file = QStringLiteral("a.png"))
{
    ClipboardItem item;
    item.kind = ClipboardItem::Kind::image;
    item.imageWidth = width;
    item.imageHeight = height;
    item.imageText = std::move(text);
    item.imageFile = std::move(file);
    return item;
}

}  // namespace

TEST_F(ClipboardPreviewSectionTest, ColourRowsFollowTheAlphaAndCopyOnlyTheirValue)
{
    const struct {
        const char* text;
        QStringList labels;
    } cases[] = {
        {"#1E90FF", {"HEX", "RGB", "HSL"}},
        {"rgba(30, 144, 255, 0.5)", {"HEX", "RGB", "HSL", "ARGB"}},
        {"rgba(30, 144, 255, 0.9995)", {"HEX", "RGB", "HSL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        const std::optional<ClipboardColorInfo> color = ClipboardColorInfo::parse(text);
        ASSERT_TRUE(color);
        QStringList copied;
        ClipboardPreviewColorSection section(*color, text, [&](const QString& value) { copied << value; });
        section.resize(300, 400);
        section.show();
        QStringList labels;
        for (ClipboardColorNotationButton* row : section.rows()) labels << row->notation().label;
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(section.swatch()->height(), 68);
        EXPECT_EQ(section.swatch()->checkerSize(), 7);
        EXPECT_EQ(section.textLabel()->text(), text);

        // Each row hands over its own value, never the item's text.
        for (ClipboardColorNotationButton* row : section.rows()) {
            EXPECT_EQ(row->toolTip(), QStringLiteral("点击复制 ") + row->notation().value);
            QTest::mouseClick(row, Qt::LeftButton);
        }
        QStringList values;
        for (const ClipboardColorInfo::Notation& notation : color->notations()) values << notation.value;
        EXPECT_EQ(copied, values);
    }
}

TEST_F(ClipboardPreviewSectionTest, ImageFrameAndSizeLine)
{
    using namespace ClipboardPreviewImageLayout;
    const struct {
        const char* name;
        ClipboardItem item;
        double reader;
        bool collapsed;
        double maxHeight;
        double ratio;
        std::optional<QString> sizeLine;
    } cases[] = {
        {"with text, expanded", imageItem(800, 600, QStringLiteral("文字")), 300, false, 144, 800.0 / 600,
         QStringLiteral("图片 800×600")},
        {"with text, collapsed", imageItem(800, 600, QStringLiteral("文字")), 300, true, 234, 800.0 / 600,
         QStringLiteral("图片 800×600")},
        {"tall reader, expanded", imageItem(800, 600, QStringLiteral("文字")), 1000, false, 240, 800.0 / 600,
         QStringLiteral("图片 800×600")},
        {"tall reader, collapsed", imageItem(800, 600, QStringLiteral("文字")), 1000, true, 240, 800.0 / 600,
         QStringLiteral("图片 800×600")},
        {"empty recognised text", imageItem(800, 600, QString()), 300, false, 234, 800.0 / 600, QStringLiteral("图片 800×600")},
        {"blank recognised text counts", imageItem(800, 600, QStringLiteral("  ")), 300, false, 144, 800.0 / 600,
         QStringLiteral("图片 800×600")},
        {"no height", imageItem(800, std::nullopt), 300, false, 234, 800, std::nullopt},
        {"height 0", imageItem(800, 0), 300, false, 234, 800, QStringLiteral("图片 800×0")},
        {"height 1", imageItem(800, 1), 300, false, 234, 800, QStringLiteral("图片 800×1")},
        {"GIF in capitals", imageItem(20, 10, std::nullopt, QStringLiteral("A.GIF")), 300, false, 234, 2,
         QStringLiteral("动图 20×10")},
        {"a GIF stored as .png", imageItem(20, 10, std::nullopt, QStringLiteral("a.png")), 300, false, 234, 2,
         QStringLiteral("图片 20×10")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(maxPictureHeight(c.reader, hasRecognisedText(c.item), c.collapsed), c.maxHeight);
        EXPECT_DOUBLE_EQ(aspectRatio(c.item), c.ratio);
        EXPECT_EQ(sizeLine(c.item), c.sizeLine);
    }
}

TEST_F(ClipboardPreviewSectionTest, ImageSectionFitsThePictureAndFoldsTheRecognisedText)
{
    ClipboardImageCache previews(ClipboardImageCache::Size::preview);
    ClipboardPreviewState state;
    int lightbox = 0;
    int copies = 0;
    QWidget window;
    window.resize(1100, 800);
    auto& section = *new ClipboardPreviewImageSection(imageItem(800, 600, QStringLiteral("图中的字")), std::nullopt, previews,
                                                      state, {[&] { ++lightbox; }, [&] { ++copies; }, {}}, &window);
    section.setGeometry(0, 0, 1000 + 20, 300 + 20);  // a reader of 1,000 × 300 inside the padding
    window.show();
    EXPECT_EQ(section.pictureFrame()->height(), 144);
    ASSERT_NE(section.recognisedTextHeader(), nullptr);
    EXPECT_TRUE(section.recognisedText()->isVisible());

    QTest::mouseClick(static_cast<QAbstractButton*>(section.recognisedTextHeader()->layout()->itemAt(0)->widget()),
                      Qt::LeftButton);
    EXPECT_TRUE(state.ocrCollapsed());
    EXPECT_FALSE(section.recognisedText()->isVisible());
    EXPECT_EQ(section.pictureFrame()->height(), 234);
    section.setGeometry(0, 0, 1020, 1020);
    EXPECT_EQ(section.pictureFrame()->height(), 240);

    QTest::mouseClick(section.pictureFrame(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(section.enlargeButton(), Qt::LeftButton);
    EXPECT_EQ(lightbox, 2);
    EXPECT_EQ(section.enlargeButton()->toolTip(), QStringLiteral("看大图（空格）"));
    QTest::mouseClick(section.copyTextChip(), Qt::LeftButton);
    EXPECT_EQ(copies, 1);

    // No recognised text: no header, the larger factor.
    ClipboardPreviewState fresh;
    auto& plain = *new ClipboardPreviewImageSection(imageItem(800, 600, QString()), std::nullopt, previews, fresh, {}, &window);
    plain.setGeometry(0, 0, 1020, 320);
    plain.show();
    EXPECT_EQ(plain.recognisedTextHeader(), nullptr);
    EXPECT_EQ(plain.pictureFrame()->height(), 234);
}

TEST_F(ClipboardPreviewSectionTest, GifPlaysByItsNameAndPausesWithoutReloading)
{
    TempFolder temp;
    const QString path = temp.file(QStringLiteral("stored.gif"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(image_fixtures::gif(3));
    }
    ClipboardImageCache previews(ClipboardImageCache::Size::preview);
    const QUrl url = QUrl::fromLocalFile(path);

    ClipboardPreviewState state;
    ClipboardPreviewImageSection gif(imageItem(1, 1, std::nullopt, QStringLiteral("X.GIF")), url, previews, state, {});
    ASSERT_NE(gif.gifView(), nullptr);
    EXPECT_EQ(gif.imageView(), nullptr);
    EXPECT_TRUE(gif.gifView()->animates());
    EXPECT_EQ(gif.animationChip()->text(), QStringLiteral("暂停动图"));
    EXPECT_EQ(gif.sizeLabel()->text(), QStringLiteral("动图 1×1"));

    QTest::mouseClick(gif.animationChip(), Qt::LeftButton);
    EXPECT_TRUE(state.animationPaused());
    EXPECT_FALSE(gif.gifView()->animates());
    EXPECT_EQ(gif.animationChip()->text(), QStringLiteral("播放动图"));
    QTest::mouseClick(gif.animationChip(), Qt::LeftButton);
    EXPECT_TRUE(gif.gifView()->animates());
    EXPECT_EQ(gif.gifView()->loadCount(), 1);

    // The same file stored under a PNG name is a still picture; without a URL it is too.
    ClipboardPreviewImageSection still(imageItem(1, 1, std::nullopt, QStringLiteral("a.png")), url, previews, state, {});
    EXPECT_EQ(still.gifView(), nullptr);
    EXPECT_NE(still.imageView(), nullptr);
    EXPECT_EQ(still.animationChip(), nullptr);
    ClipboardPreviewImageSection noFile(imageItem(1, 1, std::nullopt, QStringLiteral("a.gif")), std::nullopt, previews, state,
                                        {});
    EXPECT_EQ(noFile.gifView(), nullptr);

    // A new URL loads the new file and follows the paused flag.
    AnimatedGIFPreviewView view(url, true);
    EXPECT_FALSE(view.animates());
    view.update(url, false);
    EXPECT_TRUE(view.animates());
    const QString other = temp.file(QStringLiteral("other.gif"));
    ASSERT_TRUE(QFile::copy(path, other));
    view.update(QUrl::fromLocalFile(other), false);
    EXPECT_EQ(view.loadCount(), 2);
    EXPECT_TRUE(view.animates());
}
