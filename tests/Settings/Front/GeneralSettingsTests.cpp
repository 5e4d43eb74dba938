// The general page in the real settings window on the simulated host: the status header and its
// one-click grant, the permission rows, the restart link, the conflict row, the login item, the
// language, the statistics switch, and the update row over a scripted updater on the fake clock.

#include "Base/Json.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/Pointer.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimLoginItem.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimPreferenceDomains.h"
#include "Settings/GeneralSettings.h"
#include "Settings/NativeTilingStatus.h"
#include "Settings/PermissionRow.h"
#include "Settings/UpdateRow.h"
#include "Settings/WindowSettings.h"
#include "SettingsPageFixture.h"
#include "Shared/Localization.h"
#include "Shared/UI/ActivitySpinner.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/SettingsPageHeader.h"
#include "Shared/UpdaterLink.h"
#include "Window/NativeTiling.h"
#include "support/LogCapture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace generalsettingstests {

// An updater whose values the test sets; every change tells the observers, as the real one does.
class ScriptedUpdater final : public UpdaterLink {
public:
    std::optional<UpdateRelease> release;
    Activity current = Activity::none;
    std::optional<QString> failure;
    std::optional<QDateTime> checkedAt;
    std::vector<bool> checks;
    std::vector<std::pair<bool, Point>> windowShows;

    std::optional<UpdateRelease> available() const override { return release; }
    Activity activity() const override { return current; }
    std::optional<QString> problem() const override { return failure; }
    std::optional<QDateTime> lastChecked() const override { return checkedAt; }
    Subscription observeChanges(std::function<void()> observer) override { return m_observers.add(std::move(observer)); }
    bool isSkipped(const UpdateRelease&) const override { return false; }
    void check(bool manual) override { checks.push_back(manual); }
    void showUpdateWindow(bool activate, Point at) override { windowShows.emplace_back(activate, at); }
    bool isUpdateWindowVisible() const override { return false; }

    template <typename F>
    void change(F&& body)
    {
        m_observers.notify();
        body();
    }

private:
    ObserverList<> m_observers;
};

inline QDateTime wallNow()
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(currentScheduler().wallNow().time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::UTC);
}

}  // namespace generalsettingstests

using generalsettingstests::ScriptedUpdater;
using generalsettingstests::wallNow;

class GeneralSettingsTest : public SettingsPageTest {
protected:
    GeneralSettingsTest()
    {
        // Full Disk Access not granted when the state is read at launch.
        sim->simPermissions().setFullDiskAccess(false);
        controller.reset();
        state = std::make_unique<AppState>();
        controller = std::make_unique<SettingsWindowController>(config, *state, nullptr);
        controller->updater = &updater;
        controller->startPermissionGuides = [this](const std::vector<PermissionKind>& kinds) { started.push_back(kinds); };
        controller->relaunch = [this](bool showSettings) { relaunches.push_back(showSettings); };
    }
    // The state of a program with everything it needs: both permissions, the tap, the pasteboard.
    void grantAll()
    {
        state->accessibilityGranted.set(true);
        state->inputMonitoringGranted.set(true);
        state->eventTapRunning.set(true);
        state->pasteboardAccess.set(PasteboardAccess::Status::allowed);
        settle();
    }
    GeneralSettings* page() { return open<GeneralSettings>(SettingsTab::general); }

    ScriptedUpdater updater;
    std::vector<std::vector<PermissionKind>> started;
    std::vector<bool> relaunches;
};

TEST_F(GeneralSettingsTest, TheStatusHeaderFollowsItsTableAndTheOneClickGrantPassesWhatIsMissingThen)
{
    grantAll();
    GeneralSettings* p = page();
    EXPECT_EQ(p->header()->subtitleLabel()->text(), QStringLiteral("已经授权，Tovrane 正在工作"));
    EXPECT_TRUE(p->sealMark()->isVisible());
    EXPECT_FALSE(p->grantAllButton()->isVisible());
    // Full Disk Access is optional: the seal stays, and its row still asks for it.
    EXPECT_FALSE(state->fullDiskAccessGranted);
    EXPECT_TRUE(p->fullDiskAccessRow()->requestButton()->isVisible());
    EXPECT_EQ(p->fullDiskAccessRow()->requestButton()->text(), QStringLiteral("去授权"));
    click(p->fullDiskAccessRow()->requestButton());
    EXPECT_EQ(started, (std::vector<std::vector<PermissionKind>>{{PermissionKind::fullDiskAccess}}));
    started.clear();

    // Only the pasteboard missing: the program works, the button asks for the pasteboard alone.
    state->pasteboardAccess.set(PasteboardAccess::Status::needsSetup);
    settle();
    EXPECT_EQ(p->header()->subtitleLabel()->text(), QStringLiteral("已经授权，Tovrane 正在工作"));
    ASSERT_TRUE(p->grantAllButton()->isVisible());
    EXPECT_FALSE(p->sealMark()->isVisible());
    click(p->grantAllButton());
    EXPECT_EQ(started, (std::vector<std::vector<PermissionKind>>{{PermissionKind::pasteboard}}));

    // The list is read at the click, in its fixed order.
    state->accessibilityGranted.set(false);
    state->inputMonitoringGranted.set(false);
    settle();
    EXPECT_EQ(p->header()->subtitleLabel()->text(), QStringLiteral("还需要授权，Tovrane 才能工作"));
    click(p->grantAllButton());
    EXPECT_EQ(started.back(), (std::vector<PermissionKind>{PermissionKind::accessibility, PermissionKind::inputMonitoring,
                                                           PermissionKind::pasteboard}));
    click(p->inputMonitoringRow()->requestButton());
    EXPECT_EQ(started.back(), std::vector<PermissionKind>{PermissionKind::inputMonitoring});
    click(p->accessibilityRow()->requestButton());
    EXPECT_EQ(started.back(), std::vector<PermissionKind>{PermissionKind::accessibility});
}

TEST_F(GeneralSettingsTest, GrantedButTheTapNotRunningWarnsInOrangeAndTheRestartLinkRelaunchesWithoutSettings)
{
    grantAll();
    state->eventTapRunning.set(false);
    settle();
    GeneralSettings* p = page();
    EXPECT_TRUE(p->notRunningWarning()->isVisible());
    EXPECT_TRUE(p->warningMark()->isVisible()) << "nothing missing, but not all good";
    EXPECT_FALSE(p->sealMark()->isVisible());
    EXPECT_FALSE(p->grantAllButton()->isVisible());
    EXPECT_EQ(p->header()->subtitleLabel()->text(), QStringLiteral("还需要授权，Tovrane 才能工作"));
    state->eventTapRunning.set(true);
    settle();
    EXPECT_FALSE(p->notRunningWarning()->isVisible());
    EXPECT_TRUE(p->sealMark()->isVisible());

    click(p->relaunchLink());
    EXPECT_EQ(relaunches, std::vector<bool>{false});
}

TEST_F(GeneralSettingsTest, FromVersion27AccessibilityCoversInputMonitoring)
{
    struct Case {
        int major;
        const char* accessibilityTitle;
        const char* inputDetail;
        const char* inputAction;  // accessibility granted, input monitoring not
    };
    const Case cases[] = {
        {26, "辅助功能", "识别是哪个鼠标、哪把键盘在输入", "去授权"},
        {27, "设备控制和数据访问", "识别是哪个鼠标、哪把键盘在输入，随“设备控制和数据访问”一起开启", "重启生效"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.major);
        SimHost::Scope host;
        host->simPermissions().setOperatingSystemVersion({c.major, 0, 0});
        ConfigStore store(host->defaults());
        AppState appState;
        appState.accessibilityGranted.set(true);
        appState.inputMonitoringGranted.set(false);
        ScriptedUpdater silent;
        GeneralSettings p(store, appState, silent, *NativeTilingStatus::shared(), [] { return false; }, host->defaults(), {});
        EXPECT_EQ(p.accessibilityRow()->titleLabel()->text(), QString::fromUtf8(c.accessibilityTitle));
        EXPECT_EQ(p.inputMonitoringRow()->detailLabel()->text(), QString::fromUtf8(c.inputDetail));
        EXPECT_EQ(p.inputMonitoringRow()->requestButton()->text(), QString::fromUtf8(c.inputAction));
    }
}

TEST_F(GeneralSettingsTest, TheConflictRowTakesSnappingAndDragToSnapTogether)
{
    sim->simPermissions().setOperatingSystemVersion({15, 0, 0});
    for (const QString& key : {NativeTiling::edgeDragKey(), NativeTiling::topEdgeDragKey()})
        sim->simPreferences().setStored(QStringLiteral("com.apple.WindowManager"), key, Json(true));
    NativeTilingStatus::shared()->refresh();
    GeneralSettings* p = page();
    EXPECT_TRUE(p->conflictRow()->conflict());
    EXPECT_EQ(p->anchoredWidget(SettingsItem::ID::tilingConflict), p->conflictRow());

    config.editConfig([](AppConfig& c) { c.window.enabled = false; });
    settle();
    EXPECT_FALSE(p->conflictRow()->conflict());
    EXPECT_TRUE(p->conflictRow()->noConflictLabel()->isVisible());
    EXPECT_EQ(p->conflictRow()->detailLabel()->text(),
              QStringLiteral("系统的开着，Tovrane 的“拖到屏幕边缘分屏”没开，拖动时用系统的"));
}

TEST_F(GeneralSettingsTest, TheLoginSwitchShowsWhatTheLoginItemReadsBack)
{
    GeneralSettings* p = page();
    QCheckBox* toggle = p->loginRow()->toggle();
    EXPECT_FALSE(toggle->isChecked());
    click(toggle);
    EXPECT_EQ(sim->simLoginItem().state().registerCalls, 1);
    EXPECT_TRUE(state->launchAtLogin.value());
    EXPECT_TRUE(toggle->isChecked());

    click(toggle);
    EXPECT_FALSE(toggle->isChecked());
    sim->simLoginItem().script([](SimLoginItem::State& s) { s.registerFails = LoginItem::Error::writeFailed; });
    LogCapture log;
    click(toggle);
    EXPECT_EQ(sim->simLoginItem().state().registerCalls, 2);
    EXPECT_EQ(log.count(QStringLiteral("设置开机自启失败")), 1);
    EXPECT_FALSE(state->launchAtLogin.value());
    EXPECT_FALSE(toggle->isChecked()) << "back to the state read back";
}

TEST_F(GeneralSettingsTest, ChoosingAnotherLanguageStoresItAndRelaunchesIntoTheSettings)
{
    GeneralSettings* p = page();
    QComboBox* picker = p->languageRow()->picker();
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("跟随系统"));
    EXPECT_EQ(picker->itemText(1), QStringLiteral("简体中文"));
    EXPECT_EQ(picker->itemText(2), QStringLiteral("English"));
    EXPECT_EQ(picker->currentIndex(), 0);

    picker->setCurrentIndex(2);
    settle();
    EXPECT_EQ(sim->defaults().object(QStringLiteral("AppleLanguages")), std::optional<Json>(Json::array({"en"})));
    EXPECT_EQ(relaunches, std::vector<bool>{true});
    picker->setCurrentIndex(0);
    settle();
    EXPECT_FALSE(sim->defaults().object(QStringLiteral("AppleLanguages")).has_value());
    EXPECT_EQ(relaunches, (std::vector<bool>{true, true}));

    // Chosen elsewhere already: choosing it here changes nothing.
    AppLanguage(AppLanguage::english).apply();
    picker->setCurrentIndex(2);
    settle();
    EXPECT_EQ(relaunches.size(), 2u);
    EXPECT_EQ(AppLanguage::current(), AppLanguage(AppLanguage::english));
}

TEST_F(GeneralSettingsTest, StatisticsAreOnUntilSwitchedOffAndAutomaticChecksAreStoredInTheConfiguration)
{
    GeneralSettings* p = page();
    EXPECT_TRUE(p->statsRow()->toggle()->isChecked()) << "nothing stored yet";
    click(p->statsRow()->toggle());
    EXPECT_EQ(sim->defaults().object(GeneralSettings::statsKey), std::optional<Json>(Json(false)));
    EXPECT_FALSE(p->statsRow()->toggle()->isChecked());

    EXPECT_TRUE(p->autoUpdateRow()->toggle()->isChecked());
    click(p->autoUpdateRow()->toggle());
    EXPECT_FALSE(stored().update.automatic);
    EXPECT_EQ(p->anchoredWidget(SettingsItem::ID::autoUpdate), p->autoUpdateRow());
    EXPECT_EQ(p->anchoredWidget(SettingsItem::ID::version), p->updateRow());
}

TEST_F(GeneralSettingsTest, TheUpdateRowByItsTables)
{
    GeneralSettings* p = page();
    UpdateRow* row = p->updateRow();
    const auto shown = [&](QWidget* w) { return w->isVisibleTo(row); };
    // Nothing yet: the version, an enabled "检查更新".
    EXPECT_FALSE(row->status().has_value());
    EXPECT_FALSE(shown(row->statusLabel()));
    EXPECT_TRUE(row->versionLabel()->text().startsWith(QStringLiteral("版本 ")));
    ASSERT_TRUE(shown(row->checkButton()));
    EXPECT_TRUE(row->checkButton()->isEnabled());
    click(row->checkButton());
    EXPECT_EQ(updater.checks, std::vector<bool>{true});

    using Tone = UpdateRow::Tone;
    struct Case {
        const char* name;
        UpdaterLink::Activity activity;
        std::optional<QString> release;
        std::optional<QString> problem;
        std::optional<UpdateRow::Status> status;
        // Which control: 's' spinner, 'u' "更新到", 'c' enabled "检查更新", 'd' disabled "检查更新".
        char control;
    };
    const Case cases[] = {
        {"checking", UpdaterLink::Activity::checking, std::nullopt, std::nullopt,
         UpdateRow::Status{QStringLiteral("正在检查更新…"), Tone::secondary}, 's'},
        {"a release", UpdaterLink::Activity::none, QStringLiteral("3.1"), QStringLiteral("旧的问题"),
         UpdateRow::Status{QStringLiteral("有新版本 3.1"), Tone::accent}, 'u'},
        {"downloading a release", UpdaterLink::Activity::downloading, QStringLiteral("3.1"), std::nullopt,
         UpdateRow::Status{QStringLiteral("正在下载新版本…"), Tone::secondary}, 'u'},
        {"installing without a release", UpdaterLink::Activity::installing, std::nullopt, std::nullopt,
         UpdateRow::Status{QStringLiteral("正在安装新版本…"), Tone::secondary}, 'd'},
        {"a failure", UpdaterLink::Activity::none, std::nullopt, QStringLiteral("无法连接更新服务器"),
         UpdateRow::Status{QStringLiteral("无法连接更新服务器"), Tone::orange}, 'c'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        updater.change([&] {
            updater.current = c.activity;
            updater.release = c.release ? std::optional<UpdateRelease>(UpdateRelease{*c.release}) : std::nullopt;
            updater.failure = c.problem;
        });
        settle();
        EXPECT_EQ(row->status(), c.status);
        EXPECT_EQ(row->statusLabel()->text(), c.status->text);
        EXPECT_EQ(shown(row->spinner()), c.control == 's');
        EXPECT_EQ(shown(row->updateButton()), c.control == 'u');
        EXPECT_EQ(shown(row->checkButton()), c.control == 'c' || c.control == 'd');
        if (c.control == 'u') {
            EXPECT_EQ(row->updateButton()->text(), QStringLiteral("更新到 3.1"));
            EXPECT_TRUE(row->updateButton()->isEnabled());
        }
        if (c.control == 'c' || c.control == 'd') {
            EXPECT_EQ(row->checkButton()->isEnabled(), c.control == 'c');
        }
    }

    // "更新到" opens the update window, activated, where the pointer is.
    updater.change([&] {
        updater.current = UpdaterLink::Activity::none;
        updater.release = UpdateRelease{QStringLiteral("3.1")};
    });
    settle();
    click(row->updateButton());
    ASSERT_EQ(updater.windowShows.size(), 1u);
    EXPECT_TRUE(updater.windowShows[0].first);
    EXPECT_EQ(updater.windowShows[0].second, Pointer::current().location());

    // Up to date, checked a while ago.
    updater.change([&] {
        updater.release.reset();
        updater.failure.reset();
        updater.checkedAt = wallNow().addSecs(-30);
    });
    settle();
    EXPECT_EQ(row->statusLabel()->text(), QStringLiteral("已是最新版本 · 刚刚检查"));
}

TEST(UpdateRowRelative, JustNowUnderAMinuteAndInTheFutureThenTheFormattersWords)
{
    Localization::settle({Localization::developmentLocalization}, QString());  // texts as written, with no host
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    EXPECT_EQ(UpdateRow::relative(now.addSecs(-30), now), QStringLiteral("刚刚"));
    EXPECT_EQ(UpdateRow::relative(now.addMSecs(-59'900), now), QStringLiteral("刚刚"));
    EXPECT_EQ(UpdateRow::relative(now.addSecs(3600), now), QStringLiteral("刚刚"));
    const QString minute = UpdateRow::relative(now.addSecs(-60), now);
    EXPECT_NE(minute, QStringLiteral("刚刚"));
    EXPECT_TRUE(minute.contains(QLatin1Char('1'))) << minute.toStdString();
    // Named where the language has a word.
    EXPECT_EQ(UpdateRow::relative(now.addSecs(-86400 - 60), now), QStringLiteral("昨天"));
}
