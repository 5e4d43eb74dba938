#include "FileSearch/Panel/SystemFeature.h"
#include "FileSearch/Panel/SystemFeatureQuery.h"
#include "Shared/PinyinIndex.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Ranked = std::vector<std::pair<QString, int>>;

// What the search gives for `text`: each feature's title with the score that placed it.
Ranked ranked(const QString& text, bool browse)
{
    Ranked out;
    const std::optional<SystemFeatureQuery> query = SystemFeatureQuery::make(text);
    for (const SystemFeature& f : SystemFeature::search(text, browse)) {
        const int score = query ? query->score(f.foldedTitle(), f.aliases(), f.subjects(), f.needs(), f.pinyin(), browse) : 0;
        out.emplace_back(f.title(), score);
    }
    return out;
}

std::string describe(const Ranked& list)
{
    std::string s;
    for (const auto& [title, score] : list) s += title.toStdString() + " " + std::to_string(score) + "; ";
    return s;
}

QString repeated(const QString& piece, int times)
{
    QString s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

}  // namespace

TEST(SystemFeatureSearch, RanksQuestionsAsTheUserTypesThem)
{
    const QString bluetooth = QStringLiteral("蓝牙");
    // 140 characters (a space carrying a mark is one character, two code units) is considered; 141 is not.
    const QString text140 = QStringLiteral("蓝") + repeated(QStringLiteral(" \u0301"), 138) + QStringLiteral("牙");
    const QString text141 = QStringLiteral("蓝") + repeated(QStringLiteral(" \u0301"), 139) + QStringLiteral("牙");
    struct Case {
        QString text;
        bool browse;
        Ranked expected;
    };
    const Case cases[] = {
        {QStringLiteral("怎么打开蓝牙"), false, {{bluetooth, 100}}},
        {QStringLiteral("蓝牙设置"), false, {{bluetooth, 100}}},
        {QStringLiteral("耳机连不上"), false, {{bluetooth, 90}}},
        {QStringLiteral("屏幕太暗了"), false, {{QStringLiteral("显示器"), 94}}},
        {QStringLiteral("how do I change wallpaper"), false, {{QStringLiteral("墙纸"), 91}}},
        {QStringLiteral("调高音量"), false, {{QStringLiteral("声音输出"), 91}}},
        {QStringLiteral("请问电脑没声音怎么办"), false, {{QStringLiteral("声音输出"), 90}}},
        {QStringLiteral("wifi"), false, {{QStringLiteral("无线局域网"), 95}}},
        {QStringLiteral("  Wi-Fi.\n"), false, {{QStringLiteral("无线局域网"), 95}}},
        {QStringLiteral("设置"), false, {}},
        {QStringLiteral("设置"), true, {{QStringLiteral("系统设置"), 60}}},
        {QStringLiteral("声音"), false, {{QStringLiteral("声音输出"), 95}}},
        {QStringLiteral("声音"), true, {{QStringLiteral("声音输出"), 95}, {QStringLiteral("输入音量"), 60}}},
        {QStringLiteral("a/b"), true, {}},
        {QStringLiteral("file.txt"), true, {}},
        {QStringLiteral("*.png"), true, {}},
        {QStringLiteral("蓝牙:"), false, {}},
        {QStringLiteral("蓝牙."), false, {{bluetooth, 100}}},
        {QStringLiteral("蓝牙.."), false, {}},  // one full stop only
        {text140, false, {{bluetooth, 100}}},
        {text141, false, {}},
        {QStringLiteral("lanya"), false, {{bluetooth, 95}}},
        {QStringLiteral("ly"), false, {{bluetooth, 95}}},
        {QStringLiteral("lan"), false, {}},
        // A leading part of the full pinyin, and of the alias "languageregion".
        // and the second syllable of 夜览 (ye lan), a weaker match.
        {QStringLiteral("lan"), true, {{bluetooth, 60}, {QStringLiteral("语言与地区"), 60}, {QStringLiteral("夜览"), 50}}},
        {QStringLiteral("?!"), true, {}},  // folds to nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + (c.browse ? " (system scope)" : " (general)"));
        const Ranked got = ranked(c.text, c.browse);
        EXPECT_EQ(got, c.expected) << describe(got);
    }
}

TEST(SystemFeatureSearch, AnEmptyTextListsTheCatalogueOnlyWhenBrowsing)
{
    for (const QString& blank : {QString(), QStringLiteral(" \t\n ")}) {
        EXPECT_TRUE(SystemFeature::search(blank, false).empty());
        EXPECT_EQ(SystemFeature::search(blank, true), SystemFeature::catalog());
    }
}

TEST(SystemFeatureSearch, TheGeneralScopeKeepsTheThreeBestAndTiesKeepCatalogueOrder)
{
    // No text finds four features of the catalogue in the general scope, so the cap is shown on
    // features made for it: five answer "同名" (one by its title, four by an alias).
    const auto feature = [](const char* title, const char* keywords) {
        return SystemFeature(QString::fromUtf8(title), SystemFeature::Destination::pane(QString::fromUtf8(title)),
                             QStringLiteral("gearshape"), QString::fromUtf8(keywords), QString(), QString());
    };
    const std::vector<SystemFeature> features{feature("甲", "同名"), feature("乙", "别名"), feature("丙", "同名"),
                                              feature("丁", "同名"), feature("同名", ""),   feature("戊", "同名")};
    const auto titles = [](const std::vector<SystemFeature>& list) {
        QStringList out;
        for (const SystemFeature& f : list) out << f.title();
        return out;
    };
    EXPECT_EQ(titles(SystemFeature::search(QStringLiteral("同名"), false, features)),
              (QStringList{QStringLiteral("同名"), QStringLiteral("甲"), QStringLiteral("丙")}));
    EXPECT_EQ(titles(SystemFeature::search(QStringLiteral("同名"), true, features)),
              (QStringList{QStringLiteral("同名"), QStringLiteral("甲"), QStringLiteral("丙"), QStringLiteral("丁"),
                           QStringLiteral("戊")}));
    EXPECT_EQ(titles(SystemFeature::search(QStringLiteral(" "), true, features)).size(), 6);
}

TEST(SystemFeatureQuery, StripsRequestPhrasingToTwoDepths)
{
    struct Case {
        QString text;
        QString folded, core, topic;
    };
    const Case cases[] = {
        {QStringLiteral("怎么打开蓝牙"), QStringLiteral("怎么打开蓝牙"), QStringLiteral("蓝牙"), QStringLiteral("蓝牙")},
        {QStringLiteral("蓝牙设置"), QStringLiteral("蓝牙设置"), QStringLiteral("蓝牙"), QStringLiteral("蓝牙")},
        {QStringLiteral("how do I change wallpaper"), QStringLiteral("howdoichangewallpaper"), QStringLiteral("changewallpaper"),
         QStringLiteral("wallpaper")},
        {QStringLiteral("请问电脑没声音怎么办"), QStringLiteral("请问电脑没声音怎么办"), QStringLiteral("电脑没声音"),
         QStringLiteral("电脑没声音")},
        {QStringLiteral("设置"), QStringLiteral("设置"), QString(), QString()},
        // Suffixes strip again from the first entry; the longest comes first.
        {QStringLiteral("声音在哪里设置呢"), QStringLiteral("声音在哪里设置呢"), QStringLiteral("声音"), QStringLiteral("声音")},
        {QStringLiteral("请帮我调高音量吧"), QStringLiteral("请帮我调高音量吧"), QStringLiteral("调高音量吧"),
         QStringLiteral("音量吧")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto query = SystemFeatureQuery::make(c.text);
        ASSERT_TRUE(query.has_value());
        EXPECT_EQ(query->folded, c.folded);
        EXPECT_EQ(query->core, c.core);
        EXPECT_EQ(query->topic, c.topic);
    }
}

TEST(SystemFeatureQuery, ThePinyinTestIsForShortQueriesOfPlainLettersOnly)
{
    // A title of 40 characters read "yi": 32 initials match by syllables, 33 are never tried.
    const PinyinIndex pinyin(repeated(QStringLiteral("一"), 40));
    const QString title = SystemFeatureQuery::fold(repeated(QStringLiteral("一"), 40));
    const auto score = [&](const QString& text, bool broad) {
        const auto query = SystemFeatureQuery::make(text);
        return query ? query->score(title, {}, {}, {}, pinyin, broad) : -1;
    };
    EXPECT_EQ(score(repeated(QStringLiteral("y"), 32), true), 50);
    EXPECT_EQ(score(repeated(QStringLiteral("y"), 32), false), 0);
    EXPECT_EQ(score(repeated(QStringLiteral("y"), 33), true), 0);
    EXPECT_EQ(score(QStringLiteral("yiyiy"), true), 50);
    EXPECT_EQ(score(QStringLiteral("yiyi1"), true), 0);
    EXPECT_EQ(score(QStringLiteral("yi一"), true), 0);
}
