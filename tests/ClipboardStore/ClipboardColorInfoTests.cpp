#include "ClipboardStore/ClipboardColorInfo.h"
#include "ClipboardStore/ClipboardColorSwatch.h"
#include "ClipboardStore/ClipboardItem.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QImage>
#include <QPainter>
#include <QSet>

#include <gtest/gtest.h>

#include <clocale>

#include "support/TempFolder.h"
#include "support/TestPaths.h"

namespace {

using Notations = std::vector<std::pair<QString, QString>>;

Notations notationsOf(const QString& text)
{
    Notations list;
    if (auto color = ClipboardColorInfo::parse(text))
        for (const auto& n : color->notations()) list.emplace_back(n.label, n.value);
    return list;
}

QString padded(const QString& colour, int bytes) { return colour + QString(bytes - colour.size(), QLatin1Char(' ')); }

}  // namespace

TEST(ClipboardColorInfo, NotationsOfColourTexts)
{
    const Notations none;
    const std::vector<std::pair<QString, Notations>> cases{
        {"#FFF", {{"HEX", "#FFFFFF"}, {"RGB", "rgb(255, 255, 255)"}, {"HSL", "hsl(0, 0%, 100%)"}}},
        {"#ff000080",
         {{"HEX", "#FF000080"}, {"RGB", "rgba(255, 0, 0, 0.5)"}, {"HSL", "hsla(0, 100%, 50%, 0.5)"}, {"ARGB", "#80FF0000"}}},
        {"#f008",
         {{"HEX", "#FF000088"}, {"RGB", "rgba(255, 0, 0, 0.53)"}, {"HSL", "hsla(0, 100%, 50%, 0.53)"}, {"ARGB", "#88FF0000"}}},
        {"fff", none},
        {"#ggg", none},
        {"#12345", none},
        {"#1234567", none},
        {"#", none},
        {"  #1e90ff;  ", {{"HEX", "#1E90FF"}, {"RGB", "rgb(30, 144, 255)"}, {"HSL", "hsl(210, 100%, 56%)"}}},
        {"#1e90ff;;", none},
        {";", none},
        {"RGB(10%, 20%, 30%)", {{"HEX", "#1A334D"}, {"RGB", "rgb(26, 51, 77)"}, {"HSL", "hsl(210, 50%, 20%)"}}},
        {"rgb(256, 0, 0)", none},
        {"rgb(1, 2)", none},
        {"rgb(1, , 2)", none},
        {"rgb(1,,2,3)", {{"HEX", "#010203"}, {"RGB", "rgb(1, 2, 3)"}, {"HSL", "hsl(210, 50%, 1%)"}}},
        {"rgba(1, 2, 3)", {{"HEX", "#010203"}, {"RGB", "rgb(1, 2, 3)"}, {"HSL", "hsl(210, 50%, 1%)"}}},
        {"rgb( 1, 2, 3, 4)", none},
        {"rgb(1, 2, 3, 4, 5)", none},
        {"rgb(0x10, 0, 0)", {{"HEX", "#100000"}, {"RGB", "rgb(16, 0, 0)"}, {"HSL", "hsl(0, 100%, 3%)"}}},
        {"rgb(255 0 0 / 50%)",
         {{"HEX", "#FF000080"}, {"RGB", "rgba(255, 0, 0, 0.5)"}, {"HSL", "hsla(0, 100%, 50%, 0.5)"}, {"ARGB", "#80FF0000"}}},
        {"rgb(255 0 0 / 50% / 1)", none},
        {"rgb(255 0 0 / )", none},
        {"hsl(120deg, 100%, 50%)", {{"HEX", "#00FF00"}, {"RGB", "rgb(0, 255, 0)"}, {"HSL", "hsl(120, 100%, 50%)"}}},
        {"hsl(-120, 100%, 50%)", {{"HEX", "#0000FF"}, {"RGB", "rgb(0, 0, 255)"}, {"HSL", "hsl(240, 100%, 50%)"}}},
        {"hsl(120, 100, 50)", none},
        {"hsl(inf, 100%, 50%)", none},
        {"hsla(0, 100%, 50%, 0.25)",
         {{"HEX", "#FF000040"}, {"RGB", "rgba(255, 0, 0, 0.25)"}, {"HSL", "hsla(0, 100%, 50%, 0.25)"}, {"ARGB", "#40FF0000"}}},
        {"rgba(0, 0, 0, 0.9995)", {{"HEX", "#000000"}, {"RGB", "rgb(0, 0, 0)"}, {"HSL", "hsl(0, 0%, 0%)"}}},
        {"rgba(0, 0, 0, 1.5)", none},
        {padded("#fff", 64), {{"HEX", "#FFFFFF"}, {"RGB", "rgb(255, 255, 255)"}, {"HSL", "hsl(0, 0%, 100%)"}}},
        {padded("#fff", 65), none},
        {"rgb(1,\n2,3)", none},
        {"#fff\n#000", none},
        {"\n#fff\n", {{"HEX", "#FFFFFF"}, {"RGB", "rgb(255, 255, 255)"}, {"HSL", "hsl(0, 0%, 100%)"}}},
        {"blue", none},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(notationsOf(text), expected) << text.toStdString();
}

TEST(ClipboardColorInfo, StepOperations)
{
    const std::vector<std::pair<double, QString>> alphas{{0.5, "0.5"}, {0.25, "0.25"},  {0, "0"},
                                                         {0.995, "1"}, {0.125, "0.13"}, {1, "1"}};
    for (const auto& [alpha, text] : alphas) EXPECT_EQ(ClipboardColorInfo::formatAlpha(alpha), text) << alpha;

    EXPECT_EQ(ClipboardColorInfo::splitFunctionArgs(QStringLiteral("rgb( 1  2\t3 )"), QStringLiteral("rgb(")),
              (QStringList{"1", "2", "3"}));
    EXPECT_EQ(ClipboardColorInfo::splitFunctionArgs(QStringLiteral("rgb()"), QStringLiteral("rgb(")), std::nullopt);
    EXPECT_EQ(ClipboardColorInfo::splitFunctionArgs(QStringLiteral("rgb(1 2 3"), QStringLiteral("rgb(")), std::nullopt);

    const auto hsl = ClipboardColorInfo::rgbToHSL(0, 0, 1);
    EXPECT_DOUBLE_EQ(hsl.h, 240);
    EXPECT_DOUBLE_EQ(hsl.s, 1);
    EXPECT_DOUBLE_EQ(hsl.l, 0.5);
    EXPECT_EQ(ClipboardColorInfo::hslToRGB(300, 1, 0.5), (ClipboardColorInfo::RGB{1, 0, 1}));
}

// Builds a locale whose decimal separator is a comma (only LC_NUMERIC defined) in `folder`;
// its name, or nothing when localedef is not available.
static std::optional<QByteArray> makeCommaLocale(const QString& folder)
{
    QFile definition(folder + QStringLiteral("/comma.def"));
    if (!definition.open(QIODevice::WriteOnly)) return std::nullopt;
    definition.write("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3\nEND LC_NUMERIC\n");
    definition.close();
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-c"), QStringLiteral("-i"), definition.fileName(), QStringLiteral("-f"),
                     QStringLiteral("UTF-8"), folder + QStringLiteral("/xx_XX.UTF-8")});
    if (!localedef.waitForFinished(30000) || !QFile::exists(folder + QStringLiteral("/xx_XX.UTF-8/LC_NUMERIC")))
        return std::nullopt;
    return QByteArray("xx_XX.UTF-8");
}

TEST(ClipboardColorInfo, NumbersReadTheSameUnderACommaLocale)
{
    TempFolder folder;
    const std::optional<QByteArray> name = makeCommaLocale(folder.path());
    if (!name) GTEST_SKIP() << "localedef could not build a test locale";
    const QByteArray previousPath = qgetenv("LOCPATH");
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    qputenv("LOCPATH", folder.path().toLocal8Bit());
    const bool comma = std::setlocale(LC_NUMERIC, name->constData()) && std::localeconv()->decimal_point == std::string(",");
    const auto color = ClipboardColorInfo::parse(QStringLiteral("rgba(0, 0, 0, 0.5)"));
    const auto commaText = ClipboardColorInfo::parse(QStringLiteral("rgba(0, 0, 0, 0,5)"));
    const QString alpha = ClipboardColorInfo::formatAlpha(0.25);
    std::setlocale(LC_NUMERIC, previous.c_str());
    if (previousPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", previousPath);

    ASSERT_TRUE(comma) << "the test locale did not take effect";
    ASSERT_TRUE(color);
    EXPECT_DOUBLE_EQ(color->alpha, 0.5);
    EXPECT_FALSE(commaText) << "five arguments";
    EXPECT_EQ(alpha, QStringLiteral("0.25"));
}

TEST(ClipboardColorInfo, ItemColourIsAbsentWhileMasked)
{
    ClipboardItem item;
    item.kind = ClipboardItem::Kind::text;
    item.text = QStringLiteral("#1E90FF");
    EXPECT_TRUE(item.colorInfo());
    item.masked = true;
    EXPECT_FALSE(item.colorInfo());
    item.masked = false;
    EXPECT_TRUE(item.colorInfo());
    item.kind = ClipboardItem::Kind::image;
    EXPECT_FALSE(item.colorInfo());
}

namespace {

QImage renderSwatch(const QString& colour, QSize size = {80, 40})
{
    ClipboardColorSwatch swatch(ClipboardColorInfo::parse(colour).value(), 6, 8);
    QPalette palette = swatch.palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    swatch.setPalette(palette);
    swatch.resize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    swatch.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);  // no window background
    painter.end();
    // For a reviewer: build/screenshots/clipboard/.
    const QString folder = TestPaths::bundle() + QStringLiteral("/../screenshots/clipboard");
    QDir().mkpath(folder);
    image.scaled(size * 4).save(folder
                                + QStringLiteral("/swatch-%1.png").arg(colour.toLower().remove(QRegularExpression("[^0-9a-z]"))));
    return image;
}

// The distinct colours inside `area`.
QSet<QRgb> coloursIn(const QImage& image, QRect area)
{
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) colours.insert(image.pixel(x, y));
    return colours;
}

}  // namespace

TEST(ClipboardColorSwatch, OpaqueFillsTranslucentShowsCheckerboardOnTheRightHalf)
{
    const QRect leftInside(4, 4, 34, 32), rightInside(42, 4, 34, 32);

    const QImage opaque = renderSwatch(QStringLiteral("#1E90FF"));
    EXPECT_EQ(coloursIn(opaque, leftInside.united(rightInside)), QSet<QRgb>{qRgb(30, 144, 255)});
    EXPECT_EQ(qAlpha(opaque.pixel(0, 0)), 0) << "clipped to the rounded rectangle";
    EXPECT_NE(opaque.pixel(40, 0), qRgb(30, 144, 255)) << "border along the edge";

    const QImage translucent = renderSwatch(QStringLiteral("rgba(255, 0, 0, 0.5)"));
    EXPECT_EQ(coloursIn(translucent, leftInside), QSet<QRgb>{qRgb(255, 0, 0)});
    const QSet<QRgb> right = coloursIn(translucent, rightInside);
    EXPECT_EQ(right.size(), 2) << "two alternating cells";
    for (QRgb c : right) EXPECT_LT(qAlpha(c) * 1.0, 255 * 0.7) << "the colour at its alpha over faint cells";

    const QImage nearlyOpaque = renderSwatch(QStringLiteral("rgba(0, 0, 0, 0.9995)"));
    EXPECT_EQ(coloursIn(nearlyOpaque, leftInside.united(rightInside)), QSet<QRgb>{qRgb(0, 0, 0)});
}

TEST(CheckerboardView, CellsAlternateAndStopAtTheEdge)
{
    CheckerboardView board(10);
    QPalette palette = board.palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    board.setPalette(palette);
    board.resize(25, 15);
    QImage image(board.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    board.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    const int even = qAlpha(image.pixel(5, 5));
    const int odd = qAlpha(image.pixel(15, 5));
    EXPECT_NEAR(even, 0.16 * 255, 1.5);
    EXPECT_NEAR(odd, 0.04 * 255, 1.5);
    EXPECT_EQ(qAlpha(image.pixel(5, 12)), odd);
    EXPECT_EQ(qAlpha(image.pixel(24, 14)), odd) << "the cut-off cell in column 2, row 1";
    EXPECT_EQ(qAlpha(image.pixel(24, 4)), even) << "the cut-off cell in column 2, row 0";
}
