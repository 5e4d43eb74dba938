#pragma once

#include "App/StatusMenuLinks.h"
#include "Base/Geometry.h"
#include "Base/ObserverList.h"
#include "Shared/CaptureMode.h"
#include "Shared/Config/PerformanceConfig.h"

#include <QMenu>
#include <QStyle>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ActiveMenuTracker;
class AppState;
class ConfigStore;
class StatusItem;

// The program's item in the status bar and its menu. The item shows the brand glyph, or the live
// performance read-out when it is switched on, in its attention form while a permission is
// missing or the event tap is not running; it redraws only what changed. The menu is rebuilt from
// the state of the moment each time it is about to open. Main thread; one for the life of the
// process.
class StatusMenu final : public QObject {
public:
    // What decides a full redraw: whether the read-out shows, and the fields that shape it.
    struct LayoutKey {
        bool active = false;
        PerformanceConfig::VisualSignature visual;
        bool operator==(const LayoutKey&) const = default;
    };
    // What the image shows.
    struct ImageKey {
        bool active = false;
        bool needsAttention = false;
        std::optional<PerformanceVisualKey> visual;
        bool operator==(const ImageKey&) const = default;
    };
    // What the accessibility value was set from.
    struct AccessibilityKey {
        bool allGood = false;
        QStringList values;
        bool operator==(const AccessibilityKey&) const = default;
    };
    // The process-wide services the menu calls besides the clipboard controller.
    struct Neighbours {
        PerformanceLink& performance;
        UpdaterLink& updater;
        ScreenPinsLink& pins;
    };

    StatusMenu(ConfigStore& configStore, AppState& state, ClipboardLink& clipboard, ActiveMenuTracker* activeMenus,
               std::function<void()> openSettings, std::function<void()> openPerformance, std::function<void()> openClipboard,
               std::function<void(CaptureMode)> capture, Neighbours neighbours);
    ~StatusMenu() override;

    // Brings the item's image, length, tool tip and accessibility texts up to date.
    void updateIcon();
    // The tool tip's text, built when it is wanted.
    QString toolTipText() const;

    // The menu's delegate: before it shows (rebuild), as it opens and after it closed.
    void menuNeedsUpdate(QMenu* menu);
    void menuWillOpen(QMenu* menu);
    void menuDidClose(QMenu* menu);

    // The menu's actions.
    void showPerformance();
    void showUpdate();
    void showSettings();
    void toggleKeyboard();
    void toggleMouse();
    void toggleClipboard();
    void showClipboard();
    void toggleClipboardPause();
    void toggleClipboardSyncPause();
    void startCapture();
    void readText();
    void pinClipboard();
    void restorePinInteraction();
    void closePins();
    void checkForUpdates();
    void quit();

    StatusItem& item() const { return *m_item; }
    QMenu* menu() const { return m_menu.get(); }
    // The dashboard while the menu shows one.
    PerformanceDashboardView* dashboard() const { return m_dashboard.data(); }

private:
    // The metric lines of the accessibility value and the tool tip.
    QStringList metricLines() const;
    QAction* addItem(QMenu& menu, const QString& title, const QString& symbol, void (StatusMenu::*action)());

    std::unique_ptr<StatusItem> m_item;
    ConfigStore& m_configStore;
    AppState& m_state;
    ClipboardLink& m_clipboard;
    std::function<void()> m_openSettings;
    std::function<void()> m_openPerformance;
    PerformanceLink& m_performance;
    QPointer<PerformanceDashboardView> m_dashboard;
    ActiveMenuTracker* m_activeMenus;
    PerformanceConfig m_performanceConfig;
    std::function<void()> m_openClipboard;
    std::function<void(CaptureMode)> m_capture;
    std::vector<Subscription> m_subscriptions;
    std::optional<LayoutKey> m_lastLayoutKey;
    std::optional<ImageKey> m_lastImageKey;
    std::optional<bool> m_lastAllGood;
    std::optional<AccessibilityKey> m_lastAccessibilityKey;
    std::optional<int> m_toolTipTag;
    Subscription m_screenObserver;

    UpdaterLink& m_updater;
    ScreenPinsLink& m_pins;
    // Declared before the menu, which uses it until it is gone.
    std::unique_ptr<QStyle> m_menuStyle;
    std::unique_ptr<QMenu> m_menu;
    QPointer<QMenu> m_quickActions;
    // Guards the hops to the main queue: last, so that it ends first.
    Lifetime m_lifetime;
};
