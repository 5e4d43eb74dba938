#include "Clipboard/Previews/ClipboardPreviewColorSection.h"
#include "Clipboard/Previews/ClipboardPreviewImageLayout.h"
#include "Clipboard/Store/ClipboardColorSwatch.h"
#include "Platform/Sim/SimHost.h"

#include <QLabel>
#include <QtTest/QTest>

#include <gtest/gtest.h>

class ClipboardPreviewSectionTest : public ::testing::Test {
protected:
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

} // namespace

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
        {"with text, expanded", imageItem(800, 600, QStringLiteral("文字")), 300, false, 144, 800.0 / 600, QStringLiteral("图片 800×600")},
        {"with text, collapsed", imageItem(800, 600, QStringLiteral("文字")), 300, true, 234, 800.0 / 600, QStringLiteral("图片 800×600")},
        {"tall reader, expanded", imageItem(800, 600, QStringLiteral("文字")), 1000, false, 240, 800.0 / 600, QStringLiteral("图片 800×600")},
        {"tall reader, collapsed", imageItem(800, 600, QStringLiteral("文字")), 1000, true, 240, 800.0 / 600, QStringLiteral("图片 800×600")},
        {"empty recognised text", imageItem(800, 600, QString()), 300, false, 234, 800.0 / 600, QStringLiteral("图片 800×600")},
        {"blank recognised text counts", imageItem(800, 600, QStringLiteral("  ")), 300, false, 144, 800.0 / 600, QStringLiteral("图片 800×600")},
        {"no height", imageItem(800, std::nullopt), 300, false, 234, 800, std::nullopt},
        {"height 0", imageItem(800, 0), 300, false, 234, 800, QStringLiteral("图片 800×0")},
        {"height 1", imageItem(800, 1), 300, false, 234, 800, QStringLiteral("图片 800×1")},
        {"GIF in capitals", imageItem(20, 10, std::nullopt, QStringLiteral("A.GIF")), 300, false, 234, 2, QStringLiteral("动图 20×10")},
        {"a GIF stored as .png", imageItem(20, 10, std::nullopt, QStringLiteral("a.png")), 300, false, 234, 2, QStringLiteral("图片 20×10")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(maxPictureHeight(c.reader, hasRecognisedText(c.item), c.collapsed), c.maxHeight);
        EXPECT_DOUBLE_EQ(aspectRatio(c.item), c.ratio);
        EXPECT_EQ(sizeLine(c.item), c.sizeLine);
    }
}
