// The mouse page and its device editor in the real settings window: the master switch, settings
// per mouse, the cursor size with and without Full Disk Access, the side buttons, and the
// pointer and wheel rows, each changed as a user does and read back from the stored configuration.

#include "Mouse/CursorSizeController.h"
#include "Platform/DesktopActions.h"
#include "Platform/DesktopKeys.h"
#include "Platform/PreferenceDomains.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimPreferenceDomains.h"
#include "Settings/DeviceSettingsEditor.h"
#include "Settings/MouseSettings.h"
#include "SettingsPageFixture.h"
#include "Shared/Config/WinModifiers.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/InfoRow.h"
#include "Shared/UI/SettingsAnchor.h"
#include "Shared/UI/ShortcutRecorderButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>

namespace {

const InputDevice firstMouse{QStringLiteral("1133:49271:MX Master"), QStringLiteral("MX Master"), 1133, 49271};
const InputDevice secondMouse{QStringLiteral("5426:132:DeathAdder"), QStringLiteral("DeathAdder"), 5426, 132};

}  // namespace

class MouseSettingsTest : public SettingsPageTest {
protected:
    MouseSettings* page() { return open<MouseSettings>(SettingsTab::mouse); }
    // Moves a slider by whole steps with the arrow keys, as the keyboard does.
    void step(QSlider* slider, int steps)
    {
        slider->setFocus();
        for (int i = 0; i < std::abs(steps); ++i) QTest::keyClick(slider, steps > 0 ? Qt::Key_Right : Qt::Key_Left);
        settle();
    }
};

TEST_F(MouseSettingsTest, WithTheMasterSwitchOffThreeSectionsAreInertAndTheCursorSectionWorks)
{
    state->mice.set({firstMouse});
    MouseSettings* p = page();
    click(p->enabledSwitch());
    ASSERT_FALSE(stored().mouse.enabled);
    for (SettingsFormSection* section : {p->pointerSection(), p->perMouseSection(), p->buttonsSection()})
        EXPECT_FALSE(section->isEnabled());
    const AppConfig before = stored();
    click(p->defaultsEditor()->toggle(0)->toggle());
    click(p->mouseRows().front()->toggle());
    p->sideButton(false)->picker()->setFocus();
    QTest::keyClick(p->sideButton(false)->picker(), Qt::Key_Down);
    settle();
    EXPECT_EQ(stored(), before);

    EXPECT_TRUE(p->cursorSection()->isEnabled());
    step(p->cursorSlider(), 2);
    EXPECT_EQ(state->systemCursorScale.value(), 1.5);
    click(p->enabledSwitch());
    EXPECT_TRUE(stored().mouse.enabled);
}

TEST_F(MouseSettingsTest, OwnSettingsCopyTheDefaultsOfThatMomentAndGoWithTheirSwitch)
{
    config.editConfig([](AppConfig& c) { c.mouse.devices[QStringLiteral("9:9:Gone")].scrollLines = 7; });
    state->mice.set({firstMouse, secondMouse});
    MouseSettings* p = page();
    EXPECT_FALSE(p->noMouseHint()->isVisible());
    ASSERT_EQ(p->mouseRows().size(), 2u) << "the entry of an unconnected mouse is not shown";
    EXPECT_EQ(p->mouseRows()[0]->nameLabel()->text(), QStringLiteral("MX Master"));
    EXPECT_EQ(p->mouseRows()[0]->stateLabel()->text(), QStringLiteral("跟上面的设置一样"));
    EXPECT_FALSE(p->mouseRows()[0]->editor()->isVisible());

    click(p->mouseRows()[0]->toggle());
    const MouseDeviceSettings defaults = stored().mouse.defaults;
    EXPECT_EQ(stored().mouse.devices.at(firstMouse.key), defaults);
    EXPECT_EQ(p->mouseRows()[0]->stateLabel()->text(), QStringLiteral("单独设置"));
    EXPECT_TRUE(p->mouseRows()[0]->editor()->isVisible());

    click(p->defaultsEditor()->toggle(2)->toggle());  // line scrolling off for the defaults
    ASSERT_FALSE(stored().mouse.defaults.linearScroll);
    EXPECT_TRUE(stored().mouse.devices.at(firstMouse.key).linearScroll) << "later default changes do not reach it";
    click(p->mouseRows()[0]->editor()->toggle(1)->toggle());
    EXPECT_FALSE(stored().mouse.devices.at(firstMouse.key).windowsScrollDirection) << "its own editor writes its entry";
    EXPECT_TRUE(stored().mouse.defaults.windowsScrollDirection);

    click(p->mouseRows()[0]->toggle());
    EXPECT_FALSE(stored().mouse.devices.count(firstMouse.key));
    click(p->mouseRows()[0]->toggle());
    EXPECT_FALSE(stored().mouse.devices.at(firstMouse.key).linearScroll) << "on again copies the defaults anew";
    EXPECT_EQ(stored().mouse.devices.at(QStringLiteral("9:9:Gone")).scrollLines, 7) << "not removed";

    state->mice.set({});
    settle();
    EXPECT_TRUE(p->noMouseHint()->isVisible());
    EXPECT_EQ(p->noMouseHint()->text(), QStringLiteral("没有检测到鼠标（需要“输入监控”权限）"));
    EXPECT_TRUE(p->mouseRows().empty());
}

TEST_F(MouseSettingsTest, TheCursorSliderHasThirteenSizesAndKeepsTheSizeItselfWhileTheSystemRefusesIt)
{
    MouseSettings* p = page();
    QSlider* slider = p->cursorSlider();
    EXPECT_EQ(slider->maximum() - slider->minimum() + 1, 13);
    EXPECT_EQ(p->cursorDetail()->text(), QStringLiteral("1 倍"));
    EXPECT_FALSE(p->permissionRow()->isVisible());

    sim->simPermissions().setFullDiskAccess(false);
    step(slider, 1);
    EXPECT_EQ(stored().mouse.cursorScale, 1.25);
    EXPECT_EQ(p->cursorDetail()->text(), QStringLiteral("1.25 倍"));
    EXPECT_TRUE(p->permissionRow()->isVisible());
    click(p->grantButton());
    EXPECT_EQ(guides, std::vector<SettingsPermission>{SettingsPermission::fullDiskAccess});
    EXPECT_EQ(state->systemCursorScale.value(), 1.0) << "the system's size is left as it was";

    sim->simPermissions().setFullDiskAccess(true);
    step(slider, 3);
    EXPECT_FALSE(stored().mouse.cursorScale.has_value());
    EXPECT_FALSE(p->permissionRow()->isVisible());
    EXPECT_EQ(state->systemCursorScale.value(), 2.0) << "read back from the system's preference";
    EXPECT_EQ(p->cursorDetail()->text(), QStringLiteral("2 倍"));
    step(slider, 20);
    EXPECT_EQ(state->systemCursorScale.value(), 4.0);
}

// A desktop without a lasting pointer size (X11): the size holds while the program runs, which the
// row says instead of asking for a permission that would not help.
TEST_F(MouseSettingsTest, WhereTheDesktopKeepsNoPointerSizeTheRowSaysTheSizeHoldsWhileTheProgramRuns)
{
    sim->simPreferences().setUnstorable(QStringLiteral("com.apple.universalaccess"));
    MouseSettings* p = page();
    step(p->cursorSlider(), 2);
    EXPECT_EQ(stored().mouse.cursorScale, 1.5);
    EXPECT_TRUE(p->permissionRow()->isVisible());
    EXPECT_EQ(p->permissionText()->text(),
              QStringLiteral("光标只在 Tovrane 运行时变大；退出 Tovrane 或改回最小时，恢复桌面原来的光标大小。"));
    EXPECT_FALSE(p->grantButton()->isVisibleTo(p));
    EXPECT_EQ(state->systemCursorScale.value(), 1.0);
}

// A mouse whose speed the system would not change says so in its row, and stops saying so once the
// system takes it.
TEST_F(MouseSettingsTest, AMouseTheSystemRefusesSaysSoInItsRow)
{
    state->mice.set({firstMouse, secondMouse});
    state->fixedSpeedMice.set({secondMouse.key});
    MouseSettings* p = page();
    ASSERT_EQ(p->mouseRows().size(), 2u);
    EXPECT_FALSE(p->mouseRows()[0]->refusedLabel()->isVisibleTo(p->mouseRows()[0]));
    EXPECT_TRUE(p->mouseRows()[1]->refusedLabel()->isVisibleTo(p->mouseRows()[1]));
    EXPECT_EQ(p->mouseRows()[1]->refusedLabel()->text(), QStringLiteral("系统不让改这个鼠标的指针速度，它照旧按自己的设置移动"));
    state->fixedSpeedMice.set({});
    settle();
    EXPECT_FALSE(p->mouseRows()[1]->refusedLabel()->isVisibleTo(p->mouseRows()[1]));
}

TEST_F(MouseSettingsTest, AnotherSideButtonActionKeepsTheRecordedShortcut)
{
    MouseSettings* p = page();
    activate();
    SideButtonRow* row = p->sideButton(false);
    QComboBox* picker = row->picker();
    ASSERT_EQ(picker->count(), 13);  // eleven actions, the separator, leaving the button alone
    EXPECT_EQ(picker->itemText(0), QStringLiteral("后退"));
    EXPECT_EQ(picker->itemText(10), QStringLiteral("自定义快捷键…"));
    EXPECT_EQ(picker->itemText(12), QStringLiteral("不处理（交给系统或其他鼠标软件）"));
    EXPECT_EQ(p->anchoredWidget(SettingsItem::ID::sideButtons), row);
    EXPECT_FALSE(row->shortcutLine()->isVisible());

    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_End);  // the last item: leave the button alone
    settle();
    EXPECT_EQ(stored().mouse.backButton.action, SideButtonAction::none);
    QTest::keyClick(picker, Qt::Key_Up);  // over the separator
    settle();
    ASSERT_EQ(stored().mouse.backButton.action, SideButtonAction::shortcut);
    ASSERT_TRUE(row->shortcutLine()->isVisible());
    EXPECT_EQ(row->recorder()->text(), QStringLiteral("点这里录快捷键"));
    click(row->recorder());
    QTest::keyClick(row->recorder(), Qt::Key_W, Qt::MetaModifier);
    settle();
    const std::optional<WinShortcut> recorded = WinShortcut{13, WinModifiers::ctrl};
    EXPECT_EQ(stored().mouse.backButton.shortcut, recorded);

    QTest::keyClick(picker, Qt::Key_Home);
    settle();
    EXPECT_EQ(stored().mouse.backButton, (SideButtonSetting{SideButtonAction::back, recorded}));
    EXPECT_FALSE(row->shortcutLine()->isVisible());
    picker->setCurrentIndex(row->indexOf(SideButtonAction::shortcut));
    settle();
    EXPECT_EQ(row->recorder()->text(), recorded->title());
}

TEST_F(MouseSettingsTest, TheSpeedSliderFollowsTheSystemUntilMovedAndTheResetLinkReturnsToIt)
{
    state->systemPointerSpeed.set(1.1);
    MouseSettings* p = page();
    DeviceSettingsEditor* editor = p->defaultsEditor();
    EXPECT_EQ(editor->speedSlider()->value(), 6) << "the step nearest 1.1 is 1.0";
    EXPECT_EQ(editor->speedDetailLabel()->text(), QStringLiteral("跟系统的跟踪速度一样（1.1 倍）"));
    EXPECT_FALSE(editor->resetSpeed()->isVisible());

    step(editor->speedSlider(), 1);
    EXPECT_EQ(stored().mouse.defaults.pointerSpeed, 1.25);
    EXPECT_EQ(editor->speedDetailLabel()->text(), QStringLiteral("1.25 倍"));
    EXPECT_TRUE(editor->resetSpeed()->isVisible());
    click(editor->resetSpeed());
    EXPECT_FALSE(stored().mouse.defaults.pointerSpeed.has_value());
    EXPECT_EQ(editor->speedSlider()->value(), 6);

    config.editConfig([](AppConfig& c) { c.mouse.defaults.pointerSpeed = 1.1; });
    settle();
    EXPECT_EQ(editor->speedDetailLabel()->text(), QStringLiteral("1.1 倍"));
    EXPECT_EQ(editor->speedSlider()->value(), 6);
    EXPECT_EQ(stored().mouse.defaults.pointerSpeed, 1.1) << "unchanged until the slider moves";

    // Positions outside the slider's range are clamped.
    for (const auto& [position, speed] : {std::pair{25.0, 8.0}, std::pair{-3.0, 0.25}, std::pair{16.5, 8.0}}) {
        editor->speedStep().set(position);
        EXPECT_EQ(stored().mouse.defaults.pointerSpeed, speed) << position;
    }
}

TEST_F(MouseSettingsTest, RowsFollowTheirTogglesAndOnlyTheDefaultsCarryAnchors)
{
    state->mice.set({firstMouse, secondMouse});
    config.editConfig([](AppConfig& c) {
        c.mouse.devices[firstMouse.key] = c.mouse.defaults;
        c.mouse.devices[secondMouse.key] = c.mouse.defaults;
    });
    MouseSettings* p = page();
    DeviceSettingsEditor* editor = p->defaultsEditor();
    EXPECT_EQ(editor->linesText()->text(), QStringLiteral("3 行"));
    editor->linesStepper()->setFocus();
    QTest::keyClick(editor->linesStepper(), Qt::Key_Up);
    settle();
    EXPECT_EQ(stored().mouse.defaults.scrollLines, 4);
    EXPECT_EQ(editor->linesText()->text(), QStringLiteral("4 行"));
    EXPECT_EQ(editor->linesStepper()->minimum(), 1);
    EXPECT_EQ(editor->linesStepper()->maximum(), 10);

    click(editor->toggle(0)->toggle());
    click(editor->toggle(2)->toggle());
    EXPECT_FALSE(editor->speedRow()->isEnabled());
    EXPECT_FALSE(editor->linesRow()->isEnabled());
    const AppConfig before = stored();
    step(editor->speedSlider(), 2);
    QTest::keyClick(editor->linesStepper(), Qt::Key_Up);
    settle();
    EXPECT_EQ(stored(), before);
    for (int row = 0; row < 3; ++row) EXPECT_TRUE(editor->toggle(row)->isEnabled());

    using ID = SettingsItem::ID;
    for (const ID id : {ID::linearPointer, ID::pointerSpeed, ID::scrollDirection, ID::linearScroll, ID::scrollLines}) {
        int anchored = 0;
        for (QWidget* w : p->content()->findChildren<QWidget*>())
            if (settingsAnchorOf(w) == id) {
                ++anchored;
                EXPECT_TRUE(editor->isAncestorOf(w));
            }
        EXPECT_EQ(anchored, 1) << SettingsItem::rawValue(id).toStdString();
    }
}

namespace {

// A desktop with show desktop and without an overview of windows.
class DesktopWithoutOverview final : public DesktopActions {
public:
    QString unavailableReason(Action action) const override
    {
        return action == Action::taskView ? QStringLiteral("Openbox 没有任务视图") : QString();
    }
    void perform(Action) override { }
};

}  // namespace

// On a PC desktop the program turns no wheel event round and its applications zoom by themselves:
// the rows that would do nothing say what is true instead, the direction is the mouse's own
// setting, and a side-button choice that the desktop has no counterpart for says why and cannot be
// picked (while a button already set to it keeps showing it).
TEST_F(MouseSettingsTest, OnAPcDesktopTheWheelRowsSayWhatIsTrueAndChoicesTheDesktopLacksAreNotOffered)
{
    registerDesktopKeys(sim->services(), DesktopKeys::Style::pc);
    registerDesktopActions(sim->services(), std::make_shared<DesktopWithoutOverview>());
    config.editConfig([](AppConfig& c) { c.mouse.forwardButton.action = SideButtonAction::taskView; });
    MouseSettings* p = page();
    DeviceSettingsEditor* editor = p->defaultsEditor();

    EXPECT_TRUE(editor->toggle(1)->isVisible()) << "the direction is set on each mouse";
    bool saysWhere = false;
    for (QLabel* label : editor->toggle(1)->findChildren<QLabel*>())
        saysWhere |= label->text().contains(QStringLiteral("鼠标自己的设置"));
    EXPECT_TRUE(saysWhere);
    EXPECT_FALSE(editor->toggle(2)->isVisible());
    EXPECT_FALSE(editor->linesRow()->isVisible());
    ASSERT_NE(editor->lineScrolling(), nullptr);
    EXPECT_TRUE(editor->lineScrolling()->isVisible());
    EXPECT_EQ(p->anchoredWidget(SettingsItem::ID::linearScroll), editor->lineScrolling());
    QWidget* zoom = p->anchoredWidget(SettingsItem::ID::ctrlWheelZoom);
    ASSERT_NE(qobject_cast<InfoRow*>(zoom), nullptr);
    EXPECT_TRUE(p->buttonsSection()->findChildren<SettingsSwitchRow*>().isEmpty()) << "no switch that does nothing";

    for (const bool forward : {false, true}) {
        QComboBox* picker = p->sideButton(forward)->picker();
        const auto* model = qobject_cast<QStandardItemModel*>(picker->model());
        ASSERT_NE(model, nullptr);
        const int taskView = picker->findData(int(SideButtonAction::taskView));
        const int showDesktop = picker->findData(int(SideButtonAction::showDesktop));
        EXPECT_FALSE(model->item(taskView)->isEnabled());
        EXPECT_TRUE(picker->itemText(taskView).endsWith(QStringLiteral("：Openbox 没有任务视图")))
            << picker->itemText(taskView).toStdString();
        EXPECT_TRUE(model->item(showDesktop)->isEnabled());
        EXPECT_EQ(picker->itemText(showDesktop), QStringLiteral("显示桌面（Super+D）"));
        EXPECT_EQ(picker->currentIndex() == taskView, forward);
    }

    // A mouse's own settings hide the same rows and say it once, above.
    state->mice.set({firstMouse, secondMouse});
    state->fixedDirectionMice.set({secondMouse.key});
    settle();
    ASSERT_EQ(p->mouseRows().size(), 2u);
    // A mouse whose driver keeps no direction says so in its row.
    EXPECT_FALSE(p->mouseRows()[0]->directionFixedLabel()->isVisible());
    EXPECT_TRUE(p->mouseRows()[1]->directionFixedLabel()->isVisible());
    click(p->mouseRows()[0]->toggle());
    DeviceSettingsEditor* own = p->mouseRows()[0]->editor();
    EXPECT_FALSE(own->toggle(2)->isVisible());
    EXPECT_FALSE(own->linesRow()->isVisible());
    EXPECT_EQ(own->lineScrolling(), nullptr);
}
