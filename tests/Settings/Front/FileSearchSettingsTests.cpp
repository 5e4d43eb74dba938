// The file search page in the real settings window over fakes of the two indexes: the master
// switch, the index and content summaries with their spinners, the denied folders, the rebuild,
// content search, the search scope with its locations, adding and removing them, and "现在试试";
// and once over the real name index, which takes up a folder added on the page.

#include "Base/SerialQueue.h"
#include "FileSearch/Index/FileIndex.h"
#include "FileSearch/Panel/FileSearchController.h"
#include "Platform/Alerts.h"
#include "Platform/FolderChooser.h"
#include "Platform/HostServices.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Sim/SimFileManager.h"
#include "Platform/Sim/SimSystemSettings.h"
#include "Settings/FileSearchSettings.h"
#include "SettingsPageFixture.h"
#include "Shared/ByteCountFormat.h"
#include "Shared/UI/ActivitySpinner.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/InfoRow.h"
#include "support/FakeContentIndex.h"
#include "support/FakeFileIndex.h"
#include "support/TempFolder.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>

namespace {

FileSearchLocation local(const QString& path) { return {QUuid::createUuid(), path, std::nullopt}; }

}  // namespace

class FileSearchSettingsTest : public SettingsPageTest {
protected:
    FileSearchSettingsTest()
    {
        controller->fileIndex = index;
        controller->contentIndex = content;
        sim->simFileManager().setHomeDirectory(QDir::homePath());
        // No test reaches the desktop's own dialogs.
        folders();
        alerts();
    }
    FileSearchSettings* page() { return open<FileSearchSettings>(SettingsTab::fileSearch); }
    void activated(bool on = true)
    {
        config.editConfig([&](AppConfig& a) { a.fileSearch.activated = on; });
        settle();
    }
    // Publishes a finished build of `count` entries.
    void built(qint64 count)
    {
        index->fileCount().set(count);
        index->lastIndexed().set(QDateTime::currentDateTimeUtc());
        settle();
    }
    template <typename T, typename Base>
    T& scripted()
    {
        return static_cast<T&>(*sim->services().service<Base>([] { return std::make_shared<T>(); }));
    }
    ScriptedFolderChooser& folders() { return scripted<ScriptedFolderChooser, FolderChooser>(); }
    ScriptedAlerts& alerts() { return scripted<ScriptedAlerts, Alerts>(); }
    std::vector<QString> storedPaths()
    {
        std::vector<QString> paths;
        for (const FileSearchLocation& l : stored().fileSearch.indexedLocations) paths.push_back(l.path);
        return paths;
    }

    std::shared_ptr<FakeFileIndex> index = std::make_shared<FakeFileIndex>();
    std::shared_ptr<FakeContentIndex> content = std::make_shared<FakeContentIndex>();
};

TEST_F(FileSearchSettingsTest, OffLeavesOnlyTheHeaderSwitchWorking)
{
    activated();
    FileSearchSettings* p = page();
    int posted = 0;
    const Subscription observer = sim->services().service<NotificationCenter>()->addObserver(NotificationCenter::openFileSearch,
                                                                                             [&] { ++posted; });
    click(p->enabledSwitch());
    ASSERT_FALSE(stored().fileSearch.enabled);
    for (SettingsFormSection* section : p->dependentSections()) EXPECT_FALSE(section->isEnabled());
    const AppConfig before = stored();
    click(p->tryNowButton());
    click(p->rebuildButton());
    click(p->contentsRow()->toggle());
    click(p->externalDrivesRow()->toggle());
    click(p->addLocationButton());
    EXPECT_EQ(posted, 0);
    EXPECT_TRUE(index->rebuilds.empty());
    EXPECT_TRUE(folders().requests().empty());
    EXPECT_EQ(stored(), before);
    click(p->enabledSwitch());
    EXPECT_TRUE(stored().fileSearch.enabled);
    for (SettingsFormSection* section : p->dependentSections()) EXPECT_TRUE(section->isEnabled());
}

TEST_F(FileSearchSettingsTest, TheIndexSummaryAndItsSpinnerByTheFirstRuleThatApplies)
{
    FileSearchSettings* p = page();
    // Before the first summon.
    EXPECT_EQ(p->indexSummaryLabel()->text(), QStringLiteral("第一次呼出时开始建立"));
    EXPECT_EQ(p->contentSummaryLabel()->text(), QStringLiteral("第一次呼出时开始读取"));
    EXPECT_FALSE(p->indexSpinner()->isVisible());
    EXPECT_FALSE(p->contentSpinner()->isVisible());
    EXPECT_FALSE(p->rebuildButton()->isEnabled());
    // A build that runs anyway is reported.
    index->isIndexing().set(true);
    settle();
    EXPECT_EQ(p->indexSummaryLabel()->text(), QStringLiteral("正在建立索引…"));
    EXPECT_TRUE(p->indexSpinner()->isVisible());

    activated();
    EXPECT_FALSE(p->rebuildButton()->isEnabled()) << "disabled while building";
    index->isIndexing().set(false);
    settle();
    EXPECT_EQ(p->indexSummaryLabel()->text(), QStringLiteral("第一次呼出时开始建立")) << "no build has finished yet";
    built(12345);
    EXPECT_EQ(p->indexSummaryLabel()->text(), QStringLiteral("12345 个文件和文件夹"));
    EXPECT_FALSE(p->indexSpinner()->isVisible());
    index->isScanningDrives().set(true);
    settle();
    EXPECT_EQ(p->indexSummaryLabel()->text(), QStringLiteral("12345 个文件和文件夹，正在扫描外接硬盘…"));
    EXPECT_TRUE(p->indexSpinner()->isVisible());

    ASSERT_TRUE(p->rebuildButton()->isEnabled());
    click(p->rebuildButton());
    EXPECT_EQ(index->rebuilds, std::vector<bool>{true});
    EXPECT_EQ(index->networkPolls, std::vector<bool>{true});
}

TEST_F(FileSearchSettingsTest, ContentRowsGoWithContentSearchAndItsSummaryFollowsTheQueue)
{
    activated();
    FileSearchSettings* p = page();
    content->documentCount().set(42);
    content->pendingCount().set(7);
    settle();
    EXPECT_EQ(p->contentSummaryLabel()->text(), QStringLiteral("42 个文件，还有 7 个在读…"));
    EXPECT_TRUE(p->contentSpinner()->isVisible());
    content->pendingCount().set(0);
    content->diskSize().set(3'500'000);
    settle();
    EXPECT_EQ(p->contentSummaryLabel()->text(), QStringLiteral("42 个文件，占用 %1").arg(ByteCountFormat::file(3'500'000)));
    EXPECT_FALSE(p->contentSpinner()->isVisible());

    click(p->imageTextRow()->toggle());
    ASSERT_FALSE(stored().fileSearch.searchImageText);
    click(p->contentsRow()->toggle());
    EXPECT_FALSE(stored().fileSearch.searchContents);
    EXPECT_FALSE(p->imageTextRow()->isVisible());
    EXPECT_FALSE(p->contentStatusRow()->isVisible());
    EXPECT_FALSE(p->lockRow()->isVisible());
    click(p->contentsRow()->toggle());
    EXPECT_TRUE(p->imageTextRow()->isVisible());
    EXPECT_FALSE(p->imageTextRow()->toggle()->isChecked()) << "the picture switch kept its value";
    EXPECT_FALSE(stored().fileSearch.searchImageText);
}

TEST_F(FileSearchSettingsTest, DeniedFoldersShareOnePairOfQuotesAndTheButtonOpensTheFilesAndFoldersPane)
{
    FileSearchSettings* p = page();
    EXPECT_FALSE(p->deniedRow()->isVisible());
    index->deniedFolders().set({QStringLiteral("Desktop"), QStringLiteral("<b>文稿</b>")});
    settle();
    ASSERT_TRUE(p->deniedRow()->isVisible());
    EXPECT_EQ(p->deniedInfo()->titleLabel()->text(), QStringLiteral("搜不到“Desktop、<b>文稿</b>”里的文件"));
    EXPECT_EQ(p->deniedInfo()->titleLabel()->textFormat(), Qt::PlainText);
    click(p->openSystemSettingsButton());
    ASSERT_TRUE(sim->systemSettings());
    EXPECT_EQ(sim->systemSettings()->panes(),
              QStringList{QStringLiteral("com.apple.preference.security?Privacy_FilesAndFolders")});
    index->deniedFolders().set({});
    settle();
    EXPECT_FALSE(p->deniedRow()->isVisible());
}

TEST_F(FileSearchSettingsTest, AddingAsksForAFolderRefusesRootAndVolumesAndKeepsOneEntryPerPlace)
{
    TempFolder temp;
    const QString folder = temp.file(QStringLiteral("项目"));
    QDir().mkpath(folder);
    sim->simFileManager().setVolumeFolders({QStringLiteral("/Volumes")});
    ScriptedAlerts& answers = alerts();
    FileSearchSettings* p = page();
    for (const QString& refused : {QStringLiteral("/"), QStringLiteral("/Volumes")}) {
        SCOPED_TRACE(refused.toStdString());
        folders().answer(refused);
        click(p->addLocationButton());
        ASSERT_FALSE(answers.requests().empty());
        EXPECT_EQ(answers.requests().back().message, QStringLiteral("请选择本机文件夹或已挂载的 SMB 共享"));
        EXPECT_EQ(answers.requests().back().buttons, QStringList{QStringLiteral("好")});
        EXPECT_TRUE(stored().fileSearch.indexedLocations.empty());
    }
    // Cancelled: nothing.
    click(p->addLocationButton());
    EXPECT_EQ(answers.requests().size(), 2u);
    ASSERT_EQ(folders().requests().size(), 3u);
    EXPECT_EQ(folders().requests().back().prompt, QStringLiteral("选择文件夹"));
    EXPECT_FALSE(folders().requests().back().canCreateFolders);

    for (int i = 0; i < 2; ++i) {
        folders().answer(folder);
        click(p->addLocationButton());
    }
    EXPECT_EQ(storedPaths(), std::vector<QString>{folder});
    ASSERT_EQ(p->locationRows().size(), 1u);
    EXPECT_EQ(p->locationRows()[0]->nameLabel()->text(), QStringLiteral("项目"));
    EXPECT_EQ(p->locationRows()[0]->statusLabel()->text(), QStringLiteral("等待收录"));
    EXPECT_EQ(answers.requests().size(), 2u);
}

TEST_F(FileSearchSettingsTest, AFolderOnAnSMBShareIsANetworkLocationShownWhereTheShareIsReachedNow)
{
    const QString mount = QStringLiteral("/run/user/1000/gvfs/smb-share:server=nas,share=team");
    index->volumes = {SearchVolume(QStringLiteral("/"), true, std::nullopt),
                      SearchVolume(mount, false, QStringLiteral("//nas/team"))};
    FileSearchSettings* p = page();
    folders().answer(mount + QStringLiteral("/报价/2026"));
    click(p->addLocationButton());
    const auto locations = stored().fileSearch.indexedLocations;
    ASSERT_EQ(locations.size(), 1u);
    ASSERT_TRUE(locations[0].share);
    EXPECT_EQ(locations[0].share->server, QStringLiteral("nas"));
    EXPECT_EQ(locations[0].share->subpath, QStringLiteral("/报价/2026"));
    ASSERT_EQ(p->locationRows().size(), 1u);
    FileSearchLocationRow* row = p->locationRows()[0];
    EXPECT_EQ(row->symbolLabel()->accessibleName(), QStringLiteral("network"));
    EXPECT_EQ(row->nameLabel()->text(), QStringLiteral("2026"));
    EXPECT_EQ(row->pathLabel()->text(), mount + QStringLiteral("/报价/2026"));

    const QString reached = QStringLiteral("/mnt/team/报价/2026");
    index->reachedShares[locations[0].id] = reached;
    index->locationStatuses().set({{locations[0].id, FileSearchLocationStatus::offline}});
    settle();
    EXPECT_EQ(row->pathLabel()->text(), reached);
    EXPECT_EQ(row->textColumn()->toolTip(), reached);
    EXPECT_EQ(row->statusLabel()->text(), QStringLiteral("共享已离线"));
}

TEST_F(FileSearchSettingsTest, RowsShowTheHomeAsTildeAndRemovingOneKeepsTheOthersInOrder)
{
    const QString home = QDir::homePath();
    const FileSearchLocation a = local(home + QStringLiteral("/Projects")), b = local(QStringLiteral("/srv/data")),
                             c = local(home + QStringLiteral("/音乐"));
    config.editConfig([&](AppConfig& x) { x.fileSearch.indexedLocations = {a, b, c}; });
    index->locationStatuses().set({{b.id, FileSearchLocationStatus::ready}});
    FileSearchSettings* p = page();
    ASSERT_EQ(p->locationRows().size(), 3u);
    EXPECT_EQ(p->locationRows()[0]->pathLabel()->text(), QStringLiteral("~/Projects"));
    EXPECT_EQ(p->locationRows()[0]->textColumn()->toolTip(), home + QStringLiteral("/Projects"));
    EXPECT_EQ(p->locationRows()[0]->symbolLabel()->accessibleName(), QStringLiteral("folder"));
    EXPECT_EQ(p->locationRows()[1]->statusLabel()->text(), QStringLiteral("已收录"));
    EXPECT_EQ(p->locationRows()[0]->statusLabel()->text(), QStringLiteral("等待收录"));
    StyledButton* remove = p->locationRows()[1]->removeButton();
    EXPECT_EQ(remove->toolTip(), QStringLiteral("从搜索范围移除“data”"));
    EXPECT_EQ(remove->accessibleName(), remove->toolTip());
    EXPECT_EQ(remove->size(), QSize(24, 22));
    click(remove);
    settle();
    EXPECT_EQ(stored().fileSearch.indexedLocations, (std::vector<FileSearchLocation>{a, c}));
    ASSERT_EQ(p->locationRows().size(), 2u);
    EXPECT_EQ(p->locationRows()[1]->nameLabel()->text(), QStringLiteral("音乐"));
}

TEST_F(FileSearchSettingsTest, TryNowPostsTheOpenFileSearchNotificationOnce)
{
    FileSearchSettings* p = page();
    int posted = 0;
    const Subscription observer = sim->services().service<NotificationCenter>()->addObserver(NotificationCenter::openFileSearch,
                                                                                             [&] { ++posted; });
    click(p->tryNowButton());
    EXPECT_EQ(posted, 1);
}

namespace {

// Lets every queue of the index and the main thread run what they hold.
void settleIndex(FileIndex& index)
{
    for (int i = 0; i < 6; ++i) {
        index.scanQueue().sync([] {});
        index.watchQueue().sync([] {});
        index.queue().sync([] {});
        index.driveQueue().sync([] {});
        index.queue().sync([] {});
        for (int j = 0; j < 3; ++j) QCoreApplication::processEvents();
    }
}

}  // namespace

TEST_F(FileSearchSettingsTest, AFolderAddedOnThePageIsTakenUpByTheRealIndex)
{
    TempFolder temp;
    const QString home = temp.file(QStringLiteral("home")), added = temp.file(QStringLiteral("外部/资料"));
    QDir().mkpath(home);
    QDir().mkpath(added);
    sim->simFileManager().setHomeDirectory(home);
    sim->simFileManager().setVolumeFolders({temp.file(QStringLiteral("media"))});
    FileIndex::Options options;
    options.mainRoots = {home};
    options.mountedVolumes = [] { return std::vector<SearchVolume>{SearchVolume(QStringLiteral("/"), true, std::nullopt)}; };
    auto real = FileIndex::create(std::move(options));
    controller->fileIndex = real;
    FileSearchController::Environment environment;
    environment.index = real;
    environment.contentIndex = content;
    FileSearchController search(config, std::move(environment));
    // What the shell does after every configuration change.
    const auto applying = config.subscribe(
        [&search](const AppConfig&) { MainQueue::async([&search] { search.applyConfig(); }); });
    config.editConfig([](AppConfig& a) {
        a.fileSearch.activated = true;
        a.fileSearch.searchContents = false;
    });
    settle();
    settleIndex(*real);

    FileSearchSettings* p = page();
    folders().answer(added);
    click(p->addLocationButton());
    settleIndex(*real);
    ASSERT_EQ(p->locationRows().size(), 1u);
    EXPECT_EQ(p->locationRows()[0]->statusLabel()->text(), QStringLiteral("已收录"));
    EXPECT_NE(p->indexSummaryLabel()->text(), QStringLiteral("第一次呼出时开始建立"));
    controller.reset();
    real->stop(false);
    settleIndex(*real);
}
