#pragma once

#include "Settings/SearchableForm.h"
#include "Shared/Config/MouseConfig.h"
#include "Shared/InputDevice.h"
#include "Shared/UI/SettingsBinding.h"

#include <QPointer>

#include <functional>
#include <vector>

class AppState;
class ConfigStore;
class DeviceSettingsEditor;
class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class SettingsPageHeader;
class ShortcutRecorderButton;
class ShortcutField;
class StyledButton;

// One side button: the pop-up of actions (the ones that act, a separator, then leaving the
// button alone) and, while "自定义快捷键…" is chosen, the chord it sends on a second line.
class SideButtonRow : public SettingsFormRow {
    Q_OBJECT
public:
    SideButtonRow(const QString& title, SettingsBinding<SideButtonSetting> setting, QWidget* parent = nullptr);
    void refresh() override;
    QComboBox* picker() const { return m_picker; }
    QWidget* shortcutLine() const { return m_shortcutLine; }
    ShortcutRecorderButton* recorder() const { return m_recorder; }
    // The picker's row of an action.
    int indexOf(SideButtonAction action) const;

private:
    SettingsBinding<SideButtonSetting> m_setting;
    QComboBox* m_picker;
    QWidget* m_shortcutLine;
    ShortcutRecorderButton* m_recorder;
};

// One connected mouse in the per-mouse list: the switch of its own settings and, while it has
// them, their editor indented under it.
class MouseEntryRow : public SettingsFormRow {
    Q_OBJECT
public:
    MouseEntryRow(const InputDevice& mouse, SettingsBinding<bool> custom, SettingsBinding<MouseDeviceSettings> settings,
                  std::function<double()> systemSpeed, QWidget* parent = nullptr);
    void refresh() override;
    QCheckBox* toggle() const { return m_toggle; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* stateLabel() const { return m_state; }
    DeviceSettingsEditor* editor() const { return m_editor; }
    const QString& key() const { return m_key; }
    // Says that the system refused this mouse's pointer speed (its driver keeps its own).
    void setSpeedRefused(bool refused);
    QLabel* refusedLabel() const { return m_refused; }
    // Says that the mouse keeps no wheel direction the program could set.
    void setDirectionFixed(bool fixed);
    QLabel* directionFixedLabel() const { return m_directionFixed; }

private:
    QString m_key;
    QLabel* m_refused;
    QLabel* m_directionFixed;
    SettingsBinding<bool> m_custom;
    QCheckBox* m_toggle;
    QLabel* m_name;
    QLabel* m_state;
    QWidget* m_indent;
    DeviceSettingsEditor* m_editor;
};

// The mouse page: the mouse switch, the pointer and wheel defaults, the cursor size with its
// permission row, settings per mouse, and the buttons.
class MouseSettings : public SearchableForm {
    Q_OBJECT
public:
    static constexpr double cursorMinimum = 1.0;
    static constexpr double cursorStep = 0.25;
    static constexpr int cursorPositions = 13;

    // `startFullDiskAccessGuide` starts the permission guide for Full Disk Access.
    MouseSettings(ConfigStore& configStore, AppState& state, std::function<void()> startFullDiskAccessGuide,
                  QWidget* parent = nullptr);
    void refresh() override;

    // The cursor size shown: the program's own while it keeps one, else the system's; a write
    // goes to the system first and is kept by the program only when the system refuses it.
    SettingsBinding<double> cursorScale() const;
    SettingsBinding<bool> customBinding(const InputDevice& mouse) const;
    SettingsBinding<MouseDeviceSettings> binding(const InputDevice& mouse) const;

    SettingsPageHeader* header() const { return m_header; }
    QCheckBox* enabledSwitch() const { return m_enabled; }
    SettingsFormSection* pointerSection() const { return m_pointer; }
    SettingsFormSection* cursorSection() const { return m_cursor; }
    SettingsFormSection* perMouseSection() const { return m_perMouse; }
    SettingsFormSection* buttonsSection() const { return m_buttons; }
    DeviceSettingsEditor* defaultsEditor() const { return m_defaults; }
    QSlider* cursorSlider() const { return m_cursorSlider; }
    QLabel* cursorDetail() const { return m_cursorDetail; }
    QWidget* permissionRow() const { return m_permission; }
    StyledButton* grantButton() const { return m_grant; }
    QLabel* permissionText() const { return m_permissionText; }
    QLabel* noMouseHint() const { return m_noMouse; }
    const std::vector<QPointer<MouseEntryRow>>& mouseRows() const { return m_mouseRows; }
    SideButtonRow* sideButton(bool forward) const { return forward ? m_forward : m_back; }

private:
    void rebuildMice(const std::vector<InputDevice>& mice);

    ConfigStore& m_store;
    AppState& m_state;
    SettingsBinding<MouseConfig> m_config;
    SettingsPageHeader* m_header;
    QCheckBox* m_enabled;
    SettingsFormSection* m_pointer;
    SettingsFormSection* m_cursor;
    SettingsFormSection* m_perMouse;
    SettingsFormSection* m_buttons;
    DeviceSettingsEditor* m_defaults;
    QSlider* m_cursorSlider;
    QLabel* m_cursorDetail;
    QWidget* m_permission;
    QLabel* m_permissionText;
    StyledButton* m_grant;
    QLabel* m_noMouse;
    std::vector<InputDevice> m_mice;
    bool m_miceBuilt = false;
    std::vector<QPointer<MouseEntryRow>> m_mouseRows;
    SideButtonRow* m_back;
    SideButtonRow* m_forward;
};
