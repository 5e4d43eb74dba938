#include "Settings/DeviceSettingsEditor.h"

#include "Platform/DesktopKeys.h"
#include "Settings/SettingsPageKit.h"
#include "Shared/Config/PointerSpeed.h"
#include "Shared/Localization.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/InfoRow.h"
#include "Shared/UI/SettingsAnchor.h"
#include "Shared/UI/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace SettingsPageKit;

namespace {

QHBoxLayout* deviceRowLayout(QWidget* row)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    return layout;
}

}  // namespace

DeviceSettingsEditor::DeviceSettingsEditor(SettingsBinding<MouseDeviceSettings> settings, std::function<double()> systemSpeed,
                                           bool searchable, QWidget* parent)
    : SettingsFormRow(parent), m_settings(std::move(settings)), m_systemSpeed(std::move(systemSpeed))
{
    setObjectName(QStringLiteral("DeviceSettingsEditor"));
    auto anchor = [searchable](QWidget* w, SettingsItem::ID id) { return searchable ? settingsAnchor(w, id) : w; };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    m_toggles[0] = new SettingsSwitchRow(L("指针不加速"), L("指针移动多远只看鼠标移动多远，跟快慢无关"),
                                         m_settings.field(&MouseDeviceSettings::linearPointer), this);
    column->addWidget(anchor(m_toggles[0], SettingsItem::ID::linearPointer));

    m_speedRow = new QWidget(this);
    {
        auto* row = deviceRowLayout(m_speedRow);
        auto* label = new QVBoxLayout;
        label->setSpacing(2);
        label->addWidget(new QLabel(L("指针速度"), m_speedRow));
        auto* second = new QHBoxLayout;
        second->setSpacing(6);
        m_detail = plainLabel(QString(), m_speedRow, true, Theme::callout());
        second->addWidget(m_detail);
        m_reset = linkButton(L("恢复成系统的跟踪速度"), m_speedRow);
        m_reset->setFont(Theme::callout());
        second->addWidget(m_reset);
        second->addStretch(1);
        label->addLayout(second);
        row->addLayout(label, 1);
        auto* control = new QHBoxLayout;
        control->setSpacing(8);
        auto* slow = plainLabel(L("慢"), m_speedRow, true, Theme::caption());
        m_slider = new QSlider(Qt::Horizontal, m_speedRow);
        m_slider->setRange(0, int(PointerSpeed::steps.size()) - 1);
        m_slider->setSingleStep(1);
        m_slider->setPageStep(1);
        m_slider->setFixedWidth(180);
        m_slider->setAccessibleName(L("指针速度"));
        auto* fast = plainLabel(L("快"), m_speedRow, true, Theme::caption());
        control->addWidget(slow);
        control->addWidget(m_slider);
        control->addWidget(fast);
        row->addLayout(control);
        connect(m_slider, &QSlider::valueChanged, this, [this](int v) { speedStep().set(double(v)); });
        connect(m_reset, &QAbstractButton::clicked, this,
                [this] { m_settings.field(&MouseDeviceSettings::pointerSpeed).set(std::nullopt); });
    }
    column->addWidget(anchor(m_speedRow, SettingsItem::ID::pointerSpeed));

    // Where the desktop's applications keep their own habits, the program turns no wheel event
    // round: the direction is set on each mouse itself, and the lines a notch scrolls are each
    // application's own.
    const bool wheelIsTheDesktops = !DesktopKeys::current().remapsOtherApplications();
    m_toggles[1] = new SettingsSwitchRow(
        L("滚轮方向和 Windows 一致"),
        wheelIsTheDesktops ? L("滚轮往下转，内容往上走。改的是鼠标自己的设置，关掉或退出 Tovrane 时恢复原来的方向")
                           : L("滚轮往下转，内容往上走"),
        m_settings.field(&MouseDeviceSettings::windowsScrollDirection), this);
    column->addWidget(anchor(m_toggles[1], SettingsItem::ID::scrollDirection));
    m_toggles[2] = new SettingsSwitchRow(L("按行滚动"), L("每转一格滚动固定的行数，没有滚动加速"),
                                         m_settings.field(&MouseDeviceSettings::linearScroll), this);
    if (wheelIsTheDesktops) {
        m_toggles[2]->hide();
        column->addWidget(m_toggles[2]);
        if (searchable) {
            m_lineScrolling = new InfoRow(QStringLiteral("computermouse"), L("按行滚动"),
                                          L("这台电脑的滚轮本来就没有滚动加速，每转一格滚几行由各个应用自己决定，Tovrane 改不了"),
                                          this);
            column->addWidget(anchor(m_lineScrolling, SettingsItem::ID::linearScroll));
        }
    } else {
        column->addWidget(anchor(m_toggles[2], SettingsItem::ID::linearScroll));
    }

    m_linesRow = new QWidget(this);
    {
        auto* row = deviceRowLayout(m_linesRow);
        row->addWidget(new QLabel(L("每格滚动"), m_linesRow), 1);
        auto* control = new QHBoxLayout;
        control->setSpacing(8);
        m_lines = plainLabel(QString(), m_linesRow, true, Theme::monospacedDigits(QFont()));
        m_stepper = new QSpinBox(m_linesRow);
        m_stepper->setRange(1, 10);
        m_stepper->setSingleStep(1);
        m_stepper->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        m_stepper->setAccessibleName(L("每格滚动"));
        control->addWidget(m_lines);
        control->addWidget(m_stepper);
        row->addLayout(control);
        connect(m_stepper, &QSpinBox::valueChanged, this,
                [this](int v) { m_settings.field(&MouseDeviceSettings::scrollLines).set(v); });
    }
    if (wheelIsTheDesktops) {
        m_linesRow->hide();
        column->addWidget(m_linesRow);
    } else {
        column->addWidget(anchor(m_linesRow, SettingsItem::ID::scrollLines));
    }
    refresh();
}

QString DeviceSettingsEditor::speedDetail() const
{
    if (const auto speed = m_settings.get().pointerSpeed) return PointerSpeed::describe(*speed);
    return L("跟系统的跟踪速度一样（%@）", PointerSpeed::describe(m_systemSpeed()));
}

SettingsBinding<double> DeviceSettingsEditor::speedStep() const
{
    auto settings = m_settings;
    auto system = m_systemSpeed;
    return {[settings, system] { return double(PointerSpeed::nearestStep(settings.get().pointerSpeed.value_or(system()))); },
            [settings](const double& x) {
                const double rounded = std::isnan(x) ? 0 : std::round(x);
                const int i = int(std::clamp(rounded, 0.0, double(PointerSpeed::steps.size() - 1)));
                settings.field(&MouseDeviceSettings::pointerSpeed).set(PointerSpeed::steps[size_t(i)]);
            }};
}

void DeviceSettingsEditor::refresh()
{
    const MouseDeviceSettings s = m_settings.get();
    m_detail->setText(speedDetail());
    m_reset->setVisible(s.pointerSpeed.has_value());
    const int step = int(speedStep().get());
    if (m_slider->value() != step && !m_slider->isSliderDown()) {
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(step);
    }
    m_speedRow->setEnabled(s.linearPointer);
    m_lines->setText(L("%ld 行", s.scrollLines));
    if (m_stepper->value() != s.scrollLines) {
        const QSignalBlocker blocker(m_stepper);
        m_stepper->setValue(s.scrollLines);
    }
    m_linesRow->setEnabled(s.linearScroll);
}
