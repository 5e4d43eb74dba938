// The keyboard page in the real settings window: keyboards and their layouts, the master switch,
// the capture shortcuts with their check, the save folder and the excluded applications, each
// changed as a user does and read back from the stored configuration.

#include "Platform/ApplicationChooser.h"
#include "Platform/DesktopKeys.h"
#include "Platform/FolderChooser.h"
#include "Platform/HostServices.h"
#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/WindowLevel.h"
#include "Settings/ExcludedAppsEditor.h"
#include "Settings/KeyboardSettings.h"
#include "Settings/SettingsPageKit.h"
#include "SettingsPageFixture.h"
#include "Shared/Config/WinModifiers.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/InfoRow.h"
#include "Shared/UI/SettingsPageHeader.h"
#include "Shared/UI/Theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {

const InputDevice appleKeyboard{QStringLiteral("1452:591:Apple Keyboard"), QStringLiteral("Apple Keyboard"), 1452, 591};
const InputDevice otherKeyboard{QStringLiteral("1133:49948:K120"), QStringLiteral("<b>K120</b>"), 1133, 49948};

QColor textColor(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

}  // namespace

class KeyboardSettingsTest : public SettingsPageTest {
protected:
    KeyboardSettings* page() { return open<KeyboardSettings>(SettingsTab::keyboard); }

    // The texts of the message boxes shown on the window since the last call, closed.
    QStringList takeMessages()
    {
        settle();
        QStringList texts;
        for (QMessageBox* box : controller->window()->findChildren<QMessageBox*>()) {
            texts << box->text();
            box->done(0);
            delete box;
        }
        return texts;
    }

    ScriptedFolderChooser& folders()
    {
        return static_cast<ScriptedFolderChooser&>(
            *sim->services().service<FolderChooser>([] { return std::make_shared<ScriptedFolderChooser>(); }));
    }
    ScriptedApplicationChooser& applications()
    {
        return static_cast<ScriptedApplicationChooser&>(
            *sim->services().service<ApplicationChooser>([] { return std::make_shared<ScriptedApplicationChooser>(); }));
    }
};

TEST_F(KeyboardSettingsTest, WithoutKeyboardsTheHintStandsInTheirPlaceAndTheFooterStays)
{
    KeyboardSettings* p = page();
    EXPECT_TRUE(p->noKeyboardHint()->isVisible());
    EXPECT_EQ(p->noKeyboardHint()->text(), QStringLiteral("打几个字，用过的键盘就会出现在这里"));
    EXPECT_TRUE(p->keyboardRows().empty());
    EXPECT_TRUE(p->modeSection()->footerLabel()->isVisible());
    EXPECT_EQ(p->header()->subtitleLabel()->text(), QStringLiteral("Ctrl+C 复制，Ctrl+V 粘贴，保留 Windows 操作习惯"));
    EXPECT_EQ(p->anchoredWidget(SettingsItem::ID::keyboardMode), p->modeSection()->headerLabel());

    state->keyboards.set({appleKeyboard});
    settle();
    EXPECT_FALSE(p->noKeyboardHint()->isVisible());
    ASSERT_EQ(p->keyboardRows().size(), 1u);
}

TEST_F(KeyboardSettingsTest, AnAppleKeyboardShowsMacUntilAChoiceStoresOneEntryForIt)
{
    for (const int vendor : {1452, 76}) {
        SCOPED_TRACE(vendor);
        config.setConfig(AppConfig());
        InputDevice apple = appleKeyboard;
        apple.vendorID = vendor;
        apple.key = QStringLiteral("%1:591:Apple Keyboard").arg(vendor);
        state->keyboards.set({apple, otherKeyboard});
        KeyboardSettings* p = page();
        ASSERT_EQ(p->keyboardRows().size(), 2u);
        KeyboardLayoutRow* appleRow = p->keyboardRows()[0];
        KeyboardLayoutRow* otherRow = p->keyboardRows()[1];
        EXPECT_EQ(appleRow->nameLabel()->text(), QStringLiteral("Apple Keyboard"));
        EXPECT_EQ(otherRow->nameLabel()->text(), QStringLiteral("<b>K120</b>")) << "names are shown as plain text";
        EXPECT_TRUE(appleRow->segment(KeyboardLayoutKind::mac)->isChecked());
        EXPECT_TRUE(otherRow->segment(KeyboardLayoutKind::windows)->isChecked());

        click(appleRow->segment(KeyboardLayoutKind::windows));
        const KeyboardConfig keyboard = stored().keyboard;
        EXPECT_EQ(keyboard.layouts, (std::map<QString, KeyboardLayoutKind>{{apple.key, KeyboardLayoutKind::windows}}));
        EXPECT_EQ(keyboard.layout, KeyboardLayoutKind::windows);
        EXPECT_TRUE(keyboard.autoDetectLayout);
        EXPECT_TRUE(p->keyboardRows()[0]->segment(KeyboardLayoutKind::windows)->isChecked()) << "the entry wins from now on";
    }
}

TEST_F(KeyboardSettingsTest, WithTheMasterSwitchOffThreeSectionsAreInertAndTheCaptureSectionWorks)
{
    config.editConfig([](AppConfig& c) { c.keyboard.excludedApps = {QStringLiteral("com.example.notes")}; });
    state->keyboards.set({otherKeyboard});
    KeyboardSettings* p = page();
    click(p->enabledSwitch());
    ASSERT_FALSE(stored().keyboard.enabled);
    for (SettingsFormSection* section : {p->modeSection(), p->rulesSection(), p->exceptionsSection()})
        EXPECT_FALSE(section->isEnabled());
    EXPECT_TRUE(p->captureSection()->isEnabled());

    const AppConfig before = stored();
    click(p->keyboardRows()[0]->segment(KeyboardLayoutKind::mac));
    click(p->rulesSection()->findChildren<SettingsSwitchRow*>().front()->toggle());
    click(p->excludedApps()->addButton());
    click(p->excludedApps()->appRows().front().remove);
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(applications().requests().empty());

    folders().answer(QStringLiteral("/home/user/Shots"));
    click(p->saveDirectoryField()->choose());
    EXPECT_EQ(stored().capture.saveDirectory, QStringLiteral("/home/user/Shots"));
    click(p->enabledSwitch());
    EXPECT_TRUE(stored().keyboard.enabled);
    EXPECT_TRUE(p->rulesSection()->isEnabled());
}

// On a PC desktop the engines never remap other applications' keys: the page offers no switch for
// a remapping and says what happens instead; the Mac's rows stay on the simulated desktop.
TEST_F(KeyboardSettingsTest, OnAPcDesktopThePageOffersNoRemappingOfOtherApplicationsKeys)
{
    registerDesktopKeys(sim->services(), DesktopKeys::Style::pc);
    KeyboardSettings* p = page();
    EXPECT_TRUE(p->rulesSection()->findChildren<SettingsSwitchRow*>().isEmpty());
    const QList<InfoRow*> rows = p->rulesSection()->findChildren<InfoRow*>();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->titleLabel()->text(), QStringLiteral("其他应用的按键"));
    EXPECT_EQ(rows[0]->detailLabel()->text(),
              QStringLiteral("这台电脑的应用本来就用 Ctrl 组合键，Tovrane 不改写它们的按键，只响应自己的快捷键"));
    // The settings' search for the Ctrl combinations lands on it.
    EXPECT_EQ(p->anchoredWidget(SettingsItem::ID::ctrlAsCommand), rows[0]);
    for (QLabel* label : p->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains(QStringLiteral("⌘"))) << label->text().toStdString();
        EXPECT_FALSE(label->text().contains(QStringLiteral("Win+E"))) << label->text().toStdString();
    }
    // The rest of the page is there as on a Mac.
    EXPECT_TRUE(p->exceptionsSection()->isEnabled());
    EXPECT_NE(p->anchoredWidget(SettingsItem::ID::terminal), nullptr);
}

TEST_F(KeyboardSettingsTest, RecordedCaptureShortcutsAreCheckedOnTheLayoutOfTheKeyboardInUse)
{
    const auto windows = KeyboardLayoutKind::windows, mac = KeyboardLayoutKind::mac;
    const QString different = QStringLiteral("两种截图操作需要不同的快捷键。");
    const QString unsuitable = QStringLiteral("请使用带修饰键的组合或功能键，并避开系统和聊天截图快捷键。");
    // Qt's Control is the Mac's Command, Qt's Meta its Control, Qt's Alt its Option.
    const Qt::KeyboardModifiers command = Qt::ControlModifier, control = Qt::MetaModifier, option = Qt::AltModifier,
                                shift = Qt::ShiftModifier;
    struct Case {
        const char* name;
        KeyboardLayoutKind layout;
        std::optional<WinShortcut> other;  // the text capture's shortcut
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<WinShortcut> accepted;  // none: refused with `message`
        QString message;
    };
    const Case cases[] = {
        {"a plain letter", windows, {}, Qt::Key_A, {}, {}, unsuitable},
        {"Shift+letter", windows, {}, Qt::Key_A, shift, {}, unsuitable},
        {"F5", windows, {}, Qt::Key_F5, {}, WinShortcut{96, 0}, {}},
        {"Shift+F5", windows, {}, Qt::Key_F5, shift, WinShortcut{96, WinModifiers::shift}, {}},
        {"F13", windows, {}, Qt::Key_F13, {}, {}, unsuitable},
        {"Shift+Command+4", windows, {}, Qt::Key_4, shift | command, {}, unsuitable},
        {"Control+Shift+Command+4", windows, {}, Qt::Key_4, control | shift | command, {}, unsuitable},
        {"Option+Shift+Command+4",
         windows,
         {},
         Qt::Key_4,
         option | shift | command,
         WinShortcut{21, WinModifiers::alt | WinModifiers::shift | WinModifiers::win},
         {}},
        {"Option+A", windows, {}, Qt::Key_A, option, {}, unsuitable},
        {"Control+Option+A", windows, {}, Qt::Key_A, control | option, {}, unsuitable},
        {"Control+Command+A", windows, {}, Qt::Key_A, control | command, {}, unsuitable},
        {"Command+A", windows, {}, Qt::Key_A, command, WinShortcut{0, WinModifiers::win}, {}},
        {"Alt+A on a Windows keyboard gives Option+A", windows, {}, Qt::Key_A, option, {}, unsuitable},
        {"Alt+A on a Mac keyboard gives Command+A", mac, {}, Qt::Key_A, command, WinShortcut{0, WinModifiers::alt}, {}},
        {"the other action's shortcut", windows, WinShortcut{96, 0}, Qt::Key_F5, {}, {}, different},
        {"another than the other action's", windows, WinShortcut{97, 0}, Qt::Key_F5, {}, WinShortcut{96, 0}, {}},
    };
    KeyboardSettings* p = page();
    activate();
    ShortcutField* field = p->captureField(CaptureMode::image);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrontAppTracker::shared().keyboardLayout.write(c.layout);
        config.editConfig([&](AppConfig& a) {
            a.keyboard.captureShortcut.reset();
            a.keyboard.captureTextShortcut = c.other;
        });
        settle();
        click(field->recorder());
        ASSERT_TRUE(field->recorder()->isRecording());
        QTest::keyClick(field->recorder(), c.key, c.modifiers);
        const QStringList messages = takeMessages();
        EXPECT_EQ(stored().keyboard.captureShortcut, c.accepted);
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(field->clear()->isVisible(), c.accepted.has_value()) << "the clear button only while set";
    }
    FrontAppTracker::shared().keyboardLayout.write(windows);
}

TEST_F(KeyboardSettingsTest, TheClearButtonUnsetsTheShortcutAtOnce)
{
    config.editConfig([](AppConfig& c) { c.keyboard.captureTextShortcut = WinShortcut{0, WinModifiers::win}; });
    KeyboardSettings* p = page();
    ShortcutField* field = p->captureField(CaptureMode::text);
    EXPECT_FALSE(p->captureField(CaptureMode::image)->clear()->isVisible());
    ASSERT_TRUE(field->clear()->isVisible());
    EXPECT_EQ(field->clear()->toolTip(), QStringLiteral("清除快捷键"));
    EXPECT_EQ(field->clear()->accessibleName(), QStringLiteral("清除快捷键"));
    EXPECT_EQ(field->clear()->size(), QSize(24, 24));
    click(field->clear());
    EXPECT_FALSE(stored().keyboard.captureTextShortcut.has_value());
    EXPECT_FALSE(field->clear()->isVisible());
    EXPECT_EQ(field->recorder()->text(), QStringLiteral("点这里录快捷键"));
}

TEST_F(KeyboardSettingsTest, TheSaveFolderRowShowsTheFolderNameAndAsksForNothingWhileBlank)
{
    KeyboardSettings* p = page();
    CaptureSaveDirectoryField* row = p->saveDirectoryField();
    EXPECT_EQ(row->text()->text(), QStringLiteral("每次询问"));
    EXPECT_EQ(row->text()->toolTip(), QStringLiteral("未设置默认目录，按 ⌘S 时弹出保存对话框"));
    EXPECT_FALSE(row->reset()->isVisible());

    folders().answer(QStringLiteral("/home/user/截图 & <more>"));
    click(row->choose());
    EXPECT_EQ(stored().capture.saveDirectory, QStringLiteral("/home/user/截图 & <more>"));
    EXPECT_EQ(row->text()->text(), QStringLiteral("截图 & <more>"));
    EXPECT_EQ(row->text()->toolTip(), QStringLiteral("/home/user/截图 &amp; &lt;more&gt;")) << "escaped for the tool tip";
    EXPECT_TRUE(row->reset()->isVisible());
    EXPECT_EQ(row->reset()->toolTip(), QStringLiteral("恢复每次询问"));

    folders().answer(std::nullopt);
    click(row->choose());
    EXPECT_EQ(stored().capture.saveDirectory, QStringLiteral("/home/user/截图 & <more>")) << "a cancel changes nothing";
    ASSERT_EQ(folders().requests().size(), 2u);
    EXPECT_EQ(folders().requests()[1].startingFolder, QStringLiteral("/home/user/截图 & <more>"));
    EXPECT_TRUE(folders().requests()[1].canCreateFolders);

    click(row->reset());
    EXPECT_EQ(stored().capture.saveDirectory, QString());

    config.editConfig([](AppConfig& c) { c.capture.saveDirectory = QStringLiteral("  \n "); });
    settle();
    EXPECT_EQ(row->text()->text(), QStringLiteral("每次询问"));
    EXPECT_FALSE(row->reset()->isVisible());
    folders().answer(std::nullopt);
    click(row->choose());
    EXPECT_FALSE(folders().requests().back().startingFolder.has_value());
}

TEST_F(KeyboardSettingsTest, TheExcludedApplicationsEditorAddsEachPickedIdentifierOnceAndRemovesEveryCopy)
{
    SimWorkspace& workspace = sim->simWorkspace();
    workspace.installApplication(QStringLiteral("com.example.notes"),
                                 {QStringLiteral("/Applications/Notes.app"), QStringLiteral("Notes"), {}});
    workspace.installApplication(QStringLiteral("com.example.mail"),
                                 {QStringLiteral("/Applications/Mail.app"), QStringLiteral("Mail"), {}});
    workspace.installApplication(QStringLiteral("com.example.maps"),
                                 {QStringLiteral("/Applications/Maps.app"), QStringLiteral("Maps"), {}});
    KeyboardSettings* p = page();
    ExcludedAppsEditor* editor = p->excludedApps();
    EXPECT_TRUE(editor->appRows().empty());
    EXPECT_EQ(editor->titleLabel()->text(), QStringLiteral("另外不改写按键的应用"));
    EXPECT_EQ(textColor(editor->titleLabel()), Theme::secondaryLabel(editor->palette())) << "secondary while empty";
    EXPECT_EQ(p->anchoredWidget(SettingsItem::ID::excludedApps), editor->titleLabel());

    // Three picks, one of them no application: the other two, in the dialog's order.
    applications().answer({QStringLiteral("/Applications/Mail.app"), QStringLiteral("/Applications/Readme.txt"),
                           QStringLiteral("/Applications/Notes.app")});
    int before = assignments;
    click(editor->addButton());
    EXPECT_EQ(stored().keyboard.excludedApps,
              (QStringList{QStringLiteral("com.example.mail"), QStringLiteral("com.example.notes")}));
    EXPECT_EQ(assignments - before, 2) << "one write per addition";
    EXPECT_EQ(textColor(editor->titleLabel()), Theme::primaryLabel(editor->palette()));
    ASSERT_EQ(editor->appRows().size(), 2u);
    EXPECT_EQ(editor->appRows()[0].name->text(), QStringLiteral("Mail"));
    EXPECT_EQ(editor->appRows()[0].identifier->text(), QStringLiteral("com.example.mail"));
    EXPECT_EQ(editor->appRows()[0].remove->toolTip(), QStringLiteral("移除"));

    // Already listed, and two copies of one application: added once.
    applications().answer({QStringLiteral("/Applications/Notes.app"), QStringLiteral("/Applications/Maps.app"),
                           QStringLiteral("/Applications/./Maps.app")});
    click(editor->addButton());
    EXPECT_EQ(stored().keyboard.excludedApps,
              (QStringList{QStringLiteral("com.example.mail"), QStringLiteral("com.example.notes"),
                           QStringLiteral("com.example.maps")}));
    before = assignments;
    applications().answer({});
    click(editor->addButton());
    EXPECT_EQ(assignments, before) << "a cancel writes nothing";

    // An identifier listed twice by hand goes with one click, the others keep their order; one not
    // installed shows its identifier and the placeholder symbol.
    config.editConfig([](AppConfig& c) {
        c.keyboard.excludedApps = {QStringLiteral("com.example.maps"), QStringLiteral("org.gone"),
                                   QStringLiteral("com.example.mail"), QStringLiteral("com.example.maps")};
    });
    settle();
    ASSERT_EQ(editor->appRows().size(), 4u);
    EXPECT_EQ(editor->appRows()[1].name->text(), QStringLiteral("org.gone"));
    EXPECT_EQ(editor->appRows()[1].icon->objectName(), QStringLiteral("app.dashed"));
    click(editor->appRows()[0].remove);
    EXPECT_EQ(stored().keyboard.excludedApps, (QStringList{QStringLiteral("org.gone"), QStringLiteral("com.example.mail")}));
    EXPECT_EQ(editor->appRows().size(), 2u);
}

// On Linux the identifiers are desktop-file IDs: an application entry of a data folder's
// applications folder gives its ID, a desktop file elsewhere none.
TEST(ExcludedAppsOnLinuxTest, APickedDesktopEntryAddsItsDesktopFileID)
{
    const QString root = TestPaths::fixtures() + QStringLiteral("/applications");
    SimHost::Options options;
    options.workspace = [root](std::shared_ptr<SimDesktop> desktop) {
        return makeLinuxWorkspace(std::move(desktop), {root + QStringLiteral("/share")});
    };
    SimHost::Scope sim(std::move(options));
    ConfigStore config(sim->defaults());
    AppState state;
    SettingsWindowController controller(config, state, nullptr);
    controller.show(SettingsTab::keyboard, {200, 200});
    auto* page = qobject_cast<KeyboardSettings*>(controller.window()->view()->page());
    ASSERT_NE(page, nullptr);
    auto chooser = std::make_shared<ScriptedApplicationChooser>();
    sim->services().service<ApplicationChooser>([chooser] { return chooser; });
    chooser->answer({root + QStringLiteral("/elsewhere/tovedit.desktop"),
                     root + QStringLiteral("/share/applications/kde/tovview.desktop"),
                     root + QStringLiteral("/share/applications/tovedit.desktop")});
    QTest::mouseClick(page->excludedApps()->addButton(), Qt::LeftButton);
    const auto data = sim->defaults().data(ConfigStore::key);
    ASSERT_TRUE(data);
    EXPECT_EQ(AppConfig::decode(*data)->keyboard.excludedApps,
              (QStringList{QStringLiteral("kde-tovview"), QStringLiteral("tovedit")}));
}
