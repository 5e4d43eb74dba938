#include "support/LogCapture.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/SettingsTab.h"
#include "Shared/UI/Symbol.h"

#include <QApplication>
#include <QFileInfo>

#include <QSize>
#include <gtest/gtest.h>
#include "support/TestPaths.h"

namespace {

// Every test of this executable draws symbols from the bundle the build assembled.
class BundleSymbols : public ::testing::Environment {
public:
    void SetUp() override { Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols")); }
};
[[maybe_unused]] const auto* const bundleSymbols = ::testing::AddGlobalTestEnvironment(new BundleSymbols);

int opaquePixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return n;
}

}  // namespace

TEST(Symbol, EveryNameTheCodeAsksForIsInTheBundleAndDraws)
{
    LogCapture log;
    for (const QString& name : Symbol::names()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(QFileInfo(Symbol::folder() + QLatin1Char('/') + name + QStringLiteral(".svg")).isFile());
        const QImage image = Symbol::image(name, 18, QFont::Normal, Qt::red);
        ASSERT_EQ(image.size(), QSize(18, 18));
        EXPECT_GT(opaquePixels(image), 10);
        // Monochrome in the colour asked for.
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 18; ++x)
                if (qAlpha(image.pixel(x, y)) == 255) {
                    EXPECT_EQ(QColor(image.pixel(x, y)), QColor(Qt::red));
                }
    }
    // The badges of the settings pages are among them.
    for (auto tab : SettingsTab::allCases) EXPECT_TRUE(Symbol::names().contains(SettingsTab(tab).badgeSymbol()));
    EXPECT_TRUE(log.records().empty());
}

TEST(Symbol, AnUnknownNameGivesAnEmptyImageAndOneLogLine)
{
    LogCapture log;
    for (const QString& name : {QStringLiteral("no.such.symbol"), QStringLiteral("../symbols/keyboard"), QString()}) {
        EXPECT_TRUE(Symbol::image(name, 18).isNull());
        EXPECT_TRUE(Symbol::pixmap(name, 18).isNull());
    }
    EXPECT_TRUE(Symbol::icon(QStringLiteral("no.such.symbol"), 18).isNull());
    EXPECT_EQ(log.count(QStringLiteral("找不到符号：no.such.symbol")), 3);
    EXPECT_EQ(log.records().size(), 7u);
}

TEST(Symbol, HeavierWeightsDrawThickerAndTheDefaultColourFollowsThePalette)
{
    const QImage regular = Symbol::image(QStringLiteral("xmark"), 36, QFont::Normal, Qt::black);
    const QImage bold = Symbol::image(QStringLiteral("xmark"), 36, QFont::Bold, Qt::black);
    EXPECT_GT(opaquePixels(bold), opaquePixels(regular));

    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
    QApplication::setPalette(dark);
    const QImage light = Symbol::image(QStringLiteral("xmark"), 18);
    QApplication::setPalette(saved);
    EXPECT_EQ(QColor(light.pixel(9, 9)).rgb(), QColor(240, 240, 240).rgb());

    const QImage retina = Symbol::image(QStringLiteral("keyboard"), 18, QFont::Normal, Qt::black, 2.0);
    EXPECT_EQ(retina.size(), QSize(36, 36));
    EXPECT_EQ(retina.devicePixelRatio(), 2.0);
}

TEST(SettingsTab, NinePagesInSidebarOrderWithTheirTexts)
{
    SimHost::Scope sim;
    ASSERT_EQ(SettingsTab::allCases.size(), 9u);
    EXPECT_EQ(SettingsTab::allCases.front(), SettingsTab::keyboard);
    EXPECT_EQ(SettingsTab::allCases.back(), SettingsTab::corvel);
    const SettingsTab keyboard = SettingsTab::keyboard, fileSearch = SettingsTab::fileSearch,
                      performance = SettingsTab::performance, general = SettingsTab::general, corvel = SettingsTab::corvel;
    EXPECT_EQ(keyboard.title(), QStringLiteral("键盘"));
    EXPECT_EQ(keyboard.headline(), QStringLiteral("快捷键像 Windows"));
    EXPECT_EQ(fileSearch.title(), fileSearch.headline());
    EXPECT_EQ(performance.title(), performance.headline());
    EXPECT_EQ(general.title(), general.headline());
    EXPECT_EQ(corvel.title(), QStringLiteral("Corvel计划"));
    EXPECT_EQ(corvel.headline(), corvel.title());
    EXPECT_EQ(corvel.badgeSymbol(), QStringLiteral("leaf.fill"));
    EXPECT_EQ(corvel.badgeTint(QPalette()), QColor::fromRgbF(0.8f, 0.58f, 0.2f));
}
