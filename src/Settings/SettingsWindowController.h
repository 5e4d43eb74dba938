#pragma once

#include "Base/Geometry.h"
#include "Base/ObserverList.h"
#include "Base/Scheduler.h"
#include "Platform/RunningApplication.h"
#include "Settings/SettingsView.h"
#include "Shared/SettingsTab.h"
#include "Shared/UI/SettingsSelection.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppState;
class ClipboardController;
class ConfigStore;
class SettingsWindowController;

// The settings window itself: reports its close, its moves and its key-window changes to the
// controller that owns it.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    SettingsWindow(SettingsWindowController& controller, QWidget* content);
    SettingsView* view() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPointer<SettingsWindowController> m_controller;
};

// Owns the settings window: builds it on the first show and releases it on every close, places it
// on the display under the pointer, remembers its frame, focuses the search field on Command-F
// (Qt's Ctrl+F), tells the navigation state whether the window can be seen, and brings the
// window back after a system prompt took the keyboard from it. Main thread.
class SettingsWindowController : public QObject {
    Q_OBJECT
public:
    static inline const QString windowID = QStringLiteral("TovraneSettings");
    // Where the window's frame is kept in the program's user defaults.
    static inline const QString frameKey = QStringLiteral("SettingsWindow");
    // The applications that show system prompts: the Mac's prompt hosts on the simulated desktop,
    // and on X11 the desktop-file IDs of the polkit authentication agents and the keyring prompter.
    static const QSet<QString>& systemPromptHosts();
    static constexpr double promptKeyWindowSeconds = 2.0;
    static constexpr double promptReturnSeconds = 0.08;

    SettingsWindowController(ConfigStore& configStore, AppState& state, ClipboardController* clipboard);
    ~SettingsWindowController() override;

    ConfigStore& configStore;
    AppState& state;
    ClipboardController* const clipboard;
    SettingsSelection& selection() { return *m_selection; }

    // Called with true after every show and with false when the window closes.
    std::function<void(bool)> onVisibilityChanged;
    // The version of a newer release, when one is known (the footer's hint).
    std::function<std::optional<QString>()> availableUpdate;
    // Pages built so far (the finished pages from the start); the others show a placeholder.
    std::map<SettingsTab::Case, SettingsView::PageBuilder> pages;
    // Starts the permission guide for one permission (the shell's guide).
    std::function<void(SettingsPermission)> startPermissionGuide;
    // What the performance and file search pages show (see SettingsView::Services).
    std::shared_ptr<PerformanceMonitor> performance;
    std::shared_ptr<FileIndexing> fileIndex;
    std::shared_ptr<ContentIndexing> contentIndex;
    std::shared_ptr<DisplayModelSource> displays;
    // What the general page uses (see SettingsView::Services).
    UpdaterLink* updater = nullptr;
    std::function<void(const std::vector<PermissionKind>&)> startPermissionGuides;
    std::function<void(bool showSettings)> relaunch;

    // Shows the window on `tab` (or the page shown last) on the display under `at` (window-system
    // coordinates).
    void show(std::optional<SettingsTab> tab, Point at);

    SettingsWindow* window() const { return m_window; }
    bool waitingForSystemPrompt() const { return m_waitingForSystemPrompt; }

    // The window is closing (the window reports it).
    void windowWillClose(SettingsWindow* window);
    void tearDownWindowResources();

private:
    friend class SettingsWindow;
    void installSystemPromptRestoreObservers(SettingsWindow* window);
    void windowKeyChanged(bool key);
    void saveFrame();
    bool windowOnScreen() const;
    void bringBackLater();
    void updateOcclusion();
    void scheduleOcclusionCheck();

    std::unique_ptr<SettingsSelection> m_selection;
    QPointer<SettingsWindow> m_window;
    std::vector<Subscription> m_workspaceObservers;
    std::optional<Duration> m_lastResignedKeyAt;
    bool m_waitingForSystemPrompt = false;
    QPointer<QObject> m_keyMonitor;
    std::optional<RunningApplication> m_front;
    bool m_restoringFrame = false;
    std::shared_ptr<SettingsWindowController*> m_self;
};
