#include "Settings/MouseSettings.h"

#include "Platform/DesktopActions.h"
#include "Platform/DesktopKeys.h"
#include "Mouse/CursorSizeController.h"
#include "Platform/HostServices.h"
#include "Settings/DesktopBindingRow.h"
#include "Settings/DeviceSettingsEditor.h"
#include "Settings/SettingsPageKit.h"
#include "Shared/UI/InfoRow.h"
#include "Shared/AppState.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/Config/PointerSpeed.h"
#include "Shared/Localization.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/InfoRow.h"
#include "Shared/UI/SettingsAnchor.h"
#include "Shared/UI/SettingsPageHeader.h"
#include "Shared/UI/ShortcutRecorderButton.h"
#include "Shared/UI/Theme.h"
#include "Shared/DesktopWords.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace SettingsPageKit;

namespace {

// The cursor slider's position of a size, and the size of a position.
int cursorPosition(double scale)
{
    const double steps = std::round((scale - MouseSettings::cursorMinimum) / MouseSettings::cursorStep);
    return int(std::clamp(std::isnan(steps) ? 0.0 : steps, 0.0, double(MouseSettings::cursorPositions - 1)));
}

double cursorSize(int position) { return MouseSettings::cursorMinimum + MouseSettings::cursorStep * position; }

// Why the desktop cannot do what a side-button choice asks of it; empty when it can, or when the
// choice is the program's own.
QString unavailableReason(SideButtonAction::Case action)
{
    DesktopActions* desktop = DesktopActions::current();
    if (!desktop) return {};
    if (action == SideButtonAction::taskView) return desktop->unavailableReason(DesktopActions::Action::taskView);
    if (action == SideButtonAction::showDesktop) return desktop->unavailableReason(DesktopActions::Action::showDesktop);
    return {};
}

}  // namespace

SideButtonRow::SideButtonRow(const QString& title, SettingsBinding<SideButtonSetting> setting, QWidget* parent)
    : SettingsFormRow(parent), m_setting(std::move(setting)), m_picker(new QComboBox(this)), m_shortcutLine(new QWidget(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(6);
    auto* first = new QHBoxLayout;
    first->setSpacing(12);
    first->addWidget(new QLabel(title, this), 1);
    for (SideButtonAction::Case action : SideButtonAction::allCases) {
        if (action == SideButtonAction::none) continue;
        const QString text = DesktopKeys::current().text(SideButtonAction(action).title());
        const QString why = unavailableReason(action);
        m_picker->addItem(why.isEmpty() ? text : L("%@：%@", text, why), int(action));
        // A choice the desktop has no counterpart for says so and cannot be picked (a button set to
        // it before still shows it).
        if (!why.isEmpty())
            if (auto* model = qobject_cast<QStandardItemModel*>(m_picker->model()))
                model->item(m_picker->count() - 1)->setEnabled(false);
    }
    m_picker->insertSeparator(m_picker->count());
    m_picker->addItem(SideButtonAction(SideButtonAction::none).title(), int(SideButtonAction::none));
    m_picker->setAccessibleName(title);
    first->addWidget(m_picker);
    column->addLayout(first);

    auto* second = new QHBoxLayout(m_shortcutLine);
    second->setContentsMargins(20, 0, 0, 0);
    second->addWidget(plainLabel(L("按下这组键"), m_shortcutLine, true));
    second->addStretch(1);
    ShortcutRecorder recorder{
        [this] { return m_setting.get().shortcut; },
        [this](const std::optional<WinShortcut>& s) { m_setting.field(&SideButtonSetting::shortcut).set(s); },
        {}};
    m_recorder = recorder.makeButton(m_shortcutLine);
    nativeButtonHover(m_recorder);
    second->addWidget(m_recorder);
    column->addWidget(m_shortcutLine);

    connect(m_picker, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QVariant data = m_picker->itemData(index);
        if (!data.isValid()) return;
        m_setting.field(&SideButtonSetting::action).set(SideButtonAction(SideButtonAction::Case(data.toInt())));
    });
    refresh();
}

int SideButtonRow::indexOf(SideButtonAction action) const { return m_picker->findData(int(action.value())); }

void SideButtonRow::refresh()
{
    const SideButtonSetting setting = m_setting.get();
    const int index = indexOf(setting.action);
    if (m_picker->currentIndex() != index) {
        const QSignalBlocker blocker(m_picker);
        m_picker->setCurrentIndex(index);
    }
    m_shortcutLine->setVisible(setting.action == SideButtonAction::shortcut);
    m_recorder->setShortcut(setting.shortcut);
}

MouseEntryRow::MouseEntryRow(const InputDevice& mouse, SettingsBinding<bool> custom,
                             SettingsBinding<MouseDeviceSettings> settings, std::function<double()> systemSpeed, QWidget* parent)
    : SettingsFormRow(parent), m_key(mouse.key), m_custom(std::move(custom))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->setSpacing(12);
    auto* label = new QVBoxLayout;
    label->setSpacing(2);
    m_name = plainLabel(mouse.name, this);
    m_state = plainLabel(QString(), this, true, Theme::callout());
    label->addWidget(m_name);
    label->addWidget(m_state);
    m_refused = plainLabel(L("系统不让改这个鼠标的指针速度，它照旧按自己的设置移动"), this, true, Theme::callout());
    m_refused->setWordWrap(true);
    m_refused->hide();
    label->addWidget(m_refused);
    m_directionFixed = plainLabel(L("这个鼠标的驱动没有滚轮方向的设置，它照旧按原来的方向滚动"), this, true, Theme::callout());
    m_directionFixed->setWordWrap(true);
    m_directionFixed->hide();
    label->addWidget(m_directionFixed);
    first->addLayout(label, 1);
    m_toggle = new QCheckBox(this);
    m_toggle->setAccessibleName(mouse.name);
    first->addWidget(m_toggle, 0, Qt::AlignVCenter);
    column->addLayout(first);
    m_indent = new QWidget(this);
    auto* indent = new QHBoxLayout(m_indent);
    indent->setContentsMargins(28, 0, 0, 0);
    m_editor = new DeviceSettingsEditor(std::move(settings), std::move(systemSpeed), false, m_indent);
    indent->addWidget(m_editor);
    column->addWidget(m_indent);
    connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) {
        if (m_custom.get() != on) m_custom.set(on);
    });
    refresh();
}

void MouseEntryRow::setDirectionFixed(bool fixed)
{
    if (m_directionFixed->isVisibleTo(this) != fixed) m_directionFixed->setVisible(fixed);
}

void MouseEntryRow::setSpeedRefused(bool refused)
{
    if (m_refused->isVisibleTo(this) != refused) m_refused->setVisible(refused);
}

void MouseEntryRow::refresh()
{
    const bool custom = m_custom.get();
    if (m_toggle->isChecked() != custom) {
        const QSignalBlocker blocker(m_toggle);
        m_toggle->setChecked(custom);
    }
    m_state->setText(custom ? L("单独设置") : L("跟上面的设置一样"));
    m_indent->setVisible(custom);
}

MouseSettings::MouseSettings(ConfigStore& configStore, AppState& state, std::function<void()> startFullDiskAccessGuide,
                             QWidget* parent)
    : SearchableForm(parent), m_store(configStore), m_state(state), m_config(configSection(configStore, &AppConfig::mouse))
{
    setObjectName(QStringLiteral("MouseSettings"));
    m_enabled = headerSwitch(QString(), this);
    m_header = new SettingsPageHeader(SettingsTab::mouse, L("指针不加速，滚轮方向和手感跟 Windows 一致"), m_enabled);
    settingsAnchor(m_header, SettingsItem::ID::mouseEnabled);
    addHeader(m_header);
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { m_config.field(&MouseConfig::enabled).set(on); });
    // A session that keeps other programs' pointer and wheel from the program (Wayland) shows why,
    // not the controls.
    if (InfoRow* limit = sessionLimitRow(SessionAbilities::Ability::remapping)) {
        addSection()->add(limit);
        m_enabled->setEnabled(false);
    }

    AppState* appState = &m_state;
    const auto systemSpeed = [appState] { return appState->systemPointerSpeed.value(); };
    m_pointer = addSection(L("指针和滚轮"), L("只影响鼠标，触控板和妙控鼠标不受影响。"));
    m_defaults = m_pointer->add(new DeviceSettingsEditor(m_config.field(&MouseConfig::defaults), systemSpeed, true));

    m_cursor = addSection(L("光标"), DesktopWords::cursorSizeNote());
    {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(12);
        auto* label = new QVBoxLayout;
        label->setSpacing(2);
        label->addWidget(new QLabel(L("光标大小"), row));
        m_cursorDetail = plainLabel(QString(), row, true, Theme::callout());
        label->addWidget(m_cursorDetail);
        line->addLayout(label, 1);
        auto* control = new QHBoxLayout;
        control->setSpacing(8);
        m_cursorSlider = new QSlider(Qt::Horizontal, row);
        m_cursorSlider->setRange(0, cursorPositions - 1);
        m_cursorSlider->setPageStep(1);
        m_cursorSlider->setFixedWidth(180);
        m_cursorSlider->setAccessibleName(L("光标大小"));
        control->addWidget(plainLabel(L("小"), row, true, Theme::caption()));
        control->addWidget(m_cursorSlider);
        control->addWidget(plainLabel(L("大"), row, true, Theme::caption()));
        line->addLayout(control);
        settingsAnchor(m_cursor->add(row), SettingsItem::ID::cursorSize);
        connect(m_cursorSlider, &QSlider::valueChanged, this, [this](int position) {
            const double size = cursorSize(position);
            if (cursorScale().get() != size) cursorScale().set(size);
        });
    }
    m_permission = new QWidget;
    {
        auto* line = new QHBoxLayout(m_permission);
        line->setContentsMargins(0, 2, 0, 4);
        line->setSpacing(6);
        // Where the desktop has no lasting pointer size to store, the size holds while Tovrane runs.
        const bool lasting = CursorSizeController::systemScaleStorable();
        auto* text = plainLabel(
            lasting ? L("没有“完全磁盘访问权限”，改不了系统设置，光标只在 Tovrane 运行时变大。授权后重新启动 Tovrane 生效。")
                    : L("光标只在 Tovrane 运行时变大；退出 Tovrane 或改回最小时，恢复桌面原来的光标大小。"),
            m_permission, true, Theme::callout());
        text->setWordWrap(true);
        m_permissionText = text;
        line->addWidget(text, 1);
        m_grant = linkButton(L("去授权"), m_permission);
        m_grant->setFont(Theme::callout());
        line->addWidget(m_grant, 0, Qt::AlignVCenter);
        connect(m_grant, &QAbstractButton::clicked, this, [guide = std::move(startFullDiskAccessGuide)] {
            if (guide) guide();
        });
    }
    m_cursor->add(m_permission);
    m_grant->setVisible(CursorSizeController::systemScaleStorable());

    m_perMouse = addSection(L("按鼠标单独设置"), L("接了几个手感不同的鼠标时才需要。"));
    settingsAnchor(m_perMouse->headerLabel(), SettingsItem::ID::perMouse);
    m_noMouse = m_perMouse->add(plainLabel(L("没有检测到鼠标（需要“输入监控”权限）"), m_perMouse, true));

    m_buttons = addSection(L("按键"), L("用罗技、雷蛇等鼠标软件给侧键设了别的功能时，选“不处理”，侧键会原样交给它们。"));
    m_back = m_buttons->add(new SideButtonRow(L("后侧键（第 4 键）"), m_config.field(&MouseConfig::backButton)));
    settingsAnchor(m_back, SettingsItem::ID::sideButtons);
    m_forward = m_buttons->add(new SideButtonRow(L("前侧键（第 5 键）"), m_config.field(&MouseConfig::forwardButton)));
    if (DesktopKeys::current().remapsOtherApplications()) {
        settingsAnchor(m_buttons->add(new SettingsSwitchRow(L("Ctrl+滚轮缩放"), L("在网页、文档、图片里放大缩小"),
                                                            m_config.field(&MouseConfig::ctrlWheelZoom))),
                       SettingsItem::ID::ctrlWheelZoom);
    } else {
        // This desktop's applications zoom on Ctrl with the wheel themselves.
        settingsAnchor(m_buttons->add(new InfoRow(QStringLiteral("magnifyingglass"), L("Ctrl+滚轮缩放"),
                                                  L("这台电脑的应用本来就用 Ctrl+滚轮放大缩小网页、文档和图片"))),
                       SettingsItem::ID::ctrlWheelZoom);
    }
    refresh();
}

SettingsBinding<double> MouseSettings::cursorScale() const
{
    ConfigStore* store = &m_store;
    AppState* state = &m_state;
    return {[store, state] { return store->config().mouse.cursorScale.value_or(state->systemCursorScale.value()); },
            [store, state](const double& value) {
                if (CursorSizeController::shared().setSystemScale(value)) {
                    store->editConfig([](AppConfig& config) { config.mouse.cursorScale.reset(); });
                    state->systemCursorScale.set(CursorSizeController::systemScale());
                } else {
                    store->editConfig([&](AppConfig& config) { config.mouse.cursorScale = value; });
                }
            }};
}

SettingsBinding<bool> MouseSettings::customBinding(const InputDevice& mouse) const
{
    ConfigStore* store = &m_store;
    return {[store, key = mouse.key] { return store->config().mouse.devices.count(key) > 0; },
            [store, key = mouse.key](const bool& on) {
                store->editConfig([&](AppConfig& config) {
                    if (on)
                        config.mouse.devices[key] = config.mouse.defaults;
                    else
                        config.mouse.devices.erase(key);
                });
            }};
}

SettingsBinding<MouseDeviceSettings> MouseSettings::binding(const InputDevice& mouse) const
{
    ConfigStore* store = &m_store;
    return {[store, key = mouse.key] {
                const MouseConfig& config = store->config().mouse;
                const auto entry = config.devices.find(key);
                return entry != config.devices.end() ? entry->second : config.defaults;
            },
            [store, key = mouse.key](const MouseDeviceSettings& settings) {
                store->editConfig([&](AppConfig& config) { config.mouse.devices[key] = settings; });
            }};
}

void MouseSettings::rebuildMice(const std::vector<InputDevice>& mice)
{
    m_miceBuilt = true;
    m_mice = mice;
    for (const QPointer<MouseEntryRow>& row : m_mouseRows) {
        if (!row) continue;
        row->hide();
        row->setParent(nullptr);
        row->deleteLater();
    }
    m_mouseRows.clear();
    AppState* appState = &m_state;
    for (const InputDevice& mouse : mice)
        m_mouseRows.emplace_back(m_perMouse->add(new MouseEntryRow(mouse, customBinding(mouse), binding(mouse),
                                                                   [appState] { return appState->systemPointerSpeed.value(); })));
}

void MouseSettings::refresh()
{
    const MouseConfig config = m_store.config().mouse;
    if (m_enabled->isChecked() != config.enabled) {
        const QSignalBlocker blocker(m_enabled);
        m_enabled->setChecked(config.enabled);
    }
    for (SettingsFormSection* section : {m_pointer, m_perMouse, m_buttons}) section->setEnabled(config.enabled);
    const bool allowed = HostServices::current().service<SessionAbilities>()->allows(SessionAbilities::Ability::remapping);
    for (SettingsFormSection* section : {m_pointer, m_cursor, m_perMouse, m_buttons}) section->setVisible(allowed);

    const double scale = cursorScale().get();
    m_cursorDetail->setText(PointerSpeed::describe(scale));
    if (!m_cursorSlider->isSliderDown() && m_cursorSlider->value() != cursorPosition(scale)) {
        const QSignalBlocker blocker(m_cursorSlider);
        m_cursorSlider->setValue(cursorPosition(scale));
    }
    m_permission->setVisible(config.cursorScale.has_value());

    const std::vector<InputDevice> mice = m_state.mice.value();
    if (!m_miceBuilt || mice != m_mice) rebuildMice(mice);
    const std::vector<QString> refused = m_state.fixedSpeedMice.value();
    for (const QPointer<MouseEntryRow>& row : m_mouseRows)
        if (row) row->setSpeedRefused(std::find(refused.begin(), refused.end(), row->key()) != refused.end());
    const std::vector<QString> fixedDirection = m_state.fixedDirectionMice.value();
    for (const QPointer<MouseEntryRow>& row : m_mouseRows)
        if (row)
            row->setDirectionFixed(std::find(fixedDirection.begin(), fixedDirection.end(), row->key()) != fixedDirection.end());
    m_noMouse->setVisible(mice.empty());
    SearchableForm::refresh();
}
