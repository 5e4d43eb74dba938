#include "Settings/KeyboardSettings.h"

#include "Platform/DesktopKeys.h"
#include "Platform/FolderChooser.h"
#include "Platform/HostServices.h"
#include "Settings/DesktopBindingRow.h"
#include "Settings/ExcludedAppsEditor.h"
#include "Settings/SettingsDialogs.h"
#include "Settings/SettingsPageKit.h"
#include "Shared/AppState.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/Localization.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/InfoRow.h"
#include "Shared/UI/SettingsAnchor.h"
#include "Shared/UI/SettingsPageHeader.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"
#include "Shared/DesktopWords.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

using namespace SettingsPageKit;

KeyboardLayoutRow::KeyboardLayoutRow(const InputDevice& keyboard, SettingsBinding<KeyboardLayoutKind> layout, QWidget* parent)
    : SettingsFormRow(parent), m_layout(std::move(layout))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(Symbol::pixmap(QStringLiteral("keyboard"), 16));
    row->addWidget(symbol);
    m_name = plainLabel(keyboard.name, this);
    m_name->setObjectName(QStringLiteral("keyboardName"));
    row->addWidget(m_name, 1);
    auto* group = new QButtonGroup(this);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_windows = new QPushButton(L("Windows"), this);
    m_mac = new QPushButton(L("Mac"), this);
    for (QPushButton* button : {m_windows, m_mac}) {
        button->setCheckable(true);
        button->setAutoDefault(false);
        group->addButton(button);
        segments->addWidget(button);
    }
    row->addLayout(segments);
    refresh();
    connect(m_windows, &QPushButton::clicked, this, [this] {
        if (m_layout.get() != KeyboardLayoutKind::windows) m_layout.set(KeyboardLayoutKind::windows);
    });
    connect(m_mac, &QPushButton::clicked, this, [this] {
        if (m_layout.get() != KeyboardLayoutKind::mac) m_layout.set(KeyboardLayoutKind::mac);
    });
}

void KeyboardLayoutRow::refresh()
{
    QPushButton* on = m_layout.get() == KeyboardLayoutKind::windows ? m_windows : m_mac;
    if (!on->isChecked()) on->setChecked(true);
}

CaptureSaveDirectoryField::CaptureSaveDirectoryField(SettingsBinding<QString> directory, QWidget* parent)
    : SettingsFormRow(parent), m_directory(std::move(directory))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_text = plainLabel(QString(), this);
    m_text->setMaximumWidth(220);
    row->addWidget(m_text);
    m_choose = new StyledButton(ChipButtonStyle{ButtonShape::rounded(6), false}, L("选择…"), this);
    row->addWidget(m_choose);
    m_reset = clearButton(L("恢复每次询问"), this);
    row->addWidget(m_reset);
    connect(m_choose, &QAbstractButton::clicked, this, [this] { chooseFolder(); });
    connect(m_reset, &QAbstractButton::clicked, this, [this] { m_directory.set(QString()); });
    refresh();
}

void CaptureSaveDirectoryField::refresh()
{
    const QString folder = m_directory.get().trimmed();
    if (folder.isEmpty()) {
        m_text->setText(L("每次询问"));
        m_text->setToolTip(DesktopKeys::current().text(L("未设置默认目录，按 ⌘S 时弹出保存对话框")));
    } else {
        // The folder's name, cut in the middle when long; the whole path as tool tip.
        QString name = QFileInfo(QDir::cleanPath(folder)).fileName();
        if (name.isEmpty()) name = folder;
        m_text->setText(m_text->fontMetrics().elidedText(name, Qt::ElideMiddle, m_text->maximumWidth()));
        m_text->setToolTip(folder.toHtmlEscaped());
    }
    setSecondary(m_text, folder.isEmpty());
    m_reset->setVisible(!folder.isEmpty());
}

void CaptureSaveDirectoryField::chooseFolder()
{
    const QString folder = m_directory.get().trimmed();
    FolderChooser::Options options;
    options.canCreateFolders = true;
    if (!folder.isEmpty()) options.startingFolder = folder;
    if (const auto chosen = SettingsDialogs::folderChooser()->chooseFolder(options)) m_directory.set(*chosen);
}

KeyboardSettings::KeyboardSettings(ConfigStore& configStore, AppState& state, QWidget* parent)
    : SearchableForm(parent), m_store(configStore), m_state(state), m_config(configSection(configStore, &AppConfig::keyboard))
{
    setObjectName(QStringLiteral("KeyboardSettings"));
    m_enabled = headerSwitch(QString(), this);
    m_header = new SettingsPageHeader(SettingsTab::keyboard, L("Ctrl+C 复制，Ctrl+V 粘贴，保留 Windows 操作习惯"), m_enabled);
    settingsAnchor(m_header, SettingsItem::ID::keyboardEnabled);
    addHeader(m_header);
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { m_config.field(&KeyboardConfig::enabled).set(on); });

    m_mode = addSection(L("键盘模式"),
                        L("自动识别，一般不用改。键盘切换 Win/Mac 模式后，Tovrane 会从你按 Alt+Tab、Alt+F4 的方式自动跟上。"));
    settingsAnchor(m_mode->headerLabel(), SettingsItem::ID::keyboardMode);
    // Learned from the keys typed in other programs, which a session may keep from the program.
    if (InfoRow* limit = sessionLimitRow(SessionAbilities::Ability::keyHabits, m_mode)) m_mode->add(limit);
    m_hint = m_mode->add(plainLabel(L("打几个字，用过的键盘就会出现在这里"), m_mode, true));

    m_rules = addSection(L("改写的按键"));
    const struct {
        QString title;
        QString detail;
        bool KeyboardConfig::*field;
        SettingsItem::ID anchor;
    } rules[] = {
        {L("Ctrl 组合键"), L("Ctrl+C/V/X/Z/S/A/F 当作 ⌘ 组合键，Ctrl+Y 重做"), &KeyboardConfig::ctrlAsCommand,
         SettingsItem::ID::ctrlAsCommand},
        {L("文字光标"), L("Home/End 到行首行尾，Ctrl+←/→ 按词移动，Ctrl+Backspace 删词"), &KeyboardConfig::textNavigation,
         SettingsItem::ID::textNavigation},
        {L("系统快捷键"), L("Alt+Tab、Alt+F4、Win+E/D/L/S、Win+Space 切换输入法"), &KeyboardConfig::systemShortcuts,
         SettingsItem::ID::systemShortcuts},
        {DesktopWords::desktopText(QStringLiteral("Finder")), DesktopWords::fileManagerKeys(), &KeyboardConfig::finderShortcuts,
         SettingsItem::ID::finderShortcuts},
    };
    if (DesktopKeys::current().remapsOtherApplications()) {
        for (const auto& rule : rules) {
            // A Linux desktop's file manager has those keys of its own: nothing to switch.
            if (rule.anchor == SettingsItem::ID::finderShortcuts && !DesktopWords::placesAreTheMacs()) {
                settingsAnchor(m_rules->add(new InfoRow(QStringLiteral("folder"), rule.title, rule.detail)), rule.anchor);
                continue;
            }
            settingsAnchor(m_rules->add(new SettingsSwitchRow(rule.title, rule.detail, m_config.field(rule.field))), rule.anchor);
        }
    } else {
        // Nothing of the kind happens on this desktop: its applications keep their own keys.
        settingsAnchor(
            m_rules->add(new InfoRow(QStringLiteral("keyboard"), L("其他应用的按键"),
                                     L("这台电脑的应用本来就用 Ctrl 组合键，Tovrane 不改写它们的按键，只响应自己的快捷键"))),
            SettingsItem::ID::ctrlAsCommand);
    }

    m_capture = addSection(L("截图快捷键"),
                           DesktopKeys::current().text(DesktopWords::desktopText(
                               L("也可以从菜单栏直接截图或取字；设置默认保存目录后，⌘S 将直接保存，⇧⌘S 仍可另存为。"))));
    settingsAnchor(m_capture->headerLabel(), SettingsItem::ID::captureShortcuts);
    auto captureRow = [this](CaptureMode mode, std::optional<WinShortcut> KeyboardConfig::*field,
                             std::optional<WinShortcut> KeyboardConfig::*other) {
        auto* shortcut = new ShortcutField(m_config.field(field), [this, other](const WinShortcut& s) {
            return captureValidation(s, m_store.config().keyboard.*other);
        });
        m_capture->add(new SettingsLabeledRow(mode.title(), QString(), shortcut));
        if (DesktopBindingRow::wanted())
            m_capture->add(new DesktopBindingRow([this, field] { return m_store.config().keyboard.*field; },
                                                 mode == CaptureMode::image ? QStringLiteral("--capture")
                                                                            : QStringLiteral("--capture-text")));
        return shortcut;
    };
    m_image = captureRow(CaptureMode::image, &KeyboardConfig::captureShortcut, &KeyboardConfig::captureTextShortcut);
    m_text = captureRow(CaptureMode::text, &KeyboardConfig::captureTextShortcut, &KeyboardConfig::captureShortcut);
    m_saveDirectory = new CaptureSaveDirectoryField(
        configSection(configStore, &AppConfig::capture).field(&CaptureConfig::saveDirectory));
    settingsAnchor(m_capture->add(new SettingsLabeledRow(L("默认保存目录"), QString(), m_saveDirectory)),
                   SettingsItem::ID::captureSaveDirectory);

    m_exceptions = addSection(L("例外的应用"));
    settingsAnchor(m_exceptions->add(
                       new InfoRow(QStringLiteral("terminal"), L("终端"), L("Ctrl 组合键保持原样，用 Ctrl+Shift+C/V 复制粘贴"))),
                   SettingsItem::ID::terminal);
    settingsAnchor(
        m_exceptions->add(new InfoRow(QStringLiteral("display.2"), L("远程桌面、虚拟机"), DesktopWords::remoteDesktopExamples())),
        SettingsItem::ID::remoteDesktop);
    m_excluded = m_exceptions->add(new ExcludedAppsEditor(m_config.field(&KeyboardConfig::excludedApps),
                                                          L("另外不改写按键的应用"), SettingsItem::ID::excludedApps));
    refresh();
}

SettingsBinding<KeyboardLayoutKind> KeyboardSettings::layoutBinding(const InputDevice& keyboard) const
{
    ConfigStore* store = &m_store;
    return {[store, keyboard] { return store->config().keyboard.layoutFor(std::optional<InputDevice>(keyboard)); },
            [store, key = keyboard.key](const KeyboardLayoutKind& kind) {
                store->editConfig([&](AppConfig& config) { config.keyboard.layouts[key] = kind; });
            }};
}

std::optional<QString> KeyboardSettings::captureValidation(const WinShortcut& shortcut, const std::optional<WinShortcut>& other)
{
    if (other && *other == shortcut) return L("两种截图操作需要不同的快捷键。");
    const KeyboardLayoutKind layout = FrontAppTracker::shared().keyboardLayout.read();
    if (!shortcut.canStartCapture(layout)) return L("请使用带修饰键的组合或功能键，并避开系统和聊天截图快捷键。");
    return std::nullopt;
}

void KeyboardSettings::rebuildKeyboards(const std::vector<InputDevice>& keyboards)
{
    m_keyboards = keyboards;
    for (const QPointer<KeyboardLayoutRow>& row : m_keyboardRows) {
        if (!row) continue;
        row->hide();
        row->setParent(nullptr);
        row->deleteLater();
    }
    m_keyboardRows.clear();
    for (const InputDevice& keyboard : keyboards)
        m_keyboardRows.emplace_back(m_mode->add(new KeyboardLayoutRow(keyboard, layoutBinding(keyboard))));
}

void KeyboardSettings::refresh()
{
    const KeyboardConfig config = m_store.config().keyboard;
    if (m_enabled->isChecked() != config.enabled) {
        const QSignalBlocker blocker(m_enabled);
        m_enabled->setChecked(config.enabled);
    }
    for (SettingsFormSection* section : {m_mode, m_rules, m_exceptions}) section->setEnabled(config.enabled);
    const std::vector<InputDevice> keyboards = m_state.keyboards.value();
    if (keyboards != m_keyboards || m_keyboardRows.size() != keyboards.size()) rebuildKeyboards(keyboards);
    // A session that keeps other programs' keys from the program never learns a keyboard from them.
    m_hint->setVisible(keyboards.empty()
                       && HostServices::current().service<SessionAbilities>()->allows(SessionAbilities::Ability::keyHabits));
    for (DesktopBindingRow* binding : findChildren<DesktopBindingRow*>()) binding->refresh();
    SearchableForm::refresh();
}
