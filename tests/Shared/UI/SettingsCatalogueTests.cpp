// The settings catalogue's ranking and the settings window's navigation state on the fake clock.

#include "Platform/Sim/SimHost.h"
#include "Shared/AppBundle.h"
#include "Shared/Localization.h"
#include "Shared/UI/SettingsItem.h"
#include "Shared/UI/SettingsSelection.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using ID = SettingsItem::ID;

std::vector<std::pair<ID, int>> ranked(const QString& query, const std::vector<SettingsItem>& catalogue)
{
    std::vector<std::pair<ID, int>> out;
    for (const SettingsItem* item : SettingsItem::search(query, catalogue)) out.emplace_back(item->id, item->score(query));
    return out;
}

}  // namespace

// The catalogue with the shipped English titles, the interface settled in Chinese.
class SettingsCatalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        Localization::settle({QStringLiteral("zh-Hans")},
                             AppBundle::at(TestPaths::bundle()).resourcePath(QStringLiteral("i18n")));
        catalogue = SettingsItem::build([](const QString& key) { return Localization::lookupIn(QStringLiteral("en"), key); });
    }
    void TearDown() override { Localization::settle({}, QString()); }

    std::vector<SettingsItem> catalogue;
};

TEST(SettingsItemID, EveryAnchorRoundTripsThroughItsRawValue)
{
    for (int i = 0; i < SettingsItem::idCount; ++i) {
        const ID id = static_cast<ID>(i);
        EXPECT_EQ(SettingsItem::fromRawValue(SettingsItem::rawValue(id)), id) << i;
    }
    EXPECT_EQ(SettingsItem::rawValue(ID::clipboardSyncManualPeers), QStringLiteral("clipboardSyncManualPeers"));
    EXPECT_EQ(SettingsItem::fromRawValue(QStringLiteral("nothing")), std::nullopt);
    EXPECT_EQ(SettingsItem::fromRawValue(QStringLiteral("KeyboardEnabled")), std::nullopt);
}

TEST_F(SettingsCatalogue, HoldsEachAnchorOnceWithItsDerivedForms)
{
    ASSERT_EQ(catalogue.size(), 75u);
    std::vector<bool> seen(SettingsItem::idCount);
    for (const SettingsItem& item : catalogue) {
        EXPECT_FALSE(seen[static_cast<int>(item.id)]) << SettingsItem::rawValue(item.id).toStdString();
        seen[static_cast<int>(item.id)] = true;
    }
    EXPECT_EQ(catalogue.front().id, ID::keyboardEnabled);
    EXPECT_EQ(catalogue.back().id, ID::feedback);
    EXPECT_EQ(catalogue.back().tab, SettingsTab::corvel);
    const SettingsItem& nas = catalogue[26];
    EXPECT_EQ(nas.id, ID::indexedLocations);
    EXPECT_EQ(nas.lowerKeywords, nas.keywords.toLower());
    EXPECT_EQ(nas.lowerTitles[0], QStringLiteral("添加搜索目录…"));
    EXPECT_EQ(nas.lowerTitles[1], QStringLiteral("add a search folder…"));
}

TEST_F(SettingsCatalogue, RanksQueriesAsTheRulesSay)
{
    const std::pair<ID, int> ctrl[] = {{ID::ctrlAsCommand, 4}, {ID::ctrlWheelZoom, 4}};
    struct Case {
        const char16_t* query;
        std::vector<std::pair<ID, int>> first;  // the leading results
        bool exact;  // and nothing else
    };
    const Case cases[] = {
        {u"", {}, true},
        {u" \t", {}, true},
        {u"CTRL", {ctrl[0], ctrl[1]}, false},
        {u"Ctrl", {ctrl[0], ctrl[1]}, false},
        {u"ctrl", {ctrl[0], ctrl[1]}, false},
        {u" ctrl ", {ctrl[0], ctrl[1]}, false},
        {u"ctrl 组合", {{ID::ctrlAsCommand, 4}}, true},
        {u"jpms", {{ID::keyboardMode, 2}}, false},
        {u"jianpan", {{ID::keyboardMode, 2}}, false},
        {u"zuhe", {{ID::ctrlAsCommand, 2}}, false},
        {u"zu he", {{ID::ctrlAsCommand, 2}}, false},
        {u"spotlight", {{ID::fileSearchEnabled, 1}}, true},
        {u"ditto", {{ID::clipboardKeepDuplicates, 1}}, true},
        // Upper-case keywords are found lower-cased; 电脑上 spells n-a-s by initials and ranks first.
        {u"NAS", {{ID::clipboardPrivacy, 2}, {ID::indexedLocations, 1}}, true},
        // The English title's beginning, with the interface in Chinese.
        {u"keep dup", {{ID::clipboardKeepDuplicates, 4}}, true},
    };
    for (const Case& c : cases) {
        const QString query = QString::fromUtf16(c.query);
        const auto got = ranked(query, catalogue);
        SCOPED_TRACE(query.toStdString());
        ASSERT_GE(got.size(), c.first.size());
        for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(got[i], c.first[i]) << i;
        if (c.exact) {
            EXPECT_EQ(got.size(), c.first.size());
        } else if (!c.first.empty() && got.size() > c.first.size()) {
            EXPECT_LT(got[c.first.size()].second, c.first.back().second);
        }
    }
    // Equal scores keep catalogue order.
    const auto keyboardWords = ranked(QStringLiteral("ctrl"), catalogue);
    for (size_t i = 1; i < keyboardWords.size(); ++i) EXPECT_GE(keyboardWords[i - 1].second, keyboardWords[i].second);
}

TEST_F(SettingsCatalogue, WithoutTheEnglishTranslationBothTitlesAreChineseAndChineseQueriesAgree)
{
    const auto chineseOnly = SettingsItem::build([](const QString& key) { return key; });
    for (const SettingsItem& item : chineseOnly) EXPECT_EQ(item.lowerTitles[0], item.lowerTitles[1]);
    for (const char16_t* q : {u"剪贴板", u"键盘", u"显示", u"jianpan", u"权限"})
        EXPECT_EQ(ranked(QString::fromUtf16(q), chineseOnly), ranked(QString::fromUtf16(q), catalogue));
    EXPECT_TRUE(ranked(QStringLiteral("keep dup"), chineseOnly).empty());
}

TEST(SettingsSelectionState, StartsOnTheKeyboardPageVisibleWithNothingChosen)
{
    SimHost::Scope sim;
    const SettingsSelection selection;
    EXPECT_EQ(selection.tab.value(), SettingsTab::keyboard);
    EXPECT_TRUE(selection.windowVisible.value());
    EXPECT_EQ(selection.query.value(), QString());
    EXPECT_EQ(selection.opened.value(), std::nullopt);
    EXPECT_EQ(selection.highlight.value(), std::nullopt);
}

TEST(SettingsSelectionState, RevealHighlightsUntilTheAnchorsOwnClearing)
{
    SimHost::Scope sim;
    auto& clock = sim->clock();
    {
        SettingsSelection s;
        s.reveal(ID::version, SettingsTab::general);
        EXPECT_EQ(s.tab.value(), SettingsTab::general);
        EXPECT_EQ(s.highlight.value(), ID::version);
        clock.advance(1.59);
        EXPECT_EQ(s.highlight.value(), ID::version);
        clock.advance(0.01);
        EXPECT_EQ(s.highlight.value(), std::nullopt);
    }
    {
        // X, then Y a second later: the first task finds Y and leaves it.
        SettingsSelection s;
        s.reveal(ID::maxItems, SettingsTab::clipboard);
        clock.advance(1.0);
        s.reveal(ID::dragToSnap, SettingsTab::window);
        clock.advance(0.6);
        EXPECT_EQ(s.highlight.value(), ID::dragToSnap);
        clock.advance(0.99);
        EXPECT_EQ(s.highlight.value(), ID::dragToSnap);
        clock.advance(0.01);
        EXPECT_EQ(s.highlight.value(), std::nullopt);
    }
    {
        // X twice: the first task clears it, 0.6 s after the second reveal.
        SettingsSelection s;
        s.reveal(ID::maxItems, SettingsTab::clipboard);
        clock.advance(1.0);
        s.reveal(ID::maxItems, SettingsTab::clipboard);
        clock.advance(0.6);
        EXPECT_EQ(s.highlight.value(), std::nullopt);
        clock.advance(1.0);
        EXPECT_EQ(s.highlight.value(), std::nullopt);
    }
    {
        // A released selection's task does nothing.
        auto s = std::make_unique<SettingsSelection>();
        s->reveal(ID::stats, SettingsTab::general);
        s.reset();
        EXPECT_NO_FATAL_FAILURE(clock.advance(2.0));
    }
}
