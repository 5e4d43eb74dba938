// The running program's services for the application delegate: its clipboard controller, file
// search, window snapper, capture, settings window, status menu, self-test and the host's pointer,
// cursor and system actions, each behind the delegate's narrow interface.
#include "App/DelegateServices.h"

#include "App/ActiveMenuTracker.h"
#include "App/ControllerCapture.h"
#include "App/AppState.h"
#include "App/FileSearchServices.h"
#include "App/GuideTest/GuideTest.h"
#include "App/SelfTestSearchLink.h"
#include "App/MonitorPerformanceLink.h"
#include "App/PermissionGuide.h"
#include "App/StatusMenu.h"
#include "App/ScreenPinsMenuLink.h"
#include "App/UpdaterServices.h"
#include "Extraction/ContentExtractor.h"
#include "FileSearch/Content/ContentIndex.h"
#include "FileSearch/Index/FileIndex.h"
#include "Base/Log.h"
#include "Base/SerialQueue.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Settings/SettingsWindowController.h"
#include "Clipboard/Controller/ClipboardController.h"
#include "Clipboard/Controller/ClipboardFileExport.h"
#include "Clipboard/Panel/ClipboardPanel.h"
#include "ClipboardStore/ClipboardWatcher.h"
#include "ClipboardSync/ClipboardSyncService.h"
#include "ClipboardSync/LiveClipboardSyncService.h"
#include "ClipboardSync/LiveSyncFileToastController.h"
#include "ClipboardSync/SyncFileToastController.h"
#include "Keyboard/SystemActions.h"
#include "Mouse/CursorSizeController.h"
#include "Mouse/PointerAccelerationController.h"
#include "Performance/PerformanceMonitor.h"
#include "Platform/Pasteboard.h"
#include "Platform/MenuTracking.h"
#include "Shared/Config/ConfigStore.h"
#include "Window/SnapAssistPanel.h"
#include "Window/WindowSnapper.h"
#include "App/SelfTest/SelfTest.h"

#include <cstdio>

namespace {

// Sharing when the clipboard controller runs without a live sharing service: never running.
class NoSharing final : public DelegateServices::Sharing {
public:
    bool isRunning() const override { return false; }
    bool asleep() const override { return m_asleep; }
    void setAsleep(bool asleep) override { m_asleep = asleep; }
    void handleWillSleep() override { m_asleep = true; }
    void startDiscovery() override { }
    void startMaintenanceLoop() override { }
    void connectConfiguredPeers() override { }
    void stop() override { }

private:
    bool m_asleep = false;
};

// What the delegate does with the clipboard controller's sharing service: sleep and wake,
// termination, and the pairing request that opens the settings.
class ServiceSharing final : public DelegateServices::Sharing {
public:
    explicit ServiceSharing(LiveClipboardSyncService& service) : m_service(service)
    {
        m_service.onIncomingPairing = [this] {
            if (onIncomingPairing) onIncomingPairing();
        };
    }
    ~ServiceSharing() override { m_service.onIncomingPairing = nullptr; }
    bool isRunning() const override { return m_service.isRunning.value(); }
    bool asleep() const override { return m_service.asleep(); }
    void setAsleep(bool asleep) override { m_service.setAsleep(asleep); }
    void handleWillSleep() override { m_service.handleWillSleep(); }
    void startDiscovery() override { m_service.startDiscovery(); }
    void startMaintenanceLoop() override { m_service.startMaintenanceLoop(); }
    void connectConfiguredPeers() override { m_service.connectConfiguredPeers(); }
    void stop() override { m_service.stop(); }

private:
    LiveClipboardSyncService& m_service;
};

// The clipboard controller with its store, watcher, panel and sharing service.
class ControllerClipboard final : public DelegateServices::Clipboard {
public:
    explicit ControllerClipboard(std::optional<QString> directory)
        // The history is read off the main thread, so that the status item does not wait for it.
        : m_controller(ConfigStore::shared(),
                       std::make_unique<ClipboardStore>(std::move(directory), ClipboardStore::ReadImageText(), nullptr,
                                                        ClipboardStore::Loading::inBackground),
                       Pasteboard::currentShared(), nullptr, options())
    {
        if (auto* live = dynamic_cast<LiveClipboardSyncService*>(&m_controller.sync()))
            m_sharing = std::make_unique<ServiceSharing>(*live);
        else
            m_sharing = std::make_unique<NoSharing>();
    }

    DelegateServices::Sharing& sync() override { return *m_sharing; }
    void applyConfig() override { m_controller.applyConfig(); }
    bool panelLoaded() const override { return m_controller.panelLoaded(); }
    bool panelVisible() const override
    {
        return m_controller.panelLoaded() && const_cast<ClipboardController&>(m_controller).panel().isVisible();
    }
    void show(std::shared_ptr<DelegateServices::ClipboardEmbedding> host, Point at) override
    {
        // Inside the search panel, a pick is typed into its search field.
        if (const auto* search = dynamic_cast<const FileSearchClipboardEmbedding*>(host.get()))
            m_controller.show(search->host, at);
        else
            m_controller.show(std::nullopt, at);
    }
    void hide() override { m_controller.hide(); }
    void close() override { m_controller.close(); }
    void pastePlainTextNow() override { m_controller.pastePlainTextNow(); }
    bool fileToastLoaded() const override { return m_controller.fileToastLoaded(); }
    void hideFileToast() override { m_controller.fileToast().hide(); }
    bool watcherRunning() const override { return const_cast<ClipboardController&>(m_controller).watcher().isRunning(); }
    void check(const std::optional<QString>& sourceAppOverride) override { m_controller.watcher().check(sourceAppOverride); }
    void scheduleQuickCheck() override { m_controller.watcher().scheduleQuickCheck(); }
    void setSaveScheduled(bool scheduled) override { m_controller.store().setSaveScheduled(scheduled); }
    bool enqueueSave(bool sync) override { return m_controller.store().enqueueSave(sync); }

    ClipboardController& controller() { return m_controller; }

private:
    static ClipboardController::Options options()
    {
        ClipboardController::Options o;
        o.selfTest = SelfTest::isRequested();
        o.makeFileToast = [] { return std::make_unique<LiveSyncFileToastController>(); };
        return o;
    }

    ClipboardController m_controller;
    std::unique_ptr<DelegateServices::Sharing> m_sharing;
};

// The window snapper, made with the shared configuration.
class SnapperWindowSnapping final : public DelegateServices::WindowSnapping {
public:
    SnapperWindowSnapping() : m_snapper(ConfigStore::shared()) { }
    void applyConfig() override { m_snapper.applyConfig(); }
    void handle(const WindowShortcut& shortcut) override { m_snapper.handle(shortcut); }
    WindowSnapper& snapper() { return m_snapper; }

private:
    WindowSnapper m_snapper;
};

// The settings window; the clipboard page reaches the real clipboard controller when there is one.
class HostSettingsWindow final : public DelegateServices::SettingsWindow {
public:
    HostSettingsWindow(AppState& state, ClipboardController* clipboard) : m_controller(ConfigStore::shared(), state, clipboard)
    {
        m_controller.availableUpdate = [this]() -> std::optional<QString> {
            const auto release = m_updater.available();
            return release ? std::optional<QString>(release->version) : std::nullopt;
        };
        m_controller.onVisibilityChanged = [this](bool visible) {
            if (onVisibilityChanged) onVisibilityChanged(visible);
        };
        m_controller.performance = PerformanceMonitor::shared();
        m_controller.fileIndex = FileIndex::shared();
        m_controller.contentIndex = std::shared_ptr<ContentIndexing>(&ContentIndex::shared(), [](ContentIndexing*) {});
        m_controller.startPermissionGuide = [&state](SettingsPermission kind) {
            PermissionGuide::shared().start(
                {kind == SettingsPermission::pasteboard ? PermissionKind::pasteboard : PermissionKind::fullDiskAccess}, state);
        };
        m_controller.startPermissionGuides = [&state](const std::vector<PermissionKind>& kinds) {
            PermissionGuide::shared().start(kinds, state);
        };
        m_controller.updater = &m_updater;
    }
    void show(std::optional<SettingsTab> tab, Point at) override { m_controller.show(tab, at); }
    bool isVisible() const override { return m_controller.window() && m_controller.window()->isVisible(); }

private:
    UpdaterMenuLink m_updater{programUpdater()};
    SettingsWindowController m_controller;
};

class HostMenuTracker final : public DelegateServices::MenuTracker {
public:
    void releaseInputForCapture(double timeout, double defaultModeTimeout, std::function<void(bool)> done) override
    {
        tracker.releaseInputForCapture(timeout, defaultModeTimeout, std::move(done));
    }

    ActiveMenuTracker tracker{MenuTrackingCenter::application(), true};
};

// What the status menu shows and toggles of the clipboard controller: its recording pause and its
// sharing service, mirrored into the menu's own published values.
class ControllerClipboardLink final : public ClipboardLink {
public:
    explicit ControllerClipboardLink(ClipboardController& controller) : m_controller(controller)
    {
        ClipboardSyncService& sync = controller.sync();
        m_subscriptions.push_back(sync.isRunning.subscribe([this](bool running) { m_sync.isRunning.set(running); }));
        m_subscriptions.push_back(sync.isPaused.subscribe([this](bool paused) { m_sync.isPaused.set(paused); }));
        m_subscriptions.push_back(sync.connectedPeers.subscribe([this](const std::vector<ConnectedSyncPeer>& peers) {
            std::vector<QString> names;
            names.reserve(peers.size());
            for (const ConnectedSyncPeer& peer : peers) names.push_back(peer.deviceName);
            m_sync.connectedPeers.set(std::move(names));
        }));
    }

    bool isRecordingPaused() const override { return m_controller.isRecordingPaused(); }
    void toggleRecordingPause() override { m_controller.toggleRecordingPause(); }
    void toggleSyncPause() override { m_controller.toggleSyncPause(); }
    Sync& sync() override { return m_sync; }

private:
    ClipboardController& m_controller;
    Sync m_sync;
    std::vector<Subscription> m_subscriptions;
};

// The status item and its menu over the clipboard controller, the performance monitor, the updater
// and the screen pins.
class HostStatusMenu final : public DelegateServices::StatusMenu {
public:
    HostStatusMenu(AppState& state, ControllerClipboard& clipboard, DelegateServices::MenuTracker& menus,
                   DelegateServices::StatusMenuCallbacks callbacks)
        : m_clipboardLink(clipboard.controller()),
          m_menu(ConfigStore::shared(), state, m_clipboardLink, trackerOf(menus), std::move(callbacks.openSettings),
                 std::move(callbacks.openPerformance), std::move(callbacks.openClipboard), std::move(callbacks.capture),
                 {m_performance, m_updaterLink, m_pins})
    {
    }

private:
    static ActiveMenuTracker* trackerOf(DelegateServices::MenuTracker& menus)
    {
        auto* host = dynamic_cast<HostMenuTracker*>(&menus);
        return host ? &host->tracker : nullptr;
    }

    MonitorPerformanceLink m_performance{PerformanceMonitor::shared()};
    UpdaterMenuLink m_updaterLink{programUpdater()};
    ControllerClipboardLink m_clipboardLink;
    ScreenPinsMenuLink m_pins;
    ::StatusMenu m_menu;
};

class HostPointer final : public DelegateServices::PointerControl {
public:
    void apply(const MouseConfig& config) override { m_controller.apply(config); }
    void restore() override { m_controller.restore(); }
    std::optional<double> systemSpeed() override { return m_controller.systemSpeed(); }
    std::vector<QString> refusedDevices() const override { return m_controller.refusedDevices(); }
    std::vector<QString> directionlessDevices() const override { return m_controller.directionlessDevices(); }

private:
    PointerAccelerationController m_controller;
};

class HostCursor final : public DelegateServices::CursorControl {
public:
    bool writeDenied() const override { return CursorSizeController::shared().writeDenied; }
    bool setSystemScale(double scale) override { return CursorSizeController::shared().setSystemScale(scale); }
    void set(double scale, bool force) override { CursorSizeController::shared().set(scale, force); }
};

class HostSystemActions final : public DelegateServices::SystemActions {
public:
    void showDesktop() override { ::SystemActions::showDesktop(); }
    void lockScreen() override { ::SystemActions::lockScreen(); }
    void openSpotlight() override { ::SystemActions::openSpotlight(); }
    void switchInputSource() override { ::SystemActions::switchInputSource(); }
    void missionControl() override { ::SystemActions::missionControl(); }
};

// The window snapper as the self-test's window groups read it.
class SelfTestSnapper final : public SelfTest::WindowSnapper {
public:
    explicit SelfTestSnapper(::WindowSnapper& snapper) : m_snapper(snapper) { }
    bool isBuilt() const override { return true; }
    bool assistPanelVisible() const override
    {
        return m_snapper.assistLoaded() && m_snapper.assist().panel && m_snapper.assist().panel->isVisible();
    }
    bool assistScanning() const override { return m_snapper.assistLoaded() && m_snapper.assist().scanning(); }
    bool ignoresNativeTiling() const override { return m_snapper.ignoresNativeTiling; }
    void setIgnoresNativeTiling(bool ignores) override { m_snapper.ignoresNativeTiling = ignores; }
    std::optional<Rect> previewFrame() const override { return m_snapper.currentPreviewFrame(); }

private:
    ::WindowSnapper& m_snapper;
};

// Builds the self-test's run over the program's clipboard controller, window snapper and file search
// panel.
std::unique_ptr<TestRun> makeSelfTestRun(DelegateServices::SelfTestSetup setup)
{
    SelfTest::Setup run;
    run.config = std::move(setup.config);
    run.layout = setup.layout;
    if (auto* clipboard = dynamic_cast<ControllerClipboard*>(setup.clipboard)) run.clipboard = &clipboard->controller();
    if (auto* snapping = dynamic_cast<SnapperWindowSnapping*>(setup.windowSnapper))
        run.windowSnapper = std::make_shared<SelfTestSnapper>(snapping->snapper());
    if (FileSearchController* search = fileSearchController(setup.fileSearch)) run.fileSearch = makeSelfTestFileSearch(*search);
    run.updateConfig = std::move(setup.updateConfig);
    run.openSettings = std::move(setup.openSettings);
    run.removeHistoryFolder = std::move(setup.removeHistoryFolder);
    return std::make_unique<SelfTest>(std::move(run));
}

}  // namespace

DelegateServices DelegateServices::program()
{
    DelegateServices s;
    s.makeClipboard = [](std::optional<QString> directory) {
        return std::make_unique<ControllerClipboard>(std::move(directory));
    };
    s.makeFileSearch = [] { return makeControllerFileSearch(); };
    s.makeWindowSnapper = [] { return std::make_unique<SnapperWindowSnapping>(); };
    s.makeCapture = [](CaptureHooks hooks) { return std::make_unique<ControllerCapture>(std::move(hooks)); };
    s.makeSettingsWindow = [](AppState& state, Clipboard& clipboard) {
        auto* controller = dynamic_cast<ControllerClipboard*>(&clipboard);
        return std::make_unique<HostSettingsWindow>(state, controller ? &controller->controller() : nullptr);
    };
    s.makeActiveMenus = [] { return std::make_unique<HostMenuTracker>(); };
    // The menu shows and toggles the clipboard controller this same set of services made.
    s.makeStatusMenu = [](AppState& state, Clipboard& clipboard, MenuTracker& menus, StatusMenuCallbacks callbacks) {
        return std::make_unique<HostStatusMenu>(state, dynamic_cast<ControllerClipboard&>(clipboard), menus,
                                                std::move(callbacks));
    };
    s.makeSelfTest = [](SelfTestSetup setup) { return makeSelfTestRun(std::move(setup)); };
    s.makeGuideTest = [](std::function<void()> openSettings, AppState& state) {
        return std::make_unique<GuideTest>(std::move(openSettings), state);
    };
    s.updates = std::make_shared<UpdaterServices>(programUpdater());
    s.pointer = std::make_shared<HostPointer>();
    s.cursor = std::make_shared<HostCursor>();
    s.systemActions = std::make_shared<HostSystemActions>();
    s.restoreCapsLockLeftovers = [](UserDefaults& defaults) { CapsLockLeftovers::restore(defaults); };
    s.cleanDragCache = [] { ClipboardFileExport::cleanDragCache(); };
    s.stopPerformanceMonitor = [] { PerformanceMonitor::shared()->stop(); };
    s.prepareFileIndexForQuit = [] {};
    s.prepareContentIndexForQuit = [] { ContentIndex::shared().prepareForQuit(); };
    s.terminateAllHelpers = [] { ContentExtractor::terminateAllHelpers(); };
    return s;
}
