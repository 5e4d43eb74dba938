// Writes the settings window's states into build/screenshots/settings/ and checks what can be
// measured: the window's size, that the sidebar drew text, that the highlighted row is tinted.

#include "Clipboard/Controller/ClipboardController.h"
#include "Clipboard/Front/ItemBuilders.h"
#include "ClipboardStore/ClipboardStore.h"
#include "ClipboardStore/StoreTestSupport.h"
#include "Platform/DesktopKeys.h"
#include "Platform/Host.h"
#include "Platform/Sim/MemoryUserDefaults.h"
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
#include "Settings/FileSearchSettings.h"
#include "Settings/PerformanceSettings.h"
#include "Settings/DisplaySettings.h"
#include "Settings/WindowSettings.h"
#include "Settings/GeneralSettings.h"
#include "Settings/KeyboardSettings.h"
#include "Shared/UI/InfoRow.h"
#include "Shared/UpdaterLink.h"
#include "Base/Json.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimPreferenceDomains.h"
#include "Window/NativeTiling.h"
#include "Performance/PerformanceMonitor.h"
#include "Platform/Sim/SimFileManager.h"
#include "support/FakeContentIndex.h"
#include "support/FakeDesktopPlaces.h"
#include "support/FakeFileIndex.h"
#include "support/FakeClipboardSync.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QDateTime>
#include <QDir>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <tuple>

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

}  // namespace

class SettingsScreenshots : public ::testing::Test {
protected:
    explicit SettingsScreenshots(std::optional<DesktopKeys::Style> keyNames = std::nullopt)
    {
        if (keyNames) registerDesktopKeys(sim->services(), *keyNames);
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        sim->simDisplays().setDisplays({SimDisplays::make(1, {0, 0, double(screen.width()), double(screen.height())}, true)});
        sim->simPermissions().setOperatingSystemVersion({15, 0, 0});
        // Every page is the real one, as the user sees it.
        controller = std::make_unique<SettingsWindowController>(config, *state, nullptr);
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
        shoot(QStringLiteral("page-%1").arg(int(tab) + 1, 2, 10, QLatin1Char('0')) + QLatin1Char('-')
              + QString::fromLatin1(std::array{"keyboard", "mouse", "clipboard", "fileSearch", "window", "display", "performance",
                                               "general", "corvel"}[tab]));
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

}  // namespace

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

// The keyboard page of a PC desktop, whose applications keep their own keys.
class PcSettingsScreenshots : public SettingsScreenshots {
protected:
    PcSettingsScreenshots() : SettingsScreenshots(DesktopKeys::Style::pc) { }
};

TEST_F(PcSettingsScreenshots, KeyboardPage)
{
    state->keyboards.set({shotOtherKeyboard});
    controller->selection().tab.set(SettingsTab::keyboard);
    const QImage image = shoot(QStringLiteral("keyboard-pc"));
    shootWholePage(*controller, QStringLiteral("keyboard-pc"));
    auto* page = qobject_cast<KeyboardSettings*>(controller->window()->view()->page());
    ASSERT_NE(page, nullptr);
    const QList<InfoRow*> rows = page->rulesSection()->findChildren<InfoRow*>();
    ASSERT_EQ(rows.size(), 1);
    // Its detail is drawn whole, on the lines it needs.
    QLabel* detail = rows[0]->detailLabel();
    EXPECT_TRUE(detail->isVisible());
    EXPECT_GE(detail->height(), detail->heightForWidth(detail->width()));
    const QRect shown(detail->mapTo(controller->window(), QPoint(0, 0)), detail->size());
    if (controller->window()->rect().contains(shown)) {
        EXPECT_GT(colourCount(image, shown), 4);
    }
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
                                                           std::make_unique<FakeClipboardSyncService>(),
                                                           ClipboardController::Options{});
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

namespace {

// Every label on the page that is shown draws its whole text in its width (wrapping labels aside),
// and the page's content is no wider than the window's page area.
void expectNothingClipped(SettingsWindowController& controller, const QString& name)
{
    auto* form = qobject_cast<SearchableForm*>(controller.window()->view()->page());
    ASSERT_NE(form, nullptr);
    EXPECT_LE(form->widget()->width(), form->viewport()->width()) << name.toStdString();
    for (QLabel* label : form->widget()->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(form->widget()) || label->wordWrap() || label->text().isEmpty()) continue;
        if (label->inherits("HeadElidedLabel")) continue;
        if (label->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) continue;
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()) - 1)
            << name.toStdString() << ": " << label->text().toStdString();
    }
    for (QComboBox* picker : form->widget()->findChildren<QComboBox*>()) {
        if (!picker->isVisibleTo(form->widget())) continue;
        EXPECT_GE(picker->width(), picker->fontMetrics().horizontalAdvance(picker->currentText()) + 28)
            << name.toStdString() << ": " << picker->currentText().toStdString();
    }
}

PerformanceSnapshot shotSample(std::optional<double> cpu, std::optional<double> gpu, int gpus, std::optional<MemoryUsage> memory,
                               std::optional<double> temperature)
{
    PerformanceSnapshot s;
    s.cpu = cpu;
    s.gpu = gpu;
    s.gpuCount = gpus;
    s.memory = memory;
    s.temperature = temperature;
    s.sampledAt = WallTime{};
    return s;
}

}  // namespace

TEST_F(SettingsScreenshots, PerformancePage)
{
    auto monitor = std::make_shared<PerformanceMonitor>(PerformanceMonitor::Machine::current());
    controller = std::make_unique<SettingsWindowController>(config, *state, nullptr);
    controller->performance = monitor;
    controller->show(SettingsTab::performance, {200, 200});
    monitor->snapshot.set(shotSample(38, 71, 1, MemoryUsage{9ll << 30, 16ll << 30}, 58));
    struct Shot {
        const char* name;
        std::function<void(AppConfig&)> edit;
        std::optional<PerformanceSnapshot> snapshot;
    };
    const Shot shots[] = {
        {"performance-text-style", [](AppConfig&) {}, std::nullopt},
        {"performance-icons-combined",
         [](AppConfig& c) {
             c.performance.menuBarStyle = PerformanceMenuBarStyle::icons;
             c.performance.gpu = c.performance.temperature = true;
         },
         std::nullopt},
        {"performance-trend-not-combined",
         [](AppConfig& c) {
             c.performance.menuBarStyle = PerformanceMenuBarStyle::trend;
             c.performance.gpu = false;
         },
         std::nullopt},
        {"performance-two-gpus", [](AppConfig& c) { c.performance.gpu = true; },
         shotSample(41, 88, 2, MemoryUsage{9ll << 30, 16ll << 30}, 61)},
        {"performance-memory-unreadable", [](AppConfig&) {}, shotSample(12, std::nullopt, 0, std::nullopt, std::nullopt)},
        {"performance-off", [](AppConfig& c) { c.performance.enabled = false; }, std::nullopt},
    };
    for (const Shot& shot : shots) {
        config.editConfig(shot.edit);
        if (shot.snapshot) monitor->snapshot.set(*shot.snapshot);
        const QString name = QString::fromLatin1(shot.name);
        shoot(name);
        shootWholePage(*controller, name);
        expectNothingClipped(*controller, name);
    }
    controller.reset();
}

TEST_F(SettingsScreenshots, FileSearchPage)
{
    auto index = std::make_shared<FakeFileIndex>();
    auto content = std::make_shared<FakeContentIndex>();
    sim->simFileManager().setHomeDirectory(QStringLiteral("/home/lin"));
    controller = std::make_unique<SettingsWindowController>(config, *state, nullptr);
    controller->fileIndex = index;
    controller->contentIndex = content;
    controller->show(SettingsTab::fileSearch, {200, 200});
    const auto take = [&](const QString& name) {
        shoot(name);
        shootWholePage(*controller, name);
        expectNothingClipped(*controller, name);
    };
    take(QStringLiteral("fileSearch-before-first-summon"));

    index->isIndexing().set(true);
    config.editConfig([](AppConfig& c) { c.fileSearch.activated = true; });
    take(QStringLiteral("fileSearch-building"));

    index->isIndexing().set(false);
    index->fileCount().set(12345);
    index->lastIndexed().set(QDateTime::currentDateTimeUtc());
    index->isScanningDrives().set(true);
    content->documentCount().set(1024);
    content->pendingCount().set(37);
    take(QStringLiteral("fileSearch-built-scanning-drives-content-reading"));

    const FileSearchLocation folder{QUuid::createUuid(), QStringLiteral("/home/lin/项目/2026 报价"), std::nullopt};
    const FileSearchLocation share{
        QUuid::createUuid(), QStringLiteral("/run/user/1000/gvfs/smb-share:server=nas,share=team/设计稿"),
        FileSearchLocation::Share{QStringLiteral("nas"), QStringLiteral("team"), QStringLiteral("/设计稿")}};
    const FileSearchLocation waiting{QUuid::createUuid(), QStringLiteral("/srv/archive"), std::nullopt};
    config.editConfig([&](AppConfig& c) { c.fileSearch.indexedLocations = {folder, share, waiting}; });
    index->isScanningDrives().set(false);
    index->deniedFolders().set({QStringLiteral("Desktop"), QStringLiteral("文稿")});
    index->locationStatuses().set({{folder.id, FileSearchLocationStatus::ready}, {share.id, FileSearchLocationStatus::offline}});
    content->pendingCount().set(0);
    content->diskSize().set(48'200'000);
    take(QStringLiteral("fileSearch-denied-folders-locations"));

    config.editConfig([](AppConfig& c) { c.fileSearch.searchContents = false; });
    take(QStringLiteral("fileSearch-contents-off"));
    config.editConfig([](AppConfig& c) { c.fileSearch.enabled = false; });
    take(QStringLiteral("fileSearch-off"));
    controller.reset();
}

TEST_F(SettingsScreenshots, WindowPageAndTheConflictRow)
{
    const auto tiling = [&](int major, bool on) {
        sim->simPermissions().setOperatingSystemVersion({major, 0, 0});
        for (const QString& key : {NativeTiling::edgeDragKey(), NativeTiling::topEdgeDragKey()})
            sim->simPreferences().setStored(QStringLiteral("com.apple.WindowManager"), key, Json(on));
        NativeTilingStatus::shared()->refresh();
    };
    tiling(15, false);
    controller->selection().tab.set(SettingsTab::window);
    shoot(QStringLiteral("window-no-conflict"));
    shootWholePage(*controller, QStringLiteral("window-no-conflict"));
    expectNothingClipped(*controller, QStringLiteral("window-no-conflict"));
    tiling(15, true);
    controller->selection().tab.set(SettingsTab::keyboard);
    settle();
    controller->selection().tab.set(SettingsTab::window);
    shoot(QStringLiteral("window-conflict"));
    shootWholePage(*controller, QStringLiteral("window-conflict"));
    expectNothingClipped(*controller, QStringLiteral("window-conflict"));

    // The conflict row in its three texts, each in a page-wide frame.
    bool dragToSnap = true;
    for (const auto& [name, drag, on] :
         {std::tuple{"conflict-row-conflict", true, true}, std::tuple{"conflict-row-system-on", false, true},
          std::tuple{"conflict-row-system-off", true, false}}) {
        tiling(15, on);
        dragToSnap = drag;
        QWidget frame;
        frame.setPalette(controller->window()->palette());
        frame.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&frame);
        auto* row = new TilingConflictRow(*NativeTilingStatus::shared(), [&] { return dragToSnap; });
        layout->addWidget(row);
        frame.resize(490, frame.sizeHint().height());
        frame.show();
        settle();
        EXPECT_GE(row->detailLabel()->height(), row->detailLabel()->heightForWidth(row->detailLabel()->width()) - 1) << name;
        EXPECT_TRUE(
            frame.grab().save(screenshotFolder() + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png")));
    }
}

namespace {

DisplayScaling::ModeSpec shotMode(std::int64_t w, std::int64_t h, bool hiDPI, double rate, std::int32_t id)
{
    DisplayScaling::ModeSpec m;
    m.width = w;
    m.height = h;
    m.pixelWidth = hiDPI ? w * 2 : w;
    m.pixelHeight = hiDPI ? h * 2 : h;
    m.refreshRate = rate;
    m.modeID = id;
    return m;
}

class ShotDisplays final : public DisplayModelSource {
public:
    Published<std::vector<DisplayInfo>>& displays() override { return m_displays; }
    void refresh() override { }
    void apply(std::optional<std::int32_t>, const DisplayInfo&) override { }

private:
    Published<std::vector<DisplayInfo>> m_displays;
};

}  // namespace

TEST_F(SettingsScreenshots, DisplayPage)
{
    auto model = std::make_shared<ShotDisplays>();
    controller = std::make_unique<SettingsWindowController>(config, *state, nullptr);
    controller->displays = model;
    controller->show(SettingsTab::display, {200, 200});
    shoot(QStringLiteral("display-none"));

    DisplayInfo laptop;
    laptop.id = 1;
    laptop.name = QStringLiteral("内建视网膜显示器");
    laptop.isMain = true;
    laptop.nativeWidth = 2880;
    laptop.nativeHeight = 1800;
    laptop.options = {{125, shotMode(2304, 1440, true, 60, 10), 0},
                      {167, shotMode(1728, 1080, true, 60, 11), 1},
                      {200, shotMode(1440, 900, true, 60, 12), 2},
                      {240, shotMode(1200, 750, true, 60, 13), 3}};
    laptop.refreshOptions = {{60, 0, 12}};
    laptop.current = shotMode(1680, 1050, false, 60, 14);
    DisplayInfo external;
    external.id = 2;
    external.name = QStringLiteral("DELL P2419H");
    external.nativeWidth = 1920;
    external.nativeHeight = 1080;
    external.options = {{100, shotMode(1920, 1080, false, 60, 21), 0}, {200, shotMode(960, 540, true, 60, 22), 1}};
    external.refreshOptions = {{75, 0, 23}, {60, 1, 21}, {59.94, 2, 24}};
    external.current = shotMode(1920, 1080, false, 60, 21);
    model->displays().set({laptop, external});
    shoot(QStringLiteral("display-two-blurry-and-rates"));
    shootWholePage(*controller, QStringLiteral("display-two-blurry-and-rates"));
    expectNothingClipped(*controller, QStringLiteral("display-two-blurry-and-rates"));
    controller.reset();
}

namespace {

// An updater the shots set by hand.
class ShotUpdater final : public UpdaterLink {
public:
    std::optional<UpdateRelease> release;
    std::optional<QString> failure;
    std::optional<QDateTime> checkedAt;

    std::optional<UpdateRelease> available() const override { return release; }
    Activity activity() const override { return Activity::none; }
    std::optional<QString> problem() const override { return failure; }
    std::optional<QDateTime> lastChecked() const override { return checkedAt; }
    Subscription observeChanges(std::function<void()> observer) override { return m_observers.add(std::move(observer)); }
    bool isSkipped(const UpdateRelease&) const override { return false; }
    void check(bool) override { }
    void showUpdateWindow(bool, Point) override { }
    bool isUpdateWindowVisible() const override { return false; }
    void changed() { m_observers.notify(); }

private:
    ObserverList<> m_observers;
};

}  // namespace

TEST_F(SettingsScreenshots, GeneralPage)
{
    ShotUpdater updater;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(sim->clock().wallNow().time_since_epoch());
    updater.checkedAt = QDateTime::fromMSecsSinceEpoch(now.count(), Qt::UTC).addDays(-1);
    controller = std::make_unique<SettingsWindowController>(config, *state, nullptr);
    controller->updater = &updater;
    state->accessibilityGranted.set(true);
    state->inputMonitoringGranted.set(true);
    state->eventTapRunning.set(true);
    state->pasteboardAccess.set(PasteboardAccess::Status::allowed);
    controller->show(SettingsTab::general, {200, 200});
    const auto take = [&](const QString& name) {
        shoot(QStringLiteral("general-") + name);
        shootWholePage(*controller, QStringLiteral("general-") + name);
        expectNothingClipped(*controller, QStringLiteral("general-") + name);
    };
    take(QStringLiteral("all-granted"));

    state->accessibilityGranted.set(false);
    state->pasteboardAccess.set(PasteboardAccess::Status::denied);
    updater.release = UpdateRelease{QStringLiteral("3.2.0")};
    updater.changed();
    take(QStringLiteral("missing-update-available"));

    state->accessibilityGranted.set(true);
    state->pasteboardAccess.set(PasteboardAccess::Status::allowed);
    state->eventTapRunning.set(false);
    updater.release.reset();
    updater.failure = QStringLiteral("无法连接更新服务器：连接超时");
    updater.changed();
    take(QStringLiteral("tap-not-running-check-failed"));
    controller.reset();
}

// The pages whose texts name the desktop's places, on a Linux desktop: its file manager and system
// monitor by name, the kernel's memory categories, a RandR mode that lasts for the session, and no
// hint that sends the user to a Mac settings page.
TEST_F(SettingsScreenshots, LinuxDesktopPages)
{
    controller.reset();
    sim->useDesktopPlaces(
        std::make_unique<FakeLinuxDesktopPlaces>(QStringLiteral("文件管理器 PCManFM"), QStringLiteral("系统监视器")));
    auto monitor = std::make_shared<PerformanceMonitor>(PerformanceMonitor::Machine::current());
    auto displays = std::make_shared<ShotDisplays>();
    controller = std::make_unique<SettingsWindowController>(config, *state, nullptr);
    controller->performance = monitor;
    controller->displays = displays;
    state->accessibilityGranted.set(true);
    state->inputMonitoringGranted.set(true);
    state->eventTapRunning.set(true);
    state->pasteboardAccess.set(PasteboardAccess::Status::allowed);
    MemoryUsage memory{3.2 * (1 << 30), 15.5 * (1 << 30)};
    memory.categories = MemoryUsage::Categories{4.1 * (1 << 30), 0.2 * (1 << 30), 0, 2.0 * (1 << 30)};
    monitor->snapshot.set(shotSample(12, std::nullopt, 0, memory, std::nullopt));
    // An X server's screen: one mode, without timings.
    DisplayInfo screen;
    screen.id = 1;
    screen.name = QStringLiteral("screen");
    screen.isMain = true;
    screen.nativeWidth = 1280;
    screen.nativeHeight = 1024;
    screen.options = {{100, shotMode(1280, 1024, false, 0, 41), 0}};
    screen.current = shotMode(1280, 1024, false, 0, 41);
    displays->displays().set({screen});
    for (const auto& [tab, name] : {std::pair{SettingsTab::performance, "linux-performance"},
                                    {SettingsTab::general, "linux-general"},
                                    {SettingsTab::display, "linux-display"}}) {
        controller->show(tab, {200, 200});
        shoot(QString::fromLatin1(name));
        shootWholePage(*controller, QString::fromLatin1(name));
        expectNothingClipped(*controller, QString::fromLatin1(name));
    }
    controller.reset();
}
