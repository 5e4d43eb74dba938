#include "Shared/Localization.h"

#include "Base/Json.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/UserDefaults.h"
#include "Shared/AppBundle.h"
#include "Shared/Text.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include "Platform/SaveChooser.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>

// Named, not anonymous: the test classes that derive from the fixture live outside it.
namespace LocalizationTestsFixtures {

class LocalizationTest : public ::testing::Test {
protected:
    void TearDown() override { Localization::settle({QStringLiteral("zh-Hans")}, QString()); }
    SimHost::Scope sim;
};

}  // namespace LocalizationTestsFixtures

using namespace LocalizationTestsFixtures;

TEST_F(LocalizationTest, ChineseLooksUpTheKeyItself)
{
    Localization::settle({QStringLiteral("zh-Hans-CN")}, TestPaths::testTranslations());
    EXPECT_EQ(AppLanguage::uiLocaleIdentifier(), QStringLiteral("zh-Hans"));
    EXPECT_EQ(L("已连接 %ld 台", 2), QStringLiteral("已连接 2 台"));
    EXPECT_EQ(L("剪贴板"), QStringLiteral("剪贴板"));
}

// Only "tovrane_<language>.qm" files offer a language, whatever the case of their name.
TEST_F(LocalizationTest, OnlyTheProgramsTranslationFilesOfferALanguage)
{
    TempFolder folder;
    const QString english = QDir(TestPaths::testTranslations()).filePath(QStringLiteral("tovrane_en.qm"));
    for (const char* name : {"tovrane_en.qm", "TOVRANE_fr.QM", "tovrane_de.ts", "notes_ja.qm", "tovrane_ko.qm.bak"})
        ASSERT_TRUE(QFile::copy(english, folder.file(QString::fromLatin1(name)))) << name;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("tovrane_it.qm")));
    Localization::settle({QStringLiteral("en")}, folder.path());
    QStringList available = Localization::availableLocalizations();
    available.sort();
    EXPECT_EQ(available, (QStringList{QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("zh-Hans")}));
    EXPECT_EQ(L("已连接 %ld 台", 2), QStringLiteral("Connected to 2"));
}

TEST_F(LocalizationTest, EnglishTranslatesAndFallsBackToTheKey)
{
    Localization::settle({QStringLiteral("en-US"), QStringLiteral("zh-Hans")}, TestPaths::testTranslations());
    EXPECT_EQ(AppLanguage::uiLocaleIdentifier(), QStringLiteral("en"));
    EXPECT_EQ(L("已连接 %ld 台", 2), QStringLiteral("Connected to 2"));
    EXPECT_EQ(L("没有译文的文字"), QStringLiteral("没有译文的文字"));
    EXPECT_EQ(L("%1$@ 共 %2$ld 项", QStringLiteral("下载"), 12), QStringLiteral("12 items in 下载"));
    EXPECT_EQ(L("进度 %.1f%%", 42.25), QStringLiteral("Progress 42.2%"));
}

// One text in two places that English words differently: each place's meaning has its entry; a
// text with no entry for any meaning takes its plain one, and Chinese shows the text.
TEST_F(LocalizationTest, ATextGivenWithAMeaningTakesTheEntryOfThatMeaning)
{
    Localization::settle({QStringLiteral("en")}, TestPaths::testTranslations());
    EXPECT_EQ(LFor("any size", "不限"), QStringLiteral("Any Size"));
    EXPECT_EQ(LFor("any folder", "不限"), QStringLiteral("Anywhere"));
    EXPECT_EQ(Localization::lookupIn(QStringLiteral("en"), QStringLiteral("不限"), "any folder"), QStringLiteral("Anywhere"));
    EXPECT_EQ(LFor("every tab", "全部"), QStringLiteral("All"));
    Localization::settle({QStringLiteral("zh-Hans")}, TestPaths::testTranslations());
    EXPECT_EQ(LFor("any size", "不限"), QStringLiteral("不限"));
}

TEST_F(LocalizationTest, ATranslationWithOtherSpecifiersIsRejectedOnce)
{
    Localization::settle({QStringLiteral("en")}, TestPaths::testTranslations());
    LogCapture log;
    EXPECT_EQ(L("删除 %@？", QStringLiteral("a.txt")), QStringLiteral("删除 a.txt？"));
    EXPECT_EQ(L("删除 %@？", QStringLiteral("b.txt")), QStringLiteral("删除 b.txt？"));
    EXPECT_EQ(log.count(QStringLiteral("删除 %@？")), 1);
}

TEST_F(LocalizationTest, UnmatchedLanguagesFallBackToChinese)
{
    Localization::settle({QStringLiteral("fr-FR"), QStringLiteral("zh-TW")}, TestPaths::testTranslations());
    EXPECT_EQ(AppLanguage::uiLocaleIdentifier(), QStringLiteral("zh-Hans"));
    Localization::settle({}, TestPaths::testTranslations());
    EXPECT_EQ(AppLanguage::uiLocaleIdentifier(), QStringLiteral("zh-Hans"));
    EXPECT_EQ(AppLanguage::uiLocale().language(), QLocale::Chinese);
}

TEST(LFormat, FillsTheFoundationSpecifiersFromTypedArguments)
{
    const QLocale locale(QStringLiteral("en"));
    struct Case {
        const char* format;
        std::vector<LArg> args;
        const char* expected;
    } cases[] = {
        {"%@ 和 %@", {QStringLiteral("甲"), QStringLiteral("乙")}, "甲 和 乙"},
        {"共 %ld 项", {12LL}, "共 12 项"},
        {"%d/%d", {3LL, -4LL}, "3/-4"},
        {"%.1f 秒", {1.25}, "1.2 秒"},
        {"%.2f", {2LL}, "2.00"},
        {"100%%", {}, "100%"},
        {"%2$@%1$@", {QStringLiteral("a"), QStringLiteral("b")}, "ba"},
        {"%@", {7LL}, "7"},
        {"%03d|%-3d|%5.1f", {7LL, 7LL, 3.14159}, "007|7  |  3.1"},
        {"%lu %lld %x", {5LL, 6LL, 255LL}, "5 6 ff"},
        {"缺 %@ 参数", {}, "缺  参数"},
        {"末尾 %", {}, "末尾 %"},
        {"%k 不是", {}, "%k 不是"},
        // A double beyond long long is clamped before it is converted.
        {"%d %d %ld", {1e300, -1e19, 9.3e18}, "9223372036854775807 -9223372036854775808 9223372036854775807"},
        // Positions beyond 64, widths and precisions beyond 1000 make the whole format invalid: it
        // is given back as written, at once and without padding it out.
        {"%64$@|%1$@", {QStringLiteral("a")}, "|a"},
        {"%65$@ %1$@", {QStringLiteral("a")}, "%65$@ %1$@"},
        {"%99999999999$@", {QStringLiteral("a")}, "%99999999999$@"},
        {"%2147483647$@", {QStringLiteral("a")}, "%2147483647$@"},
        {"%@ %2000000000d", {QStringLiteral("a"), 1LL}, "%@ %2000000000d"},
        {"%.99999999999f", {1.0}, "%.99999999999f"},
        {"%1001.1f", {1.0}, "%1001.1f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Localization::formatString(QString::fromUtf8(c.format), c.args, locale), QString::fromUtf8(c.expected))
            << c.format;
}

TEST(LFormat, ArgumentKindsCompareFormatsByPosition)
{
    using K = std::vector<char>;
    EXPECT_EQ(Localization::argumentKinds(QStringLiteral("%@ %ld %.1f %%")), (K{'s', 'i', 'f'}));
    EXPECT_EQ(Localization::argumentKinds(QStringLiteral("%2$ld %1$@")), (K{'s', 'i'}));
    EXPECT_NE(Localization::argumentKinds(QStringLiteral("%@")), Localization::argumentKinds(QStringLiteral("%d")));
    // An invalid format agrees with no valid one, so a translation holding one is rejected.
    EXPECT_EQ(Localization::argumentKinds(QStringLiteral("%@ %.1001f")), K{Localization::invalidFormat});
    EXPECT_NE(Localization::argumentKinds(QStringLiteral("%65$@")), Localization::argumentKinds(QStringLiteral("%@")));
}

TEST(LFormat, WidthsAndPrecisionsUpToTheCapAreHonoured)
{
    const QLocale locale(QStringLiteral("en"));
    EXPECT_EQ(Localization::formatString(QStringLiteral("%1000d"), {7LL}, locale),
              QString(999, QLatin1Char(' ')) + QLatin1Char('7'));
    EXPECT_EQ(Localization::formatString(QStringLiteral("%.1000f"), {0.5}, locale).size(), 1002);
    EXPECT_EQ(Localization::formatString(QStringLiteral("%.1000f"), {-1.7e308}, locale).size(), 1 + 309 + 1 + 1000);
}

TEST(AppLanguage, RoundTripsThroughTheStoredLanguageList)
{
    SimHost::Scope sim;
    UserDefaults& defaults = UserDefaults::current();
    EXPECT_EQ(AppLanguage::current(), AppLanguage::system);

    AppLanguage(AppLanguage::english).apply();
    EXPECT_EQ(defaults.stringList(QStringLiteral("AppleLanguages")), QStringList{QStringLiteral("en")});
    EXPECT_EQ(AppLanguage::current(), AppLanguage::english);

    AppLanguage(AppLanguage::chinese).apply();
    EXPECT_EQ(AppLanguage::current(), AppLanguage::chinese);

    AppLanguage(AppLanguage::system).apply();
    EXPECT_FALSE(defaults.object(QStringLiteral("AppleLanguages")).has_value());
    EXPECT_EQ(AppLanguage::current(), AppLanguage::system);

    struct Case {
        Json stored;
        AppLanguage::Case expected;
    } cases[] = {
        {Json::array({"en-US"}), AppLanguage::system},
        {Json::array({"zh-Hans", "en"}), AppLanguage::chinese},
        {Json::array({"system"}), AppLanguage::system},
        {Json::array(), AppLanguage::system},
        {Json("en"), AppLanguage::system},
        {Json::array({1}), AppLanguage::system},
    };
    for (const auto& c : cases) {
        defaults.set(QStringLiteral("AppleLanguages"), c.stored);
        EXPECT_EQ(AppLanguage::current(), c.expected) << c.stored.dump();
    }
}

TEST(AppLanguage, RawValuesAndTitles)
{
    EXPECT_EQ(AppLanguage::fromRawValue(QStringLiteral("zh-Hans")), AppLanguage(AppLanguage::chinese));
    EXPECT_EQ(AppLanguage::fromRawValue(QStringLiteral("en")), AppLanguage(AppLanguage::english));
    EXPECT_EQ(AppLanguage::fromRawValue(QStringLiteral("system")), AppLanguage(AppLanguage::system));
    EXPECT_FALSE(AppLanguage::fromRawValue(QStringLiteral("EN")).has_value());
    EXPECT_EQ(AppLanguage(AppLanguage::chinese).title(), QStringLiteral("简体中文"));
    EXPECT_EQ(AppLanguage(AppLanguage::english).title(), QStringLiteral("English"));
}

TEST(AppBundle, ReadsTheBuiltBundle)
{
    const AppBundle bundle = AppBundle::at(TestPaths::bundle());
    ASSERT_TRUE(bundle.isValid());
    EXPECT_EQ(bundle.identifier(), QString::fromLatin1(TOVRANE_BUNDLE_ID));
    EXPECT_TRUE(bundle.shortVersion().has_value());
    // A build without a feed address writes no feed key (an empty one would name no usable feed).
    EXPECT_FALSE(bundle.infoString(QStringLiteral("TovraneUpdateFeed")).has_value());
    EXPECT_EQ(bundle.infoBool(QStringLiteral("LSUIElement")), true);
    EXPECT_EQ(bundle.infoStringList(QStringLiteral("CFBundleLocalizations")),
              (QStringList{QStringLiteral("zh-Hans"), QStringLiteral("en")}));
    EXPECT_FALSE(bundle.resourcePath(QStringLiteral("i18n/tovrane_en.qm")).isEmpty());
    EXPECT_TRUE(bundle.resourcePath(QStringLiteral("nothing-here")).isEmpty());

    const AppBundle inside = AppBundle::forExecutable(bundle.path() + QStringLiteral("/Contents/MacOS/Tovrane"));
    EXPECT_TRUE(inside.runsFromBundle());
    // The test executable itself is a bare binary.
    EXPECT_FALSE(AppBundle::main().runsFromBundle());
}

TEST(AppBundle, TheShippedEnglishTranslationsAllAgreeWithTheirKeys)
{
    SimHost::Scope sim;
    const AppBundle bundle = AppBundle::at(TestPaths::bundle());
    Localization::settle({QStringLiteral("en")}, bundle.resourcePath(QStringLiteral("i18n")));
    LogCapture log;
    EXPECT_EQ(AppLanguage(AppLanguage::system).title(), QStringLiteral("Follow System"));
    EXPECT_EQ(L("%@ 倍", QStringLiteral("1.5")), QStringLiteral("1.5×"));
    EXPECT_TRUE(log.records().empty());
    Localization::settle({QStringLiteral("zh-Hans")}, QString());
}

TEST_F(LocalizationTest, NameOrderFollowsTheLanguageSettledLast)
{
    // Chinese orders ideographs by pronunciation (啊 "a" before 中 "zhong"); English by code point.
    const QString a = QStringLiteral("啊"), zhong = QStringLiteral("中");
    Localization::settle({QStringLiteral("zh-Hans")}, TestPaths::testTranslations());
    EXPECT_LT(Text::localizedStandardCompare(a, zhong), 0);
    Localization::settle({QStringLiteral("en")}, TestPaths::testTranslations());
    EXPECT_GT(Text::localizedStandardCompare(a, zhong), 0);
    EXPECT_GT(Text::localizedCaseInsensitiveCompare(a, zhong), 0);
    Localization::settle({QStringLiteral("zh-Hans")}, TestPaths::testTranslations());
    EXPECT_LT(Text::localizedStandardCompare(a, zhong), 0);
    EXPECT_LT(Text::localizedCaseInsensitiveCompare(a, zhong), 0);
}

// Qt's own dialogs speak the interface's language: Chinese labels in a Chinese interface, Qt's
// English in an English one.
TEST_F(LocalizationTest, QtsOwnDialogTextsFollowTheInterfaceLanguage)
{
    const auto fileNameLabel = [] {
        DialogSaveChooser chooser;
        auto pending = chooser.begin({}, [](std::optional<QString>) {});
        QString text;
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
        if (dialog)
            if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"))) text = label->text();
        pending->cancel();
        QApplication::processEvents();
        return text;
    };
    Localization::settle({QStringLiteral("zh-Hans")}, TestPaths::testTranslations());
    ASSERT_TRUE(Localization::installToolkitTranslations())
        << "Qt's Chinese translation (qt6-translations-l10n) is not installed";
    const QString chinese = fileNameLabel();
    EXPECT_TRUE(std::any_of(chinese.begin(), chinese.end(), [](QChar c) { return c.script() == QChar::Script_Han; }))
        << chinese.toStdString();
    Localization::settle({QStringLiteral("en")}, TestPaths::testTranslations());
    EXPECT_FALSE(Localization::installToolkitTranslations());
    EXPECT_EQ(fileNameLabel(), QStringLiteral("File &name:"));
}
