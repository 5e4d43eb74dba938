#pragma once

#include "Base/ObserverList.h"
#include "Settings/SearchableForm.h"
#include "Settings/SymbolDetailRow.h"
#include "Shared/Config/WindowConfig.h"
#include "Shared/UI/SettingsBinding.h"

#include <QLabel>
#include <QString>

#include <functional>

class ConfigStore;
class NativeTilingStatus;
class QCheckBox;
class QPushButton;
class SettingsPageHeader;
class SettingsSelection;
class StyledButton;

// A key combination drawn as a key cap: callout size, medium weight, 8 × 3 points of padding over
// a rounded rectangle (radius 6) of the text colour at 7 %.
class KeyCapLabel : public QLabel {
    Q_OBJECT
public:
    explicit KeyCapLabel(const QString& keys, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The clash between drag-to-snap and the system's own edge-drag tiling: what it means now and,
// during a conflict, the buttons that switch the system's off or open its settings. `dragToSnap`
// tells whether the program's own drag snapping is in effect.
class TilingConflictRow : public SymbolDetailRow {
    Q_OBJECT
public:
    TilingConflictRow(NativeTilingStatus& tiling, std::function<bool()> dragToSnap, QWidget* parent = nullptr);
    void refresh() override;

    QString detail() const;
    bool conflict() const;

    QPushButton* disableButton() const { return m_disable; }
    StyledButton* openSettingsButton() const { return m_openSettings; }
    QWidget* noConflictLabel() const { return m_noConflict; }
    // Whether the symbol is drawn in orange (else the secondary colour).
    bool symbolWarns() const { return m_symbolWarns; }

private:
    NativeTilingStatus& m_tiling;
    std::function<bool()> m_dragToSnap;
    QWidget* m_actions;
    QPushButton* m_disable;
    StyledButton* m_openSettings;
    QWidget* m_noConflict;
    bool m_symbolWarns = false;
    bool m_symbolDrawn = false;
};

// The window page: the snapping switch, the fixed shortcuts, drag-to-snap with the warning about
// the system's own tiling, and snap assist.
class WindowSettings : public SearchableForm {
    Q_OBJECT
public:
    WindowSettings(ConfigStore& configStore, NativeTilingStatus& tiling, SettingsSelection& selection, QWidget* parent = nullptr);
    void refresh() override;

    SettingsPageHeader* header() const { return m_header; }
    QCheckBox* enabledSwitch() const { return m_enabled; }
    SettingsFormSection* shortcutsSection() const { return m_shortcuts; }
    SettingsFormSection* dragSection() const { return m_drag; }
    SettingsSwitchRow* dragToSnapRow() const { return m_dragToSnap; }
    SettingsSwitchRow* snapAssistRow() const { return m_snapAssist; }
    QWidget* warningRow() const { return m_warning; }
    QLabel* warningLabel() const { return m_warningText; }
    StyledButton* warningLink() const { return m_warningLink; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    ConfigStore& m_store;
    NativeTilingStatus& m_tiling;
    SettingsBinding<WindowConfig> m_config;
    SettingsPageHeader* m_header;
    QCheckBox* m_enabled;
    SettingsFormSection* m_shortcuts;
    SettingsFormSection* m_drag;
    SettingsSwitchRow* m_dragToSnap;
    SettingsSwitchRow* m_snapAssist;
    QWidget* m_warning;
    QLabel* m_warningText;
    StyledButton* m_warningLink;
};
