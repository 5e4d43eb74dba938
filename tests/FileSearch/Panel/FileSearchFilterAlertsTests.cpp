#include "FileSearchControllerFixture.h"

#include "FileSearch/Panel/SystemFeature.h"
#include "Platform/Alerts.h"
#include "Platform/FolderChooser.h"
#include "Platform/Host.h"
#include "Platform/HostServices.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/SystemSound.h"
#include "Platform/WindowLevel.h"

// The alerts for naming a filter set, for custom bounds and for a system feature that does not
// open, answered by the scripted alert service.
class FileSearchFilterAlertsTest : public FileSearchControllerTest {
protected:
    FileSearchFilterAlertsTest()
    {
        Host::current().services().service<Alerts>([this] { return alerts; });
        make();
        showOnLeft();
    }
    std::shared_ptr<ScriptedAlerts> alerts = std::make_shared<ScriptedAlerts>();
};

TEST_F(FileSearchFilterAlertsTest, ANameInUseInAnotherCaseIsRefused)
{
    FileSearchOptions options = model().panelOptions();
    options.kinds = {FileSearchKind::documents};
    model().setPanelOptions(options);
    const int token = model().focusToken.value();
    alerts->answer(0, {QStringLiteral("Reports")});
    controller->saveFilters();
    ASSERT_EQ(alerts->requests().size(), 1u);
    const Alerts::Alert& naming = alerts->requests()[0];
    EXPECT_EQ(naming.message, QStringLiteral("保存当前筛选"));
    EXPECT_EQ(naming.buttons, (QStringList{QStringLiteral("保存"), QStringLiteral("取消")}));
    ASSERT_EQ(naming.fields.size(), 1u);
    EXPECT_EQ(naming.fields[0], (Alerts::Field{QStringLiteral("筛选名称"), QString(), 240}));
    EXPECT_EQ(naming.level, WindowLevel::popUpMenu + 1);
    EXPECT_EQ(alerts->parents()[0], &panel());
    EXPECT_EQ(model().savedSearches.value().items().size(), 1u);
    EXPECT_GT(model().focusToken.value(), token);

    alerts->answer(0, {QStringLiteral("reports")});
    controller->saveFilters();
    ASSERT_EQ(alerts->requests().size(), 3u);
    EXPECT_EQ(alerts->requests()[2].message, QStringLiteral("请输入未使用的筛选名称"));
    EXPECT_EQ(alerts->requests()[2].buttons, QStringList{QStringLiteral("好")});
    EXPECT_EQ(model().savedSearches.value().items().size(), 1u);
    EXPECT_FALSE(controller->showingModal());
    EXPECT_TRUE(panel().isVisible());

    // Cancelled: nothing saved, no second alert.
    controller->saveFilters();
    EXPECT_EQ(alerts->requests().size(), 4u);
    EXPECT_EQ(model().savedSearches.value().items().size(), 1u);
}

TEST_F(FileSearchFilterAlertsTest, OnlyTheUpperSizeSetsACustomSizeBound)
{
    alerts->answer(0, {QString(), QStringLiteral("5")});
    controller->editBounds(FileSearchRangeKind::size);
    ASSERT_EQ(alerts->requests().size(), 1u);
    const Alerts::Alert& bounds = alerts->requests()[0];
    EXPECT_EQ(bounds.message, FileSearchRangeKind(FileSearchRangeKind::size).title());
    EXPECT_EQ(bounds.informativeText, QStringLiteral("可以只填写其中一项。"));
    EXPECT_EQ(bounds.buttons, (QStringList{QStringLiteral("应用筛选"), QStringLiteral("取消")}));
    ASSERT_EQ(bounds.fields.size(), 2u);
    EXPECT_EQ(bounds.fields[0].placeholder, QStringLiteral("最小大小（MB）"));
    EXPECT_EQ(bounds.fields[1].placeholder, QStringLiteral("最大大小（MB）"));
    EXPECT_EQ(model().panelOptions().size, FileSearchSize::custom);
    ASSERT_TRUE(model().panelOptions().sizeBounds);
    EXPECT_EQ(model().panelOptions().sizeBounds->lower, std::nullopt);
    EXPECT_EQ(model().panelOptions().sizeBounds->upper, 5.0 * 1048576);

    // Opened again, the fields show the bounds set.
    controller->editBounds(FileSearchRangeKind::size);
    EXPECT_EQ(alerts->requests()[1].fields[0].text, QString());
    EXPECT_EQ(alerts->requests()[1].fields[1].text, FileSearchRangeKind(FileSearchRangeKind::size).label(5.0 * 1048576));
}

TEST_F(FileSearchFilterAlertsTest, AnInvertedDateRangeKeepsTheAlertOpenWithTheTypedTexts)
{
    const FileSearchOptions before = model().panelOptions();
    alerts->answer(0, {QStringLiteral("2024-05-02"), QStringLiteral("2024-05-01")});
    alerts->answer(1);
    controller->editBounds(FileSearchRangeKind::date);
    ASSERT_EQ(alerts->requests().size(), 2u);
    const Alerts::Alert& again = alerts->requests()[1];
    EXPECT_EQ(again.informativeText, QStringLiteral("请填写有效范围，起始值不能大于结束值。"));
    EXPECT_EQ(again.fields[0].text, QStringLiteral("2024-05-02"));
    EXPECT_EQ(again.fields[1].text, QStringLiteral("2024-05-01"));
    EXPECT_EQ(model().panelOptions(), before);
    EXPECT_FALSE(controller->showingModal());
}

// MARK: The folder chooser of the filter controls

TEST_F(FileSearchFilterAlertsTest, TheChosenFolderBecomesTheFilterFolderAndCancellingOnlyRefocuses)
{
    auto chooser = std::make_shared<ScriptedFolderChooser>();
    Host::current().services().service<FolderChooser>([&] { return chooser; });
    index->resolvedPaths.insert(QStringLiteral("/Volumes/share/docs"), QStringLiteral("/mnt/share/docs"));
    model().finderFolder = FinderSearchFolder{QStringLiteral("/Volumes/share/docs"), QStringLiteral("docs"), std::nullopt};

    chooser->answer(QStringLiteral("/tmp/reports/./2024/"));
    controller->chooseFolder();
    ASSERT_EQ(chooser->requests().size(), 1u);
    EXPECT_EQ(chooser->requests()[0].prompt, QStringLiteral("选择文件夹"));
    EXPECT_FALSE(chooser->requests()[0].canCreateFolders);
    EXPECT_EQ(chooser->requests()[0].startingFolder, QStringLiteral("/mnt/share/docs"));
    ASSERT_TRUE(model().filterFolder.value());
    EXPECT_EQ(model().filterFolder.value()->path(), QStringLiteral("/tmp/reports/2024"));
    EXPECT_FALSE(controller->showingModal());

    // Next time it starts in the search folder; cancelled, the filter stays and the field has the keyboard.
    const int token = model().focusToken.value();
    controller->chooseFolder();
    EXPECT_EQ(chooser->requests()[1].startingFolder, QStringLiteral("/tmp/reports/2024"));
    EXPECT_EQ(model().filterFolder.value()->path(), QStringLiteral("/tmp/reports/2024"));
    EXPECT_GT(model().focusToken.value(), token);
}

TEST_F(FileSearchFilterAlertsTest, AFeatureThatDoesNotOpenSaysSoWithOneAlertSound)
{
    sim->simWorkspace().setOpenSucceeds(false);
    alerts->answer(0);
    model().onFeature(SystemFeature::catalog().at(1));
    ASSERT_EQ(alerts->requests().size(), 1u);
    EXPECT_EQ(alerts->requests()[0].message, QStringLiteral("无法打开“蓝牙”"));
    EXPECT_EQ(alerts->requests()[0].buttons, QStringList{QStringLiteral("好")});
    EXPECT_EQ(sim->services().service<SystemSound>()->beepCount(), 1);
    EXPECT_TRUE(panel().isVisible());

    // Opened, the panel goes away and nothing is said.
    sim->simWorkspace().setOpenSucceeds(true);
    model().onFeature(SystemFeature::catalog().at(1));
    EXPECT_EQ(alerts->requests().size(), 1u);
    EXPECT_FALSE(panel().isVisible());
}
