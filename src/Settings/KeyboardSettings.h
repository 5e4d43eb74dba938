#pragma once

#include "Settings/SearchableForm.h"
#include "Shared/CaptureMode.h"
#include "Shared/Config/KeyboardConfig.h"
#include "Shared/InputDevice.h"
#include "Shared/UI/SettingsBinding.h"

#include <QPointer>

#include <optional>
#include <vector>

class AppState;
class ConfigStore;
class ExcludedAppsEditor;
class QCheckBox;
class QLabel;
class QPushButton;
class SettingsPageHeader;
class ShortcutField;
class StyledButton;

// The Windows or Mac choice of one keyboard: the "keyboard" symbol and the keyboard's name, then
// two segments.
class KeyboardLayoutRow : public SettingsFormRow {
    Q_OBJECT
public:
    KeyboardLayoutRow(const InputDevice& keyboard, SettingsBinding<KeyboardLayoutKind> layout, QWidget* parent = nullptr);
    void refresh() override;
    QLabel* nameLabel() const { return m_name; }
    QPushButton* segment(KeyboardLayoutKind kind) const { return kind == KeyboardLayoutKind::windows ? m_windows : m_mac; }

private:
    SettingsBinding<KeyboardLayoutKind> m_layout;
    QLabel* m_name;
    QPushButton* m_windows;
    QPushButton* m_mac;
};

// The default save folder of captures: the folder's name (or "每次询问"), "选择…", and the reset
// chip while a folder is set.
class CaptureSaveDirectoryField : public SettingsFormRow {
    Q_OBJECT
public:
    explicit CaptureSaveDirectoryField(SettingsBinding<QString> directory, QWidget* parent = nullptr);
    void refresh() override;
    QLabel* text() const { return m_text; }
    StyledButton* choose() const { return m_choose; }
    StyledButton* reset() const { return m_reset; }

private:
    void chooseFolder();

    SettingsBinding<QString> m_directory;
    QLabel* m_text;
    StyledButton* m_choose;
    StyledButton* m_reset;
};

// The keyboard page: the remapping switch, the keyboards' layouts, the four rule groups, the two
// capture shortcuts with the save folder, and the applications left alone.
class KeyboardSettings : public SearchableForm {
    Q_OBJECT
public:
    KeyboardSettings(ConfigStore& configStore, AppState& state, QWidget* parent = nullptr);
    void refresh() override;

    // The layout a keyboard's picker shows and writes: its entry, else Mac for Apple's vendor
    // numbers, else the global layout; a write sets that one entry only.
    SettingsBinding<KeyboardLayoutKind> layoutBinding(const InputDevice& keyboard) const;
    // The check of a capture shortcut against the other action's.
    static std::optional<QString> captureValidation(const WinShortcut& shortcut, const std::optional<WinShortcut>& other);

    SettingsPageHeader* header() const { return m_header; }
    QCheckBox* enabledSwitch() const { return m_enabled; }
    SettingsFormSection* modeSection() const { return m_mode; }
    SettingsFormSection* rulesSection() const { return m_rules; }
    SettingsFormSection* captureSection() const { return m_capture; }
    SettingsFormSection* exceptionsSection() const { return m_exceptions; }
    QLabel* noKeyboardHint() const { return m_hint; }
    const std::vector<QPointer<KeyboardLayoutRow>>& keyboardRows() const { return m_keyboardRows; }
    ShortcutField* captureField(CaptureMode mode) const { return mode == CaptureMode::image ? m_image : m_text; }
    CaptureSaveDirectoryField* saveDirectoryField() const { return m_saveDirectory; }
    ExcludedAppsEditor* excludedApps() const { return m_excluded; }

private:
    void rebuildKeyboards(const std::vector<InputDevice>& keyboards);

    ConfigStore& m_store;
    AppState& m_state;
    SettingsBinding<KeyboardConfig> m_config;
    SettingsPageHeader* m_header;
    QCheckBox* m_enabled;
    SettingsFormSection* m_mode;
    SettingsFormSection* m_rules;
    SettingsFormSection* m_capture;
    SettingsFormSection* m_exceptions;
    QLabel* m_hint;
    std::vector<InputDevice> m_keyboards;
    std::vector<QPointer<KeyboardLayoutRow>> m_keyboardRows;
    ShortcutField* m_image;
    ShortcutField* m_text;
    CaptureSaveDirectoryField* m_saveDirectory;
    ExcludedAppsEditor* m_excluded;
};
