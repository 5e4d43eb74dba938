// The settings pages on a session that keeps global keys, other windows and other programs' input
// from the program (Wayland, sway): the desktop's binding under each shortcut, and the reason in
// place of what the session forbids.

#include "Clipboard/Controller/ClipboardController.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/HostServices.h"
#include "Platform/SessionAbilities.h"
#include "Settings/ClipboardSettings.h"
#include "Settings/DesktopBindingRow.h"
#include "Settings/DisplaySettings.h"
#include "Settings/FileSearchSettings.h"
#include "Settings/KeyboardSettings.h"
#include "Settings/MouseSettings.h"
#include "Settings/WindowSettings.h"
#include "SettingsPageFixture.h"
#include "Shared/Config/WinModifiers.h"
#include "Shared/UI/InfoRow.h"
#include "support/FakeClipboardSync.h"
#include "support/FakeContentIndex.h"
#include "support/FakeFileIndex.h"
#include "support/TempFolder.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>

namespace {

SessionAbilities swaySession()
{
    using A = SessionAbilities::Ability;
    using R = SessionAbilities::Reason;
    SessionAbilities s;
    s.limited = true;
    s.sessionName = QStringLiteral("Wayland (sway)");
    s.binding = SessionAbilities::Binding::sway;
    s.rows = {{A::clipboardHistory, true, R::supported, QStringLiteral("data-control")},
              {A::shortcuts, true, R::desktopBinding, {}},
              {A::windowSnapping, false, R::forbidden, {}},
              {A::keyHabits, false, R::forbidden, {}},
              {A::remapping, false, R::forbidden, {}},
              {A::displayModes, false, R::desktopSettings, {}}};
    return s;
}

QStringList bindings(QWidget* page)
{
    QStringList out;
    for (const DesktopBindingRow* row : page->findChildren<DesktopBindingRow*>()) out << row->text();
    return out;
}

QStringList limits(QWidget* page)
{
    QStringList out;
    for (const InfoRow* row : page->findChildren<InfoRow*>(QStringLiteral("SessionLimitRow"))) out << row->detailLabel()->text();
    return out;
}

}  // namespace

class SessionLimitsSettingsTest : public SettingsPageTest {
protected:
    SessionLimitsSettingsTest()
    {
        *sim->services().service<SessionAbilities>() = swaySession();
        // The clipboard page needs the history's controller.
        clipboard = std::make_unique<ClipboardController>(
            config, std::make_unique<ClipboardStore>(temp.file(QStringLiteral("Clipboard"))), sim->sharedPasteboard(),
            std::make_unique<FakeClipboardSyncService>(), ClipboardController::Options{});
        controller = std::make_unique<SettingsWindowController>(config, *state, clipboard.get());
        // The file search page reads the two indexes.
        controller->fileIndex = index;
        controller->contentIndex = content;
    }
    ~SessionLimitsSettingsTest() override
    {
        controller.reset();
        clipboard.reset();
    }
    TempFolder temp;
    std::unique_ptr<ClipboardController> clipboard;
    std::shared_ptr<FakeFileIndex> index = std::make_shared<FakeFileIndex>();
    std::shared_ptr<FakeContentIndex> content = std::make_shared<FakeContentIndex>();
    QString command(const char* action) const
    {
        return QCoreApplication::applicationFilePath() + u' ' + QString::fromLatin1(action);
    }
};

TEST_F(SessionLimitsSettingsTest, EachShortcutShowsTheLineToBindInTheDesktopAndFollowsTheRecordedKeys)
{
    ClipboardSettings* clipboard = open<ClipboardSettings>(SettingsTab::clipboard);
    // Win+V until another is recorded; plain-text paste has no keys yet.
    EXPECT_EQ(bindings(clipboard).value(0), QStringLiteral("bindsym Mod4+v exec ") + command("--clipboard-history"));
    EXPECT_TRUE(bindings(clipboard).value(1).contains(command("--paste-plain-text")));
    EXPECT_FALSE(bindings(clipboard).value(1).startsWith(QStringLiteral("bindsym")));
    config.editConfig([](AppConfig& c) { c.clipboard.openShortcut = WinShortcut{9, WinModifiers::ctrl | WinModifiers::shift}; });
    settle();
    EXPECT_EQ(bindings(clipboard).value(0), QStringLiteral("bindsym Control+Shift+v exec ") + command("--clipboard-history"));
    // For a reviewer: the page as drawn, into build/screenshots/settings/.
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/settings"));
    QDir().mkpath(folder);
    EXPECT_TRUE(controller->window()->grab().save(folder + QStringLiteral("/clipboard-on-sway.png")));

    config.editConfig([](AppConfig& c) { c.keyboard.captureShortcut = WinShortcut{0, WinModifiers::ctrl | WinModifiers::alt}; });
    KeyboardSettings* keyboard = open<KeyboardSettings>(SettingsTab::keyboard);
    EXPECT_TRUE(bindings(keyboard).contains(QStringLiteral("bindsym Control+Mod1+a exec ") + command("--capture")))
        << bindings(keyboard).join(u'\n').toStdString();
    // No keyboard is learned from other programs' keys here.
    EXPECT_EQ(limits(keyboard), QStringList{"Wayland 不让程序看到它没有绑定的按键"});

    FileSearchSettings* search = open<FileSearchSettings>(SettingsTab::fileSearch);
    EXPECT_EQ(bindings(search).size(), 1);
    EXPECT_TRUE(bindings(search).value(0).contains(command("--file-search")));
    EXPECT_EQ(limits(search), QStringList{"Wayland 不让程序看到它没有绑定的按键"});
}

TEST_F(SessionLimitsSettingsTest, WhatTheSessionForbidsIsNotOfferedButExplained)
{
    WindowSettings* window = open<WindowSettings>(SettingsTab::window);
    EXPECT_EQ(limits(window), QStringList{"Wayland 不让程序移动别的程序的窗口"});
    EXPECT_FALSE(window->shortcutsSection()->isVisible());
    EXPECT_FALSE(window->dragSection()->isVisible());
    EXPECT_FALSE(window->enabledSwitch()->isEnabled());

    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/settings"));
    QDir().mkpath(folder);
    EXPECT_TRUE(controller->window()->grab().save(folder + QStringLiteral("/window-on-sway.png")));

    MouseSettings* mouse = open<MouseSettings>(SettingsTab::mouse);
    EXPECT_EQ(limits(mouse), QStringList{"Wayland 不让程序改写别的程序收到的按键和鼠标事件"});
    for (SettingsFormSection* section :
         {mouse->pointerSection(), mouse->cursorSection(), mouse->perMouseSection(), mouse->buttonsSection()})
        EXPECT_FALSE(section->isVisible());

    // The displays the program would list are Xwayland's, not the compositor's: no mode is offered.
    DisplaySettings* display = open<DisplaySettings>(SettingsTab::display);
    EXPECT_EQ(limits(display), QStringList{"这个会话里请在桌面自己的显示设置里改"});
    EXPECT_TRUE(display->displaySections().empty());
    EXPECT_FALSE(display->noDisplayLabel()->isVisible());
    EXPECT_TRUE(controller->window()->grab().save(folder + QStringLiteral("/display-on-sway.png")));
}

// The same pages on a desktop that limits nothing show neither.
TEST_F(SessionLimitsSettingsTest, ADesktopThatLimitsNothingShowsNoBindingAndNoReason)
{
    *sim->services().service<SessionAbilities>() = SessionAbilities{};
    for (SettingsTab tab : {SettingsTab::clipboard, SettingsTab::keyboard, SettingsTab::fileSearch, SettingsTab::window,
                            SettingsTab::mouse, SettingsTab::display}) {
        controller->show(tab, {200, 200});
        settle();
        QWidget* page = controller->window()->view()->page();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(bindings(page).isEmpty()) << tab.title().toStdString();
        EXPECT_TRUE(limits(page).isEmpty()) << tab.title().toStdString();
    }
    EXPECT_TRUE(open<WindowSettings>(SettingsTab::window)->shortcutsSection()->isVisible());
}
