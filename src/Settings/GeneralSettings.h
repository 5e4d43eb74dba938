#pragma once

#include "Settings/SearchableForm.h"
#include "Shared/PermissionKind.h"

#include <QString>

#include <functional>
#include <vector>

class AppState;
class ConfigStore;
class NativeTilingStatus;
class PasteboardPermissionRow;
class PermissionRow;
class QPushButton;
class QLabel;
class SettingsPageHeader;
class StyledButton;
class TilingConflictRow;
class UpdateRow;
class UpdaterLink;
class UserDefaults;

// The general page: whether the program has what it needs and the one click that asks for the
// rest, the permission rows and the restart link, the clash with the system's own edge tiling,
// the login item, the interface language, the anonymous statistics and the update row with the
// switch for automatic checks. It keeps nothing of its own: refresh() reads everything again.
class GeneralSettings : public SearchableForm {
    Q_OBJECT
public:
    // Where "发送匿名统计" is kept in the program's user defaults (on when absent).
    static inline const QString statsKey = QStringLiteral("stats.enabled");

    // What the page asks of the shell.
    struct Links {
        // Starts the permission guide for the listed permissions.
        std::function<void(const std::vector<PermissionKind>&)> startGuide;
        // Ends the program and starts it again, reopening the settings window when asked
        // (AppState::relaunch when none).
        std::function<void(bool showSettings)> relaunch;
    };

    GeneralSettings(ConfigStore& configStore, AppState& state, UpdaterLink& updater, NativeTilingStatus& tiling,
                    std::function<bool()> dragToSnap, UserDefaults& defaults, Links links, QWidget* parent = nullptr);
    void refresh() override;

    // The required permissions not granted, in the order accessibility, input monitoring,
    // pasteboard (Full Disk Access is optional and never listed).
    std::vector<PermissionKind> missingPermissions() const;

    SettingsPageHeader* header() const { return m_header; }
    QLabel* sealMark() const { return m_seal; }
    QLabel* warningMark() const { return m_triangle; }
    QPushButton* grantAllButton() const { return m_grantAll; }
    PermissionRow* accessibilityRow() const { return m_accessibility; }
    PermissionRow* inputMonitoringRow() const { return m_inputMonitoring; }
    PasteboardPermissionRow* pasteboardRow() const { return m_pasteboard; }
    PermissionRow* fullDiskAccessRow() const { return m_fullDiskAccess; }
    QWidget* notRunningWarning() const { return m_notRunning; }
    StyledButton* relaunchLink() const { return m_relaunch; }
    TilingConflictRow* conflictRow() const { return m_conflict; }
    SettingsSwitchRow* loginRow() const { return m_login; }
    SettingsPickerRow* languageRow() const { return m_language; }
    SettingsSwitchRow* statsRow() const { return m_stats; }
    UpdateRow* updateRow() const { return m_update; }
    SettingsSwitchRow* autoUpdateRow() const { return m_autoUpdate; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startGuide(const std::vector<PermissionKind>& kinds);
    void relaunch(bool showSettings);
    void chooseLanguage(int index);

    AppState& m_state;
    NativeTilingStatus& m_tiling;
    UserDefaults& m_defaults;
    Links m_links;
    SettingsPageHeader* m_header;
    QLabel* m_seal;
    QLabel* m_triangle;
    QPushButton* m_grantAll;
    PermissionRow* m_accessibility;
    PermissionRow* m_inputMonitoring;
    PasteboardPermissionRow* m_pasteboard;
    PermissionRow* m_fullDiskAccess;
    QWidget* m_notRunning;
    StyledButton* m_relaunch;
    TilingConflictRow* m_conflict;
    SettingsSwitchRow* m_login;
    SettingsPickerRow* m_language;
    SettingsSwitchRow* m_stats;
    UpdateRow* m_update;
    SettingsSwitchRow* m_autoUpdate;
};
