#pragma once

#include "Base/Published.h"
#include "Settings/SearchableForm.h"
#include "Shared/Config/ClipboardConfig.h"
#include "Shared/UI/SettingsBinding.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class AppState;
class ClipboardStore;
class ClipboardSyncService;
class ClipboardSyncSettingsSections;
class SyncSettingsUIState;
class ConfigStore;
class ExcludedAppsEditor;
class InfoRow;
class PasteboardPermissionRow;
class QCheckBox;
class QLabel;
class QPushButton;
class SettingsPageHeader;
class SettingsRowLabel;
class ShortcutField;

// What the clipboard page shows beyond the configuration: the one-line outcome of a backup or a
// restore, gone 5 s after it appeared (a newer one replaces it at once and gets its own 5 s), and
// whether a backup or restore started from the page is still running. It belongs to the settings
// window, so that a result arriving after the page was left still lands. Main thread.
class ClipboardSettingsUIState : public QObject {
    Q_OBJECT
public:
    static constexpr double messageSeconds = 5.0;

    explicit ClipboardSettingsUIState(QObject* parent = nullptr);
    // The window's state (made on first use as a child of `window`).
    static ClipboardSettingsUIState* of(QObject* window);

    Published<std::optional<QString>> backupMessage;
    // A backup or restore of the page is running: both buttons wait for its result.
    Published<bool> operationRunning{false};

    void show(const QString& message);

private:
    quint64 m_generation = 0;
};

// The clipboard page: recording on or off, the two shortcuts, how much is kept, pasting and the
// panel, sharing, and the privacy and data rows with backup, restore, reveal and clearing.
class ClipboardSettings : public SearchableForm {
    Q_OBJECT
public:
    static const std::vector<int>& maxItemsOptions();
    static const std::vector<int>& maxDaysOptions();

    // `ui` outlives the page; `startPasteboardGuide` starts the permission guide for the pasteboard.
    // With a sharing service the sharing sections take block 5 (`syncUI` outlives the page too;
    // `onCopyInviteCode` answers whether the pasteboard took the code).
    ClipboardSettings(ConfigStore& configStore, ClipboardStore& store, AppState& state, ClipboardSettingsUIState& ui,
                      std::function<void()> startPasteboardGuide, ClipboardSyncService* sync = nullptr,
                      SyncSettingsUIState* syncUI = nullptr, std::function<bool(const QString&)> onCopyInviteCode = {},
                      QWidget* parent = nullptr);
    ~ClipboardSettings() override;
    void refresh() override;

    QString openingHint() const;
    static std::optional<QString> shortcutValidation(const WinShortcut& shortcut, const std::optional<WinShortcut>& other);

    void exportBackup();
    void restoreBackup();
    void confirmClear();

    SettingsPageHeader* header() const { return m_header; }
    QCheckBox* enabledSwitch() const { return m_enabled; }
    SettingsFormSection* permissionSection() const { return m_permissionSection; }
    PasteboardPermissionRow* permissionRow() const { return m_permission; }
    SettingsFormSection* shortcutsSection() const { return m_shortcuts; }
    SettingsFormSection* recordingSection() const { return m_recording; }
    SettingsFormSection* pastingSection() const { return m_pasting; }
    SettingsFormSection* sharingSection() const { return m_sharing; }
    ClipboardSyncSettingsSections* syncSections() const { return m_syncSections; }
    SettingsFormSection* privacySection() const { return m_privacy; }
    QWidget* openShortcutRow() const { return m_openRow; }
    SettingsRowLabel* openShortcutLabel() const { return m_openLabel; }
    ShortcutField* openShortcut() const { return m_open; }
    ShortcutField* pastePlainShortcut() const { return m_pastePlain; }
    SettingsPickerRow* maxItemsPicker() const { return m_maxItems; }
    SettingsPickerRow* maxDaysPicker() const { return m_maxDays; }
    QLabel* savedCount() const { return m_saved; }
    InfoRow* privacyRow() const { return m_privacyRow; }
    ExcludedAppsEditor* excludedApps() const { return m_excluded; }
    QPushButton* exportButton() const { return m_export; }
    QPushButton* restoreButton() const { return m_restore; }
    QLabel* messageLine() const { return m_message; }
    QPushButton* revealButton() const { return m_reveal; }
    QPushButton* clearButton() const { return m_clear; }

private:
    void flushStore();
    void scheduleRefresh();

    ConfigStore& m_store;
    ClipboardStore& m_history;
    AppState& m_state;
    QPointer<ClipboardSettingsUIState> m_ui;
    SettingsBinding<ClipboardConfig> m_config;
    SettingsPageHeader* m_header;
    QCheckBox* m_enabled;
    SettingsFormSection* m_permissionSection;
    PasteboardPermissionRow* m_permission;
    SettingsFormSection* m_shortcuts;
    QWidget* m_openRow;
    SettingsRowLabel* m_openLabel;
    ShortcutField* m_open;
    ShortcutField* m_pastePlain;
    SettingsFormSection* m_recording;
    SettingsPickerRow* m_maxItems;
    SettingsPickerRow* m_maxDays;
    QLabel* m_saved;
    SettingsFormSection* m_pasting;
    SettingsFormSection* m_sharing;
    ClipboardSyncSettingsSections* m_syncSections = nullptr;
    SettingsFormSection* m_privacy;
    InfoRow* m_privacyRow;
    ExcludedAppsEditor* m_excluded;
    QPushButton* m_export;
    QPushButton* m_restore;
    QLabel* m_message;
    QPushButton* m_reveal;
    QPushButton* m_clear;
    bool m_refreshScheduled = false;
    std::vector<Subscription> m_subscriptions;
};
