#pragma once

#include "App/TestRun.h"
#include "Base/Geometry.h"
#include "Keyboard/WindowShortcut.h"
#include "Shared/CaptureMode.h"
#include "Shared/Config/AppConfig.h"
#include "Shared/SettingsTab.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppState;
class UserDefaults;

// What the application delegate uses of the parts of the program that are built elsewhere, as
// narrow interfaces with the members the delegate calls. The running program plugs in its own
// (program()); tests plug in fakes.
// Everything here is called on the main thread.
struct DelegateServices {
    // The clipboard sharing service of the clipboard controller.
    class Sharing {
    public:
        virtual ~Sharing() = default;
        virtual bool isRunning() const = 0;
        // Called on the main thread when another device asks to pair.
        std::function<void()> onIncomingPairing;
        virtual bool asleep() const = 0;
        virtual void setAsleep(bool asleep) = 0;
        virtual void handleWillSleep() = 0;
        // Starts discovery when the service has it.
        virtual void startDiscovery() = 0;
        virtual void startMaintenanceLoop() = 0;
        virtual void connectConfiguredPeers() = 0;
        virtual void stop() = 0;
    };

    // How the clipboard panel is embedded in the search panel; opaque to the delegate.
    class ClipboardEmbedding {
    public:
        virtual ~ClipboardEmbedding() = default;
    };

    // The clipboard controller with its history store, watcher, panel and incoming-files notice.
    class Clipboard {
    public:
        virtual ~Clipboard() = default;
        virtual Sharing& sync() = 0;
        virtual void applyConfig() = 0;
        // The panel: whether it has been created, and whether it is on screen.
        virtual bool panelLoaded() const = 0;
        virtual bool panelVisible() const = 0;
        virtual void show(std::shared_ptr<ClipboardEmbedding> host, Point at) = 0;
        virtual void hide() = 0;
        virtual void close() = 0;
        virtual void pastePlainTextNow() = 0;
        // The incoming-files notice.
        virtual bool fileToastLoaded() const = 0;
        virtual void hideFileToast() = 0;
        // The watcher.
        virtual bool watcherRunning() const = 0;
        virtual void check(const std::optional<QString>& sourceAppOverride) = 0;
        virtual void scheduleQuickCheck() = 0;
        // The store: the pending-save flag, and a save (with `sync`, written when it returns);
        // whether the history was written.
        virtual void setSaveScheduled(bool scheduled) = 0;
        virtual bool enqueueSave(bool sync) = 0;
    };

    class FileSearch {
    public:
        virtual ~FileSearch() = default;
        virtual void applyConfig() = 0;
        virtual void show(Point at) = 0;
        virtual void summon(Point at) = 0;
        virtual bool panelLoaded() const = 0;
        virtual bool panelVisible() const = 0;
        virtual std::shared_ptr<ClipboardEmbedding> clipboardHost() = 0;
    };

    class WindowSnapping {
    public:
        virtual ~WindowSnapping() = default;
        virtual void applyConfig() = 0;
        virtual void handle(const WindowShortcut& shortcut) = 0;
    };

    // The screen capture controller and the hooks the delegate gives it.
    struct CaptureHooks {
        // Releases the program's open menus before a capture from a menu; answers whether it did.
        std::function<void(std::function<void(bool)> done)> releaseMenuInput;
        // The folder captures are saved into without asking, if any.
        std::function<std::optional<QString>()> defaultSaveDirectory;
    };
    class Capture {
    public:
        virtual ~Capture() = default;
        virtual void start(CaptureMode mode, bool fromMenu) = 0;
        virtual void cancel() = 0;
        // The running scrolling capture, if any, and its finish request.
        virtual bool scrolling() const = 0;
        virtual void requestScrollingFinish() = 0;
    };

    class SettingsWindow {
    public:
        virtual ~SettingsWindow() = default;
        // Shows the window on the screen holding `at` (screen coordinates), on `tab` or the page it
        // shows already.
        virtual void show(std::optional<SettingsTab> tab, Point at) = 0;
        virtual bool isVisible() const = 0;
        std::function<void(bool visible)> onVisibilityChanged;
    };

    // The record of the program's open menus.
    class MenuTracker {
    public:
        virtual ~MenuTracker() = default;
        virtual void releaseInputForCapture(double timeout, double defaultModeTimeout, std::function<void(bool released)> done)
            = 0;
    };

    // The status-bar item and its menu; the delegate only keeps it.
    class StatusMenu {
    public:
        virtual ~StatusMenu() = default;
    };
    struct StatusMenuCallbacks {
        std::function<void()> openSettings;
        std::function<void()> openPerformance;
        std::function<void()> openClipboard;
        std::function<void(CaptureMode)> capture;
    };

    // The updater, its window and the install report.
    class Updates {
    public:
        virtual ~Updates() = default;
        // Called on the main thread when a check finds a release to offer.
        std::function<void(bool activate)> onFound;
        virtual void setAutomatic(bool automatic) = 0;
        virtual bool updateWindowVisible() const = 0;
        virtual void showUpdateWindow(bool activate, Point at) = 0;
        virtual void startInstallReport() = 0;
    };

    // Per-mouse pointer acceleration.
    class PointerControl {
    public:
        virtual ~PointerControl() = default;
        virtual void apply(const MouseConfig& config) = 0;
        virtual void restore() = 0;
        virtual std::optional<double> systemSpeed() = 0;
        // The keys of the mice whose settings the system refused, in order.
        virtual std::vector<QString> refusedDevices() const { return {}; }
        // The keys of the mice that keep no wheel direction of their own, in order.
        virtual std::vector<QString> directionlessDevices() const { return {}; }
    };

    // The cursor size.
    class CursorControl {
    public:
        virtual ~CursorControl() = default;
        virtual bool writeDenied() const = 0;
        virtual bool setSystemScale(double scale) = 0;
        virtual void set(double scale, bool force) = 0;
    };

    class SystemActions {
    public:
        virtual ~SystemActions() = default;
        virtual void showDesktop() = 0;
        virtual void lockScreen() = 0;
        virtual void openSpotlight() = 0;
        virtual void switchInputSource() = 0;
        virtual void missionControl() = 0;
    };

    // What a self-test run is built from.
    struct SelfTestSetup {
        AppConfig config;
        KeyboardLayoutKind layout = KeyboardLayoutKind::windows;
        Clipboard* clipboard = nullptr;
        WindowSnapping* windowSnapper = nullptr;
        FileSearch* fileSearch = nullptr;
        std::function<void(const std::function<void(AppConfig&)>& change)> updateConfig;
        std::function<void(std::optional<SettingsTab>)> openSettings;
        // Removes the run's throw-away history folder, only while it is still the one made for it.
        std::function<void()> removeHistoryFolder;
    };

    // Made on first use: the clipboard controller (on the history folder given, else the default).
    std::function<std::unique_ptr<Clipboard>(std::optional<QString> storeDirectory)> makeClipboard;
    std::function<std::unique_ptr<FileSearch>()> makeFileSearch;
    std::function<std::unique_ptr<WindowSnapping>()> makeWindowSnapper;
    std::function<std::unique_ptr<Capture>(CaptureHooks hooks)> makeCapture;
    // Made during launch.
    std::function<std::unique_ptr<SettingsWindow>(AppState& state, Clipboard& clipboard)> makeSettingsWindow;
    std::function<std::unique_ptr<MenuTracker>()> makeActiveMenus;
    std::function<std::unique_ptr<StatusMenu>(AppState& state, Clipboard& clipboard, MenuTracker& menus,
                                              StatusMenuCallbacks callbacks)>
        makeStatusMenu;
    std::function<std::unique_ptr<TestRun>(SelfTestSetup setup)> makeSelfTest;
    std::function<std::unique_ptr<TestRun>(std::function<void()> openSettings, AppState& state)> makeGuideTest;

    // Held for the delegate's life.
    std::shared_ptr<Updates> updates;
    std::shared_ptr<PointerControl> pointer;
    std::shared_ptr<CursorControl> cursor;
    std::shared_ptr<SystemActions> systemActions;

    // Single steps.
    std::function<void(UserDefaults& defaults)> restoreCapsLockLeftovers;
    std::function<void()> cleanDragCache;
    std::function<void()> stopPerformanceMonitor;
    std::function<void()> prepareFileIndexForQuit;
    // Until the file search's controller exists, the file index follows the file search
    // configuration here (at launch and after each change); none: the index is not started.
    std::function<void(const FileSearchConfig& config)> applyFileIndexConfig;
    std::function<void()> prepareContentIndexForQuit;
    std::function<void()> terminateAllHelpers;

    // The running program's own services (ProgramServices.cpp).
    static DelegateServices program();
};
