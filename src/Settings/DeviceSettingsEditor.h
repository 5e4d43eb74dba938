#pragma once

#include "Settings/SearchableForm.h"
#include "Shared/Config/MouseDeviceSettings.h"
#include "Shared/UI/SettingsBinding.h"

#include <functional>

class QLabel;
class QSlider;
class QSpinBox;
class StyledButton;

// The five pointer and wheel rows of one mouse's settings (or of every mouse's): acceleration,
// speed on 18 steps (following the system's tracking speed while none is set), wheel direction,
// line scrolling and lines per notch. Anchored only when searchable, so that several can share
// a page.
class InfoRow;

class DeviceSettingsEditor : public SettingsFormRow {
    Q_OBJECT
public:
    DeviceSettingsEditor(SettingsBinding<MouseDeviceSettings> settings, std::function<double()> systemSpeed, bool searchable,
                         QWidget* parent = nullptr);
    void refresh() override;

    // The text under "指针速度".
    QString speedDetail() const;
    // The slider's position (0 … 17); a write takes the nearest whole position, clamped.
    SettingsBinding<double> speedStep() const;

    QWidget* speedRow() const { return m_speedRow; }
    QWidget* linesRow() const { return m_linesRow; }
    QSlider* speedSlider() const { return m_slider; }
    QLabel* speedDetailLabel() const { return m_detail; }
    StyledButton* resetSpeed() const { return m_reset; }
    QLabel* linesText() const { return m_lines; }
    QSpinBox* linesStepper() const { return m_stepper; }
    SettingsSwitchRow* toggle(int row) const { return m_toggles[row]; }  // 0: rows 1, 3, 4 in order
    // Where the lines a notch scrolls are each application's own: the row that says so, in place of
    // the line-scrolling rows (hidden then); only in the searchable editor.
    InfoRow* lineScrolling() const { return m_lineScrolling; }

private:
    SettingsBinding<MouseDeviceSettings> m_settings;
    std::function<double()> m_systemSpeed;
    SettingsSwitchRow* m_toggles[3];
    QWidget* m_speedRow;
    QLabel* m_detail;
    StyledButton* m_reset;
    QSlider* m_slider;
    QWidget* m_linesRow;
    QLabel* m_lines;
    QSpinBox* m_stepper;
    InfoRow* m_lineScrolling = nullptr;
};
