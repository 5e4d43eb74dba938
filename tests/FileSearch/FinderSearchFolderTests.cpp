// The folder of a file manager window, read through accessibility from the simulated file manager,
// and asked of it by Apple Event under the automation permission.

#include "FileSearch/Places/FinderSearchFolder.h"
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimFinder.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class FinderSearchFolderTest : public ::testing::Test {
protected:
    FinderSearchFolderTest()
    {
        QDir(folder.path()).mkpath(QStringLiteral("Projects/Alpha"));
        QFile file(folder.file(QStringLiteral("Projects/notes.txt")));
        file.open(QIODevice::WriteOnly);
        finder = sim->launch<SimFinder>();
        finder->show(projects());
        sim->desktop().activate(finder->pid());
        editor = sim->launch<SimTextEditor>();
    }
    QString projects() const { return folder.file(QStringLiteral("Projects")); }
    Duration now() { return sim->clock().uptime(); }

    TempFolder folder;
    SimHost::Scope sim;
    std::shared_ptr<SimFinder> finder;
    std::shared_ptr<SimTextEditor> editor;
};

TEST_F(FinderSearchFolderTest, TheFrontWindowsDocumentGivesThePath)
{
    EXPECT_EQ(FinderSearchFolder::current(), (FinderSearchFolder{projects(), QStringLiteral("Projects"), std::nullopt}));
    // Another application in front: no current folder, but the dialog case reads the main window.
    sim->desktop().activate(editor->pid());
    EXPECT_EQ(FinderSearchFolder::current(), std::nullopt);
    EXPECT_EQ(FinderSearchFolder::forFileDialog(), (FinderSearchFolder{projects(), QStringLiteral("Projects"), std::nullopt}));
    // Without Accessibility nothing is read.
    sim->simPermissions().setAccessibility(false);
    EXPECT_EQ(FinderSearchFolder::forFileDialog(), std::nullopt);
    sim->simPermissions().setAccessibility(true);
    // No file manager running.
    sim->desktop().terminate(finder->pid());
    EXPECT_EQ(FinderSearchFolder::forFileDialog(), std::nullopt);
}

TEST_F(FinderSearchFolderTest, WithoutADocumentTheFileViewsItemsGiveTheFolder)
{
    finder->setDocumentShown(false);
    using Style = SimFinder::ViewStyle;
    for (Style style : {Style::icon, Style::list, Style::gallery, Style::bare}) {
        finder->setViewStyle(style);
        EXPECT_EQ(FinderSearchFolder::current(), (FinderSearchFolder{projects(), QStringLiteral("Projects"), std::nullopt}))
            << int(style);
    }

    // A bare list also takes the shown folder when it is one of its items, as a folder URL.
    const QUrl shownItself = QUrl::fromLocalFile(projects() + QStringLiteral("/"));
    const QUrl elsewhere = QUrl::fromLocalFile(folder.file(QStringLiteral("Projects/Alpha/x.txt")));
    finder->setListedItems(QList<QUrl>{shownItself});
    EXPECT_EQ(FinderSearchFolder::current()->path, projects());
    finder->setViewStyle(Style::icon);
    EXPECT_EQ(FinderSearchFolder::current()->path, std::nullopt);
    // An item elsewhere gives nothing; an empty view neither.
    finder->setViewStyle(Style::bare);
    finder->setListedItems(QList<QUrl>{elsewhere});
    EXPECT_EQ(FinderSearchFolder::current(), (FinderSearchFolder{std::nullopt, QStringLiteral("Projects"), std::nullopt}));
    finder->setListedItems(QList<QUrl>{});
    EXPECT_EQ(FinderSearchFolder::current()->path, std::nullopt);
}

TEST_F(FinderSearchFolderTest, TheItemSearchStopsAtItsBudgetAndReadsThreeChildrenAFolder)
{
    finder->setDocumentShown(false);
    // Each request answers after 5 ms: the 40 ms budget runs out before the items at depth 2.
    finder->setViewStyle(SimFinder::ViewStyle::list);
    sim->simAccessibility().setResponseDelay(finder->pid(), std::chrono::milliseconds(5));
    EXPECT_EQ(FinderSearchFolder::current()->path, projects());
    sim->simAccessibility().setResponseDelay(finder->pid(), std::chrono::milliseconds(12));
    const Duration before = now();
    EXPECT_EQ(FinderSearchFolder::current()->path, std::nullopt);
    EXPECT_LT(now() - before, std::chrono::milliseconds(200));
    sim->simAccessibility().setResponseDelay(finder->pid(), Duration::zero());

    // Only the first three items are looked at.
    QList<QUrl> items;
    for (int i = 0; i < 3; ++i) items.append(QUrl::fromLocalFile(folder.file(QStringLiteral("Other/%1").arg(i))));
    items.append(QUrl::fromLocalFile(projects() + QStringLiteral("/notes.txt")));
    finder->setViewStyle(SimFinder::ViewStyle::icon);
    finder->setListedItems(items);
    EXPECT_EQ(FinderSearchFolder::current()->path, std::nullopt);
    items.move(3, 2);
    finder->setListedItems(items);
    EXPECT_EQ(FinderSearchFolder::current()->path, projects());
}

TEST_F(FinderSearchFolderTest, InTheBackgroundTheWindowNumberComesWithoutAPath)
{
    finder->setDocumentShown(false);
    sim->desktop().activate(editor->pid());
    const FinderSearchFolder withItems{projects(), QStringLiteral("Projects"), finder->windowNumber()};
    EXPECT_EQ(FinderSearchFolder::forFileDialog(), withItems);

    // The focus in the info window: the main window still gives its number, no path; in front, the
    // focused info window gives nothing at all.
    finder->showInfoWindow();
    EXPECT_EQ(FinderSearchFolder::forFileDialog(),
              (FinderSearchFolder{std::nullopt, QStringLiteral("Projects"), finder->windowNumber()}));
    sim->desktop().activate(finder->pid());
    EXPECT_EQ(FinderSearchFolder::current(), std::nullopt);
    finder->closeInfoWindow();

    // A window without a title gives nothing.
    sim->simAccessibility().setAttribute(finder->window(), QStringLiteral("AXTitle"), QString());
    EXPECT_EQ(FinderSearchFolder::current(), std::nullopt);
}

TEST_F(FinderSearchFolderTest, TheWindowURLIsAskedUnderTheAutomationPermission)
{
    SimPermissions& permissions = sim->simPermissions();
    SimAppleEvents& events = sim->simAppleEvents();
    const std::uint32_t window = finder->windowNumber();
    using Automation = SimPermissions::Automation;

    // Not asked yet and asking not allowed: consent needed, nothing sent.
    auto answer = FinderSearchFolder::windowURL(window, false);
    EXPECT_EQ(answer.error, FinderSearchFolder::OSStatusError{-1744});
    EXPECT_TRUE(events.received(finder->pid()).empty());
    EXPECT_TRUE(permissions.state().automationPrompts.empty());

    // Refused: nothing sent either, asked or not.
    permissions.setAutomation(FinderSearchFolder::finderBundleID, Automation::refused);
    for (bool ask : {false, true}) {
        answer = FinderSearchFolder::windowURL(window, ask);
        EXPECT_EQ(answer.error, FinderSearchFolder::OSStatusError{-1743});
        EXPECT_EQ(answer.url, std::nullopt);
    }
    EXPECT_TRUE(events.received(finder->pid()).empty());

    // Asked, the user allows: the folder's URL.
    permissions.setAutomation(FinderSearchFolder::finderBundleID, Automation::undetermined);
    permissions.setAutomationAnswer(Automation::allowed);
    answer = FinderSearchFolder::windowURL(window, true);
    EXPECT_EQ(answer.error, std::nullopt);
    EXPECT_EQ(answer.url, QUrl::fromLocalFile(projects() + QStringLiteral("/")));
    EXPECT_EQ(permissions.state().automationPrompts.at(FinderSearchFolder::finderBundleID), 1);
    ASSERT_EQ(events.received(finder->pid()).size(), 1u);
    EXPECT_EQ(events.received(finder->pid()).front().eventClass, fourCharCode("core"));

    // An unknown window, a reply that is not a file URL, no reply at all.
    EXPECT_EQ(FinderSearchFolder::windowURL(window + 1000, false).error, FinderSearchFolder::OSStatusError{-1728});
    for (const char* reply : {"https://example.com/", "not a url at all", ""}) {
        finder->setAppleEventReply(QString::fromLatin1(reply));
        answer = FinderSearchFolder::windowURL(window, false);
        EXPECT_EQ(answer.url, std::nullopt) << reply;
        EXPECT_EQ(answer.error, std::nullopt) << reply;
    }
    finder->setAppleEventReply(std::nullopt);
    finder->setAnswersAppleEvents(false);
    const Duration before = now();
    EXPECT_EQ(FinderSearchFolder::windowURL(window, false).error, FinderSearchFolder::OSStatusError{-1712});
    EXPECT_EQ(now() - before, FinderSearchFolder::appleEventTimeout);
}

}  // namespace
