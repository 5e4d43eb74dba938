#include "FileSearch/Panel/FileResultRow.h"
#include "FileSearch/Panel/FileSearchRowStyle.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/Localization.h"
#include "Shared/UI/Theme.h"
#include "support/TestPaths.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The emphasised parts of `text` as the texts they cover.
QStringList emphasised(const QString& text, const QStringList& terms)
{
    QStringList out;
    for (const QTextLayout::FormatRange& range : FileResultRow::highlighted(text, terms, 14, Qt::blue))
        out.append(text.mid(range.start, range.length));
    return out;
}

}  // namespace

TEST(FileResultRow, TheFolderForDisplay)
{
    const QString home = QStringLiteral("/Users/a");
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("/Users/a/notes.txt"), QStringLiteral("~")},
        {QStringLiteral("/Users/a/Documents/报告.pdf"), QStringLiteral("~/Documents")},
        {QStringLiteral("/Users/ab/x.txt"), QStringLiteral("/Users/ab")},
        {QStringLiteral("/x.txt"), QStringLiteral("/")},
        {QStringLiteral("/Users/a/Projects/"), QStringLiteral("~")},
        {QStringLiteral("/Volumes/共享/a/b"), QStringLiteral("/Volumes/共享/a")}};
    for (const auto& [path, folder] : cases) EXPECT_EQ(FileResultRow::fullFolder(path, home), folder) << path.toStdString();
}

TEST(FileResultRow, EmphasisOfTerms)
{
    // Every occurrence in any case; terms apply independently, overlaps included.
    EXPECT_EQ(emphasised(QStringLiteral("Report report REPORT"), {QStringLiteral("report")}),
              (QStringList{QStringLiteral("Report"), QStringLiteral("report"), QStringLiteral("REPORT")}));
    EXPECT_EQ(emphasised(QStringLiteral("季度报告2026.pdf"), {QStringLiteral("报告"), QStringLiteral("告2")}),
              (QStringList{QStringLiteral("报告"), QStringLiteral("告2")}));
    EXPECT_EQ(emphasised(QStringLiteral("aaa"), {QStringLiteral("aa")}), QStringList{QStringLiteral("aa")});
    EXPECT_TRUE(emphasised(QStringLiteral("notes"), {QString()}).isEmpty());
    EXPECT_TRUE(emphasised(QStringLiteral("notes"), {}).isEmpty());
    // Characters whose case-folded form has another length keep the emphasis on the shown text.
    EXPECT_EQ(emphasised(QStringLiteral("Straße İstanbul ss"), {QStringLiteral("ss")}), QStringList{QStringLiteral("ss")});
    EXPECT_EQ(emphasised(QStringLiteral("İstanbul"), {QStringLiteral("stan")}), QStringList{QStringLiteral("stan")});
    // Markup in a name stays characters: the ranges cover the plain text.
    const QString markup = QStringLiteral("<img src=/etc/passwd>.txt");
    EXPECT_EQ(emphasised(markup, {QStringLiteral("img")}), QStringList{QStringLiteral("img")});
    // Semibold at the given size in the given colour.
    const auto ranges = FileResultRow::highlighted(QStringLiteral("ab"), {QStringLiteral("a")}, 11, Qt::red);
    ASSERT_EQ(ranges.size(), 1);
    EXPECT_EQ(ranges[0].format.font().weight(), QFont::DemiBold);
    EXPECT_EQ(ranges[0].format.foreground().color(), QColor(Qt::red));
}

TEST(FileResultRow, DatesSizesAndTheFormatterCache)
{
    SimHost::Scope sim;
    EXPECT_EQ(FileResultRow::sizeText(std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(FileResultRow::modifiedText(std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(FileResultRow::sizeText(2048), QStringLiteral("2 KB"));
    EXPECT_EQ(FileResultRow::sizeText(3 * 1024 * 1024 / 2), QStringLiteral("1.5 MB"));

    Localization::settle({QStringLiteral("zh-Hans")}, QString());
    const int before = FileResultRow::dateFormatterBuilds();
    const QString chinese = FileResultRow::formatModified(1'700'000'000);
    FileResultRow::formatModified(1'700'100'000);
    const int afterChinese = FileResultRow::dateFormatterBuilds();
    EXPECT_LE(afterChinese - before, 1);  // made at most once for this locale
    EXPECT_FALSE(chinese.isEmpty());
    EXPECT_TRUE(chinese.contains(QStringLiteral("2023"))) << chinese.toStdString();

    Localization::settle({QStringLiteral("en")}, TestPaths::bundle() + QStringLiteral("/Contents/Resources/i18n"));
    ASSERT_NE(AppLanguage::uiLocaleIdentifier(), QStringLiteral("zh-Hans"));
    FileResultRow::formatModified(1'700'000'000);
    EXPECT_EQ(FileResultRow::dateFormatterBuilds(), afterChinese + 1);  // rebuilt for the new identifier
    FileResultRow::formatModified(1'700'000'500);
    EXPECT_EQ(FileResultRow::dateFormatterBuilds(), afterChinese + 1);  // and kept
    Localization::settle({QStringLiteral("zh-Hans")}, QString());
}

TEST(FileSearchRowStyle, HeightsRadiiFillsAndTheBar)
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(240, 240, 240));
    palette.setColor(QPalette::WindowText, Qt::black);
    const QColor accent = Theme::tint(Theme::Tint::accent, palette);
    struct Case {
        FileSearchRowStyle style;
        int height;
        double radius;
        std::optional<double> fill;
        bool accentFill, bar;
    };
    for (const Case& c : std::vector<Case>{{{true, true, false}, 39, 5, 0.16, true, true},
                                           {{true, true, true}, 39, 5, 0.16, true, true},
                                           {{false, true, true}, 46, 8, 0.22, true, false},
                                           {{false, false, true}, 46, 8, 0.05, false, false},
                                           {{true, false, true}, 39, 5, 0.05, false, false},
                                           {{true, false, false}, 39, 5, std::nullopt, false, false}}) {
        EXPECT_EQ(c.style.height(), c.height);
        EXPECT_DOUBLE_EQ(c.style.radius(), c.radius);
        const std::optional<QColor> fill = c.style.fill(palette);
        ASSERT_EQ(fill.has_value(), c.fill.has_value());
        if (fill) {
            EXPECT_NEAR(fill->alphaF(), *c.fill, 0.005);
            EXPECT_EQ(fill->rgb(), c.accentFill ? accent.rgb() : Theme::primaryLabel(palette).rgb());
        }
        const std::optional<QRectF> bar = c.style.bar(QRectF(0, 0, 300, c.height));
        ASSERT_EQ(bar.has_value(), c.bar);
        if (bar) {
            EXPECT_EQ(*bar, QRectF(2, c.height / 2.0 - 8, 2.5, 16));
        }
    }
    // Painted: the bar at the leading edge of a selected expanded row.
    QImage image(300, 39, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    FileSearchRowStyle{true, true, false}.paint(painter, QRectF(0, 0, 300, 39), palette);
    painter.end();
    EXPECT_NE(image.pixel(3, 19), image.pixel(20, 19));
}
