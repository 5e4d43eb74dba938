// The sidebar, the search results and the jump to an anchored row, on the simulated host.

#include "Platform/Sim/SimPermissions.h"
#include "Settings/SettingsSearchField.h"
#include "Settings/SettingsSearchResults.h"
#include "SettingsFixture.h"
#include "Shared/AppVersion.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using ID = SettingsItem::ID;

TEST(SettingsShell, TheQueryChoosesBetweenPagesAndAtMostTwelveResults)
{
    SettingsViewFixture f;
    EXPECT_TRUE(f.view->pageList()->isVisible());
    EXPECT_FALSE(f.view->results()->isVisible());

    f.selection->query.set(QStringLiteral("   "));
    f.settle();
    EXPECT_TRUE(f.view->pageList()->isVisible()) << "a query of spaces shows the pages";

    ASSERT_GE(SettingsItem::search(QStringLiteral("s")).size(), 13u);
    f.selection->query.set(QStringLiteral("s"));
    f.settle();
    EXPECT_FALSE(f.view->pageList()->isVisible());
    EXPECT_TRUE(f.view->results()->isVisible());
    EXPECT_EQ(f.view->results()->rows().size(), 12u);
    EXPECT_FALSE(f.view->results()->emptyLabel()->isVisible());

    f.selection->query.set(QStringLiteral("qqxxzz"));
    f.settle();
    EXPECT_TRUE(f.view->results()->rows().empty());
    EXPECT_TRUE(f.view->results()->emptyLabel()->isVisible());
    EXPECT_EQ(f.view->results()->emptyLabel()->text(), QStringLiteral("没有找到相关设置"));
}

TEST(SettingsShell, ReturnOpensTheFirstResultAndWithNoMatchChangesNothing)
{
    SettingsViewFixture f;
    f.selection->query.set(QStringLiteral("qqxxzz"));
    f.settle();
    f.view->openFirstResult();
    EXPECT_EQ(f.selection->tab.value(), SettingsTab::keyboard);
    EXPECT_EQ(f.selection->opened.value(), std::nullopt);
    EXPECT_EQ(f.selection->highlight.value(), std::nullopt);

    f.selection->query.set(QStringLiteral("检查"));
    f.settle();
    QTest::keyClick(f.view->searchField(), Qt::Key_Return);
    f.settle();
    EXPECT_EQ(f.selection->opened.value(), ID::version);
    EXPECT_EQ(f.selection->tab.value(), SettingsTab::general);
    EXPECT_EQ(f.selection->highlight.value(), ID::version);
    // The chosen row is drawn selected while the results stay.
    ASSERT_FALSE(f.view->results()->rows().empty());
    EXPECT_TRUE(f.view->results()->rows().front()->selected());
}

TEST(SettingsShell, APageRowChangesOnlyThePage)
{
    SettingsViewFixture f;
    f.selection->opened.set(ID::stats);
    f.selection->reveal(ID::stats, SettingsTab::general);
    f.selection->query.set(QStringLiteral(" "));
    f.settle();
    QTest::mouseClick(f.view->sidebarButton(SettingsTab::mouse), Qt::LeftButton);
    f.settle();
    EXPECT_EQ(f.selection->tab.value(), SettingsTab::mouse);
    EXPECT_EQ(f.selection->query.value(), QStringLiteral(" "));
    EXPECT_EQ(f.selection->opened.value(), ID::stats);
    EXPECT_EQ(f.selection->highlight.value(), ID::stats);
    EXPECT_EQ(f.view->page()->objectName(), QStringLiteral("SettingsPlaceholderPage"));
    EXPECT_TRUE(f.view->sidebarButton(SettingsTab::mouse)->selected());
    EXPECT_FALSE(f.view->sidebarButton(SettingsTab::general)->selected());
}

TEST(SettingsShell, AttentionMarksFollowPermissionsHistoryAndTheTilingConflict)
{
    SettingsViewFixture f;
    f.sim->simPermissions().setOperatingSystemVersion({15, 0, 0});
    auto mark = [&](SettingsTab tab) {
        f.settle();
        const SidebarRow* row = f.view->sidebarButton(tab)->row();
        EXPECT_EQ(row->attentionDot()->isVisible(), row->attention().has_value());
        if (row->attention()) {
            EXPECT_EQ(row->attentionDot()->toolTip(), *row->attention());
        }
        return row->attention();
    };
    auto setGrants = [&](bool granted) {
        f.state->accessibilityGranted.set(granted);
        f.state->inputMonitoringGranted.set(granted);
        f.state->eventTapRunning.set(granted);
    };
    const auto needs = std::optional<QString>(QStringLiteral("需要授权"));
    const auto conflict = std::optional<QString>(QStringLiteral("和系统设置冲突"));

    f.config.editConfig([](AppConfig& c) { c.clipboard.enabled = false; });
    f.state->pasteboardAccess.set(PasteboardAccess::Status::denied);
    EXPECT_EQ(mark(SettingsTab::clipboard), std::nullopt) << "history off";
    f.config.editConfig([](AppConfig& c) { c.clipboard.enabled = true; });
    EXPECT_EQ(mark(SettingsTab::clipboard), needs);
    f.state->pasteboardAccess.set(PasteboardAccess::Status::allowed);
    EXPECT_EQ(mark(SettingsTab::clipboard), std::nullopt);

    f.config.editConfig([](AppConfig& c) { c.window.enabled = c.window.dragToSnap = true; });
    NativeTilingStatus::shared()->refresh();
    ASSERT_TRUE(NativeTilingStatus::shared()->conflicting.value());
    setGrants(false);
    EXPECT_EQ(mark(SettingsTab::general), needs);
    setGrants(true);
    EXPECT_EQ(mark(SettingsTab::general), conflict);
    f.config.editConfig([](AppConfig& c) { c.window.dragToSnap = false; });
    EXPECT_EQ(mark(SettingsTab::general), std::nullopt);
    f.config.editConfig([](AppConfig& c) { c.window.dragToSnap = true, c.window.enabled = false; });
    EXPECT_EQ(mark(SettingsTab::general), std::nullopt);
    for (SettingsTab::Case tab : {SettingsTab::keyboard, SettingsTab::mouse, SettingsTab::corvel})
        EXPECT_EQ(mark(tab), std::nullopt);
}

TEST(SettingsShell, TheFooterShowsTheVersionAndOpensTheVersionRow)
{
    SettingsViewFixture f;
    EXPECT_EQ(f.view->footer()->versionLabel()->text(), QStringLiteral("Tovrane 1.4"));
    EXPECT_FALSE(f.view->footer()->updateLabel()->isVisible());
    EXPECT_EQ(f.view->footer()->toolTip(), QStringLiteral("检查更新"));

    f.available = QStringLiteral("1.5");
    f.version = AppVersion::display();
    f.view->render();
    EXPECT_EQ(f.view->footer()->versionLabel()->text(), QStringLiteral("Tovrane 开发版"));
    EXPECT_TRUE(f.view->footer()->updateLabel()->isVisible());
    EXPECT_EQ(f.view->footer()->updateLabel()->text(), QStringLiteral("· 有新版本 1.5"));

    QTest::mouseClick(f.view->footer(), Qt::LeftButton);
    EXPECT_EQ(f.selection->tab.value(), SettingsTab::general);
    EXPECT_EQ(f.selection->highlight.value(), ID::version);
    f.sim->clock().advance(SettingsSelection::highlightSeconds);
    EXPECT_EQ(f.selection->highlight.value(), std::nullopt);
}

TEST(SettingsShell, AResultOnAnotherPageIsScrolledToTheMiddleAndHighlightedOnce)
{
    SettingsViewFixture f;
    auto& clock = f.sim->clock();
    f.selection->query.set(QStringLiteral("匿名统计"));
    f.settle();
    ASSERT_FALSE(f.view->results()->rows().empty());
    QTest::mouseClick(f.view->results()->rows().front(), Qt::LeftButton);
    f.settle();
    auto* form = qobject_cast<SearchableForm*>(f.view->page());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->objectName(), QStringLiteral("TestPage"));
    QWidget* row = form->anchoredWidget(ID::stats);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(form->verticalScrollBar()->value(), 0);

    clock.advance(SearchableForm::revealDelaySeconds);
    EXPECT_EQ(form->revealScrolls(), 1);
    form->finishScrollAnimation();
    const int centre = row->mapTo(form->viewport(), QPoint(0, row->height() / 2)).y();
    EXPECT_NEAR(centre, form->viewport()->height() / 2, 2)
        << form->verticalScrollBar()->value() << " of " << form->verticalScrollBar()->maximum();

    SettingsAnchorHighlight* highlight = nullptr;
    for (auto* h : row->parentWidget()->findChildren<SettingsAnchorHighlight*>())
        if (h->anchor() == ID::stats) highlight = h;
    ASSERT_NE(highlight, nullptr);
    EXPECT_TRUE(highlight->highlighted());
    EXPECT_EQ(highlight->geometry(), row->geometry().adjusted(-6, -6, 6, 6));

    // Chosen again while highlighted: no new scroll.
    clock.advance(0.5);
    QTest::mouseClick(f.view->results()->rows().front(), Qt::LeftButton);
    f.settle();
    clock.advance(0.2);
    EXPECT_EQ(form->revealScrolls(), 1);
    EXPECT_TRUE(highlight->highlighted());
    // The first reveal's task finds the same anchor at 1.6 s and clears it.
    clock.advance(0.85);
    EXPECT_EQ(f.selection->highlight.value(), std::nullopt);
    EXPECT_FALSE(highlight->highlighted());
}
