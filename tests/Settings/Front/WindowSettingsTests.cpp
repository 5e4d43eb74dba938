// The window page and the tiling conflict row in the real settings window: the snapping switch,
// the fixed shortcuts, drag-to-snap and snap assist, the warning about the system's own edge
// tiling with its link, and the row that switches the system's tiling off in its domain.

#include "Base/Json.h"
#include "Base/Log.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimPreferenceDomains.h"
#include "Platform/Sim/SimSystemSettings.h"
#include "Settings/NativeTilingStatus.h"
#include "Settings/WindowSettings.h"
#include "SettingsPageFixture.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/SettingsSelection.h"
#include "Window/NativeTiling.h"
#include "support/LogCapture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {

const QString windowManager = QStringLiteral("com.apple.WindowManager");

}  // namespace

class WindowSettingsTest : public SettingsPageTest {
protected:
    // The system's edge tiling on macOS `major`, on or off.
    void systemTiling(int major, bool on)
    {
        sim->simPermissions().setOperatingSystemVersion({major, 0, 0});
        for (const QString& key : {NativeTiling::edgeDragKey(), NativeTiling::topEdgeDragKey()})
            sim->simPreferences().setStored(windowManager, key, Json(on));
        NativeTilingStatus::shared()->refresh();
        settle();
    }
    WindowSettings* page() { return open<WindowSettings>(SettingsTab::window); }
    TilingConflictRow* conflictRow(std::function<bool()> dragToSnap)
    {
        rows.push_back(std::make_unique<TilingConflictRow>(*NativeTilingStatus::shared(), std::move(dragToSnap)));
        rows.back()->show();
        return rows.back().get();
    }

    std::vector<std::unique_ptr<TilingConflictRow>> rows;
};

TEST_F(WindowSettingsTest, OffLeavesShortcutsAndDraggingInertAndTheHeaderSwitchWorking)
{
    WindowSettings* p = page();
    click(p->enabledSwitch());
    ASSERT_FALSE(stored().window.enabled);
    EXPECT_FALSE(p->shortcutsSection()->isEnabled());
    EXPECT_FALSE(p->dragSection()->isEnabled());
    const AppConfig before = stored();
    click(p->dragToSnapRow()->toggle());
    click(p->snapAssistRow()->toggle());
    EXPECT_EQ(stored(), before);
    click(p->enabledSwitch());
    EXPECT_TRUE(stored().window.enabled);
    EXPECT_TRUE(stored().window.dragToSnap) << "kept while snapping was off";
    EXPECT_TRUE(p->dragSection()->isEnabled());

    // The five shortcut rows, their key texts as they stand.
    QStringList keys;
    for (KeyCapLabel* cap : p->shortcutsSection()->findChildren<KeyCapLabel*>()) keys << cap->text();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("Win + ←  /  →"), QStringLiteral("Win + ↑"), QStringLiteral("Win + ↓"),
                                 QStringLiteral("Win + Shift + ←  /  →"), QStringLiteral("Win + Shift + ↑")}));
    KeyCapLabel* cap = p->shortcutsSection()->findChildren<KeyCapLabel*>().front();
    EXPECT_EQ(cap->width(), cap->fontMetrics().horizontalAdvance(cap->text()) + 17) << "8 points each side";
}

TEST_F(WindowSettingsTest, TheWarningShowsWhileDragToSnapMeetsTheSystemsTilingAndItsLinkGoesToGeneral)
{
    systemTiling(15, true);
    WindowSettings* p = page();
    ASSERT_TRUE(p->warningRow()->isVisible());
    EXPECT_EQ(p->warningLabel()->text(), QStringLiteral("系统自带的拖动分屏也开着"));
    click(p->warningLink());
    EXPECT_EQ(controller->selection().tab.value(), SettingsTab::general);
    EXPECT_EQ(controller->selection().highlight.value(), SettingsItem::ID::tilingConflict);

    controller->selection().tab.set(SettingsTab::window);
    settle();
    p = qobject_cast<WindowSettings*>(controller->window()->view()->page());
    ASSERT_NE(p, nullptr);
    click(p->dragToSnapRow()->toggle());
    EXPECT_FALSE(stored().window.dragToSnap);
    EXPECT_FALSE(p->warningRow()->isVisible());
    // Snap assist is its own switch.
    EXPECT_TRUE(p->snapAssistRow()->toggle()->isEnabled());
    click(p->snapAssistRow()->toggle());
    EXPECT_FALSE(stored().window.snapAssist);

    // Snapping off: still warned (dimmed) while drag-to-snap stays on.
    click(p->dragToSnapRow()->toggle());
    click(p->enabledSwitch());
    EXPECT_TRUE(p->warningRow()->isVisible());
    EXPECT_FALSE(p->warningRow()->isEnabled());
}

TEST_F(WindowSettingsTest, OnVersion14ThereIsNoWarningAndTheRowHasNoConflict)
{
    systemTiling(14, true);
    WindowSettings* p = page();
    EXPECT_FALSE(p->warningRow()->isVisible());
    TilingConflictRow* row = conflictRow([] { return true; });
    EXPECT_FALSE(row->conflict());
    EXPECT_TRUE(row->noConflictLabel()->isVisible());
    EXPECT_EQ(row->detailLabel()->text(), QStringLiteral("系统的已经关掉，拖到屏幕边缘时用 Tovrane 的"));
}

TEST_F(WindowSettingsTest, TheConflictRowInItsThreeStatesAndSwitchingTheSystemsOff)
{
    systemTiling(15, true);
    bool dragToSnap = false;
    TilingConflictRow* row = conflictRow([&] { return dragToSnap; });
    // The system's on, ours off: no conflict, grey icon.
    EXPECT_TRUE(row->noConflictLabel()->isVisible());
    EXPECT_FALSE(row->symbolWarns());
    EXPECT_FALSE(row->disableButton()->isVisible());
    EXPECT_EQ(row->detailLabel()->text(), QStringLiteral("系统的开着，Tovrane 的“拖到屏幕边缘分屏”没开，拖动时用系统的"));

    dragToSnap = true;
    row->refresh();
    EXPECT_TRUE(row->symbolWarns());
    EXPECT_TRUE(row->disableButton()->isVisible());
    EXPECT_TRUE(row->openSettingsButton()->isVisible());
    EXPECT_FALSE(row->noConflictLabel()->isVisible());
    EXPECT_EQ(row->detailLabel()->text(),
              QStringLiteral(
                  "和 Tovrane "
                  "的“拖到屏幕边缘分屏”会打架：现在拖动时用的是系统的，不会弹出贴靠助手。关掉系统的就好，Win+方向键不受影响。"));

    click(row->openSettingsButton());
    ASSERT_TRUE(sim->systemSettings());
    EXPECT_EQ(sim->systemSettings()->panes(), QStringList{QStringLiteral("com.apple.Desktop-Settings.extension")});

    LogCapture log;
    click(row->disableButton());
    for (const QString& key : {NativeTiling::edgeDragKey(), NativeTiling::topEdgeDragKey(), NativeTiling::optionAcceleratorKey()})
        EXPECT_EQ(sim->simPreferences().stored(windowManager, key), std::optional<Json>(Json(false))) << key.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("分屏：关掉了系统自带的拖动分屏")), 1);
    EXPECT_FALSE(NativeTilingStatus::shared()->conflicting.value());
    EXPECT_TRUE(row->noConflictLabel()->isVisible()) << "at once";
    EXPECT_EQ(row->detailLabel()->text(), QStringLiteral("系统的已经关掉，拖到屏幕边缘时用 Tovrane 的"));
}

namespace {

// A desktop whose window manager has an edge action (openbox switching desktops at the edges), as
// the Linux host reports one: on until switched off.
class EdgeActionTiling final : public SystemTiling {
public:
    bool enabled(const QString&) override { return false; }
    void disableDragTiling() override { action.reset(); }
    void openSystemSettings() override { ++opened; }
    std::optional<EdgeAction> edgeAction() override { return action; }

    std::optional<EdgeAction> action = EdgeAction{QStringLiteral("Openbox"),
                                                  QStringLiteral("screenEdgeWarpTime 400 · /etc/xdg/openbox/rc.xml")};
    int opened = 0;
};

}  // namespace

// The window manager's edge action is a conflict of its own: the window page warns, and the row
// says what the window manager does and where it is set, and switches it off.
TEST(WindowSettingsEdgeAction, TheWindowManagersEdgeActionIsAConflictTheRowNamesAndSwitchesOff)
{
    EdgeActionTiling* tiling = nullptr;
    SimHost::Options options;
    options.systemTiling = [&tiling](SimWorld&) {
        auto made = std::make_unique<EdgeActionTiling>();
        tiling = made.get();
        return made;
    };
    SimHost::Scope sim(std::move(options));
    sim->simPermissions().setOperatingSystemVersion({15, 0, 0});
    ASSERT_TRUE(tiling);
    const auto status = NativeTilingStatus::shared();
    status->refresh();
    EXPECT_TRUE(status->conflicting.value());

    bool dragToSnap = true;
    TilingConflictRow row(*status, [&] { return dragToSnap; });
    row.show();
    EXPECT_TRUE(row.symbolWarns());
    EXPECT_TRUE(row.disableButton()->isVisibleTo(&row));
    EXPECT_EQ(
        row.detailLabel()->text(),
        QStringLiteral("Openbox 拖着窗口在屏幕边缘停一会儿就会切换桌面，这一次拖到边缘分屏就落空了（它的设置：screenEdgeWarpTime "
                       "400 · /etc/xdg/openbox/rc.xml）。关掉系统的就好，拖到边缘照样分屏，Win+方向键不受影响。"));
    row.openSettingsButton()->click();
    EXPECT_EQ(tiling->opened, 1);

    row.disableButton()->click();
    EXPECT_FALSE(status->conflicting.value());
    EXPECT_TRUE(row.noConflictLabel()->isVisibleTo(&row));
    EXPECT_EQ(row.detailLabel()->text(), QStringLiteral("系统的已经关掉，拖到屏幕边缘时用 Tovrane 的"));

    // A window manager that pulls dragged windows against the border says so, not a desktop switch.
    tiling->action = SystemTiling::EdgeAction{QStringLiteral("xfwm4"), QStringLiteral("xfconf xfwm4 /general/snap_to_border"),
                                              SystemTiling::EdgeAction::Kind::snapsToBorder};
    status->refresh();
    row.refresh();
    EXPECT_TRUE(row.symbolWarns());
    EXPECT_EQ(row.detailLabel()->text(),
              QStringLiteral("xfwm4 会把拖到屏幕边缘的窗口吸到边上，和拖到边缘分屏抢着摆窗口（它的设置：xfconf xfwm4 "
                             "/general/snap_to_border）。关掉系统的就好，拖到边缘照样分屏，Win+方向键不受影响。"));
}
