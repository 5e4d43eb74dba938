// Writes the settings window's states into build/screenshots/settings/ and checks what can be
// measured: the window's size, that the sidebar drew text, that the highlighted row is tinted.

#include "Clipboard/Controller/ClipboardController.h"
#include "Clipboard/Front/ItemBuilders.h"
#include "Clipboard/Store/ClipboardStore.h"
#include "Clipboard/Store/StoreTestSupport.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Settings/NativeTilingStatus.h"
#include "Settings/SearchableForm.h"
#include "Settings/SettingsSearchField.h"
#include "Settings/SettingsWindowController.h"
#include "SettingsFixture.h"
#include "Shared/AppState.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/UI/Symbol.h"
#include "Settings/ClipboardSettings.h"
#include "support/FakeClipboardSync.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

QString screenshotFolder()
{
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/settings"));
    QDir().mkpath(folder);
    return folder;
}

// Distinct colours in a region: a blank region has one or two.
int colourCount(const QImage& image, const QRect& region)
{
    QSet<QRgb> colours;
    for (int y = region.top(); y <= region.bottom(); y += 2)
        for (int x = region.left(); x <= region.right(); x += 2) colours.insert(image.pixel(x, y));
    return int(colours.size());
}

} // namespace

class SettingsScreenshots : public ::testing::Test {
protected:
    SettingsScreenshots()
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        sim->simDisplays().setDisplays({SimDisplays::make(1, {0, 0, double(screen.width()), double(screen.height())}, true)});
        sim->simPermissions().setOperatingSystemVersion({15, 0, 0});
        controller = std::make_unique<SettingsWindowController>(config, *state, nullptr);
        controller->pages[SettingsTab::general] = [](SettingsView&) {
            return anchoredTestPage(SettingsTab::general, {SettingsItem::ID::grantAll, SettingsItem::ID::stats,
                                                           SettingsItem::ID::version, SettingsItem::ID::autoUpdate});
        };
        controller->show(std::nullopt, {200, 200});
        settle();
    }

    void settle()
    {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    QImage shoot(const QString& name)
    {
        settle();
        const QImage image = controller->window()->grab().toImage();
        EXPECT_TRUE(image.save(screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png")));
        EXPECT_EQ(image.size(), QSize(720, 580));
        // The sidebar's rows or results drew something.
        EXPECT_GT(colourCount(image, QRect(10, 40, 170, 200)), 4) << name.toStdString();
        return image;
    }

    SimHost::Scope sim;
    ConfigStore config{sim->defaults()};
    std::unique_ptr<AppState> state = std::make_unique<AppState>();
    std::unique_ptr<SettingsWindowController> controller;
};

TEST_F(SettingsScreenshots, EveryPage)
{
    for (SettingsTab::Case tab : SettingsTab::allCases) {
        controller->selection().tab.set(tab);
        shoot(QStringLiteral("page-%1").arg(int(tab) + 1, 2, 10, QLatin1Char('0')) + QLatin1Char('-') +
              QString::fromLatin1(std::array{"keyboard", "mouse", "clipboard", "fileSearch", "window", "display",
                                             "performance", "general", "corvel"}[tab]));
    }
}

TEST_F(SettingsScreenshots, SidebarAttentionMarks)
{
    config.editConfig([](AppConfig& c) {
        c.clipboard.enabled = true;
        c.window.enabled = c.window.dragToSnap = true;
    });
    state->pasteboardAccess.set(PasteboardAccess::Status::needsSetup);
    state->accessibilityGranted.set(false);
    shoot(QStringLiteral("sidebar-permission-needed"));
    state->accessibilityGranted.set(true);
    state->inputMonitoringGranted.set(true);
    state->eventTapRunning.set(true);
    NativeTilingStatus::shared()->refresh();
    shoot(QStringLiteral("sidebar-tiling-conflict"));
}

TEST_F(SettingsScreenshots, SearchResultsAndAHighlightedRow)
{
    for (const char* query : {"ctrl", "jianpan", "qqxxzz"}) {
        controller->selection().query.set(QString::fromLatin1(query));
        shoot(QStringLiteral("search-%1").arg(QString::fromLatin1(query)));
    }
    controller->selection().query.set(QStringLiteral("匿名统计"));
    settle();
    controller->window()->view()->openFirstResult();
    settle();
    sim->clock().advance(SearchableForm::revealDelaySeconds);
    auto* form = qobject_cast<SearchableForm*>(controller->window()->view()->page());
    ASSERT_NE(form, nullptr);
    form->finishScrollAnimation();
    for (auto* h : form->findChildren<SettingsAnchorHighlight*>()) h->finishAnimation();
    const QImage image = shoot(QStringLiteral("search-jump-highlighted-row"));
    QWidget* row = form->anchoredWidget(SettingsItem::ID::stats);
    ASSERT_NE(row, nullptr);
    const QPoint inWindow = row->mapTo(controller->window(), QPoint(-3, row->height() / 2));
    const QColor tint = image.pixelColor(inWindow);
    const QColor ground = image.pixelColor(inWindow - QPoint(12, 0));
    EXPECT_NE(tint, ground) << "the highlight is drawn outside the row";
}

namespace {

// The whole content of the page shown, scrolled or not, beside the window's own grab.
void shootWholePage(SettingsWindowController& controller, const QString& name)
{
    auto* form = qobject_cast<SearchableForm*>(controller.window()->view()->page());
    ASSERT_NE(form, nullptr);
    const QImage whole = form->widget()->grab().toImage();
    EXPECT_TRUE(whole.save(screenshotFolder() + QLatin1Char('/') + name + QStringLiteral("-whole.png")));
}

const InputDevice shotAppleKeyboard{QStringLiteral("1452:591:Apple Keyboard"), QStringLiteral("Apple Magic Keyboard"), 1452, 591};
const InputDevice shotOtherKeyboard{QStringLiteral("1133:49948:K120"), QStringLiteral("Logitech K120"), 1133, 49948};
const InputDevice shotFirstMouse{QStringLiteral("1133:49271:MX Master"), QStringLiteral("Logitech MX Master 3"), 1133, 49271};
const InputDevice shotSecondMouse{QStringLiteral("5426:132:DeathAdder"), QStringLiteral("Razer DeathAdder"), 5426, 132};

} // namespace

TEST_F(SettingsScreenshots, KeyboardPage)
{
    sim->simWorkspace().installApplication(QStringLiteral("com.example.notes"),
                                           {QStringLiteral("/Applications/Notes.app"), QStringLiteral("备忘录"), {}});
    controller->selection().tab.set(SettingsTab::keyboard);
    shoot(QStringLiteral("keyboard-no-keyboards"));
    shootWholePage(*controller, QStringLiteral("keyboard-no-keyboards"));

    state->keyboards.set({shotAppleKeyboard, shotOtherKeyboard});
    config.editConfig([](AppConfig& c) {
        c.keyboard.captureShortcut = WinShortcut{21, 1 | 8};
        c.keyboard.captureTextShortcut.reset();
        c.keyboard.excludedApps = {QStringLiteral("com.example.notes"), QStringLiteral("org.example.unknown")};
        c.capture.saveDirectory = QStringLiteral("/home/user/Pictures/截图");
    });
    shoot(QStringLiteral("keyboard-two-keyboards"));
    shootWholePage(*controller, QStringLiteral("keyboard-two-keyboards"));

    config.editConfig([](AppConfig& c) { c.keyboard.enabled = false; });
    shoot(QStringLiteral("keyboard-off"));
    shootWholePage(*controller, QStringLiteral("keyboard-off"));
}

TEST_F(SettingsScreenshots, MousePage)
{
    controller->selection().tab.set(SettingsTab::mouse);
    shoot(QStringLiteral("mouse-no-mouse"));
    shootWholePage(*controller, QStringLiteral("mouse-no-mouse"));

    state->mice.set({shotFirstMouse, shotSecondMouse});
    config.editConfig([](AppConfig& c) {
        c.mouse.devices[shotFirstMouse.key] = c.mouse.defaults;
        c.mouse.devices[shotFirstMouse.key].pointerSpeed = 1.5;
        c.mouse.cursorScale = 1.75;
        c.mouse.forwardButton = {SideButtonAction::shortcut, WinShortcut{13, 1}};
    });
    shoot(QStringLiteral("mouse-two-mice-cursor-permission"));
    shootWholePage(*controller, QStringLiteral("mouse-two-mice-cursor-permission"));

    config.editConfig([](AppConfig& c) { c.mouse.enabled = false; });
    shoot(QStringLiteral("mouse-off"));
    shootWholePage(*controller, QStringLiteral("mouse-off"));
}

TEST_F(SettingsScreenshots, ClipboardPage)
{
    TempFolder temp;
    auto store = std::make_unique<ClipboardStore>(temp.file(QStringLiteral("Clipboard")));
    ClipboardStore* history = store.get();
    auto clipboard = std::make_unique<ClipboardController>(config, std::move(store), sim->sharedPasteboard(),
                                                           std::make_unique<FakeClipboardSyncService>(), ClipboardController::Options{});
    controller = std::make_unique<SettingsWindowController>(config, *state, clipboard.get());
    controller->show(SettingsTab::clipboard, {200, 200});
    std::vector<ClipboardItem> items;
    for (int i = 0; i < 12; ++i) {
        items.push_back(makeTextItem(QStringLiteral("第 %1 条").arg(i)));
        items.back().pinned = i < 3;
    }
    ClipboardStoreTestAccess::change(*history, items);
    state->pasteboardAccess.set(PasteboardAccess::Status::needsSetup);
    config.editConfig([](AppConfig& c) {
        c.clipboard.enabled = true;
        c.clipboard.excludedApps = {QStringLiteral("org.keepassxc.KeePassXC")};
    });
    shoot(QStringLiteral("clipboard-on-access-missing"));
    shootWholePage(*controller, QStringLiteral("clipboard-on-access-missing"));

    state->pasteboardAccess.set(PasteboardAccess::Status::allowed);
    config.editConfig([](AppConfig& c) {
        c.clipboard.openShortcut = WinShortcut{9, 1 | 8};
        c.clipboard.maxItems = 300;
        c.clipboard.sync.enabled = true;
    });
    ClipboardSettingsUIState::of(controller->window()->view())->show(QStringLiteral("已导出备份（12 条记录）"));
    shoot(QStringLiteral("clipboard-shortcut-message-sharing"));
    shootWholePage(*controller, QStringLiteral("clipboard-shortcut-message-sharing"));

    config.editConfig([](AppConfig& c) { c.clipboard.enabled = false; });
    shoot(QStringLiteral("clipboard-off"));
    shootWholePage(*controller, QStringLiteral("clipboard-off"));
    controller.reset();
}
