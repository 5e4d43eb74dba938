#include "Settings/ClipboardSettings.h"

#include "Platform/DesktopKeys.h"
#include "Base/SerialQueue.h"
#include "Clipboard/Controller/ClipboardFileExport.h"
#include "ClipboardStore/ClipboardBackup.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/Alerts.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/OpenFileChooser.h"
#include "Platform/RawInput.h"
#include "Platform/SaveChooser.h"
#include "Platform/Workspace.h"
#include "Settings/DesktopBindingRow.h"
#include "Settings/ExcludedAppsEditor.h"
#include "Settings/PermissionRow.h"
#include "Settings/SettingsDialogs.h"
#include "Settings/SettingsPageKit.h"
#include "Settings/SyncSettingsSections.h"
#include "Shared/Config/WinModifiers.h"
#include "Shared/AppState.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/DesktopWords.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/Localization.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/InfoRow.h"
#include "Shared/UI/SettingsAnchor.h"
#include "Shared/UI/SettingsPageHeader.h"
#include "Shared/UI/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QUrl>

#include <algorithm>

using namespace SettingsPageKit;

ClipboardSettingsUIState::ClipboardSettingsUIState(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("ClipboardSettingsUIState"));
}

ClipboardSettingsUIState* ClipboardSettingsUIState::of(QObject* window)
{
    if (auto* found = window->findChild<ClipboardSettingsUIState*>(QString(), Qt::FindDirectChildrenOnly)) return found;
    return new ClipboardSettingsUIState(window);
}

void ClipboardSettingsUIState::show(const QString& message)
{
    // A newer message cancels the dismissal of the one before.
    const quint64 generation = ++m_generation;
    backupMessage.set(message);
    MainQueue::after(
        seconds(messageSeconds),
        [self = QPointer<ClipboardSettingsUIState>(this), generation, message] {
            if (!self || self->m_generation != generation) return;
            if (self->backupMessage.value() == message) self->backupMessage.set(std::nullopt);
        },
        currentScheduler());
}

const std::vector<int>& ClipboardSettings::maxItemsOptions()
{
    static const std::vector<int> options{50, 100, 200, 500, 1000};
    return options;
}

const std::vector<int>& ClipboardSettings::maxDaysOptions()
{
    static const std::vector<int> options{0, 7, 30, 90};
    return options;
}

namespace {

// A picker over fixed values: the index of the stored value, none (-1) for a value not offered.
SettingsBinding<int> optionIndex(SettingsBinding<int> value, const std::vector<int>& options)
{
    return {[value, &options] {
                const auto it = std::find(options.begin(), options.end(), value.get());
                return it == options.end() ? -1 : int(it - options.begin());
            },
            [value, &options](const int& index) {
                if (index >= 0 && index < int(options.size())) value.set(options[size_t(index)]);
            }};
}

}  // namespace

ClipboardSettings::ClipboardSettings(ConfigStore& configStore, ClipboardStore& store, AppState& state,
                                     ClipboardSettingsUIState& ui, std::function<void()> startPasteboardGuide,
                                     ClipboardSyncService* sync, SyncSettingsUIState* syncUI,
                                     std::function<bool(const QString&)> onCopyInviteCode, QWidget* parent)
    : SearchableForm(parent), m_store(configStore), m_history(store), m_state(state), m_ui(&ui),
      m_config(configSection(configStore, &AppConfig::clipboard))
{
    setObjectName(QStringLiteral("ClipboardSettings"));
    // Block 1: the header, and the pasteboard permission while it is missing.
    m_enabled = headerSwitch(L("记录剪贴板历史"), this);
    m_header = new SettingsPageHeader(SettingsTab::clipboard, QString(), m_enabled);
    settingsAnchor(m_header, SettingsItem::ID::clipboardEnabled);
    addHeader(m_header);
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { m_config.field(&ClipboardConfig::enabled).set(on); });
    m_permissionSection = addSection();
    m_permission = m_permissionSection->add(new PasteboardPermissionRow(state, std::move(startPasteboardGuide)));

    // Block 2: the shortcuts.
    m_shortcuts = addSection(L("快捷键"));
    {
        m_open = new ShortcutField(m_config.field(&ClipboardConfig::openShortcut), [this](const WinShortcut& s) {
            return shortcutValidation(s, m_store.config().clipboard.pastePlainShortcut);
        });
        auto* row = new SettingsLabeledRow(
            L("呼出剪贴板历史"), DesktopKeys::current().text(L("留空时默认使用 ⌥V（Mac 键盘）或 Win+V（Windows 键盘）")), m_open);
        m_openRow = m_shortcuts->add(row);
        m_openLabel = row->findChild<SettingsRowLabel*>();
        m_pastePlain = new ShortcutField(m_config.field(&ClipboardConfig::pastePlainShortcut), [this](const WinShortcut& s) {
            return shortcutValidation(s, m_store.config().clipboard.openShortcut);
        });
        if (DesktopBindingRow::wanted()) {
            // Win+V when none is set, as the engines use.
            m_shortcuts->add(new DesktopBindingRow(
                [this] {
                    return std::optional(m_store.config().clipboard.openShortcut.value_or(WinShortcut{9, WinModifiers::win}));
                },
                QStringLiteral("--clipboard-history")));
        }
        settingsAnchor(m_shortcuts->add(new SettingsLabeledRow(
                           L("全局纯文本粘贴"), L("在任意应用里直接去掉当前剪贴板格式并粘贴，无需打开历史面板"), m_pastePlain)),
                       SettingsItem::ID::clipboardShortcuts);
        if (DesktopBindingRow::wanted())
            m_shortcuts->add(new DesktopBindingRow([this] { return m_store.config().clipboard.pastePlainShortcut; },
                                                   QStringLiteral("--paste-plain-text")));
    }

    // Block 3: what is kept.
    m_recording = addSection(L("记录"));
    {
        QStringList counts;
        for (const int n : maxItemsOptions()) counts << L("%ld 条", n);
        m_maxItems = m_recording->add(new SettingsPickerRow(
            L("最多保存"), counts, optionIndex(m_config.field(&ClipboardConfig::maxItems), maxItemsOptions())));
        settingsAnchor(m_maxItems, SettingsItem::ID::maxItems);
        m_maxDays = m_recording->add(
            new SettingsPickerRow(L("保留时间"), {LFor("kept for no limit of days", "不限"), L("7 天"), L("30 天"), L("90 天")},
                                  optionIndex(m_config.field(&ClipboardConfig::maxDays), maxDaysOptions())));
        settingsAnchor(m_maxDays, SettingsItem::ID::clipboardMaxDays);
        settingsAnchor(
            m_recording->add(new SettingsSwitchRow(L("记录图片"), L("保存复制的图片和动图，在本机识别图中文字以便搜索"),
                                                   m_config.field(&ClipboardConfig::recordImages))),
            SettingsItem::ID::recordImages);
        settingsAnchor(m_recording->add(new SettingsSwitchRow(L("保留重复项"), L("每次复制单独记录一条，不再合并到已有条目"),
                                                              m_config.field(&ClipboardConfig::keepDuplicates))),
                       SettingsItem::ID::clipboardKeepDuplicates);
        m_saved = plainLabel(QString(), nullptr, true, Theme::monospacedDigits(QFont()));
        m_recording->add(new SettingsLabeledRow(L("已保存"), QString(), m_saved));
    }

    // Block 4: pasting and the panel.
    m_pasting = addSection(L("粘贴与显示"));
    {
        const struct {
            QString title;
            QString detail;
            bool ClipboardConfig::*field;
            SettingsItem::ID anchor;
        } switches[] = {
            {L("默认粘贴为纯文本"), L("普通粘贴去除字体和格式，Shift+Enter 保留原格式"), &ClipboardConfig::pastePlainByDefault,
             SettingsItem::ID::clipboardPastePlain},
            {L("单击直接粘贴"), DesktopKeys::current().text(L("点一下条目即粘贴，按住 ⌘ 或 Shift 点击仍是多选")),
             &ClipboardConfig::clickToPaste, SettingsItem::ID::clipboardClickToPaste},
            {L("粘贴后保持位置"), L("从历史粘贴不再把条目顶到最前，并显示已粘贴标记"), &ClipboardConfig::keepPlaceOnPaste,
             SettingsItem::ID::clipboardKeepPlace},
            {L("打开时默认钉住窗口"), L("粘贴后不自动收起面板，适合连续填表；按 Esc 关闭"), &ClipboardConfig::openPinned,
             SettingsItem::ID::clipboardOpenPinned},
            {L("再次打开时恢复预览"), L("记住上次关闭面板时是否展开了侧边预览"), &ClipboardConfig::restorePreview,
             SettingsItem::ID::clipboardRestorePreview},
        };
        for (const auto& s : switches)
            settingsAnchor(m_pasting->add(new SettingsSwitchRow(s.title, s.detail, m_config.field(s.field))), s.anchor);
    }

    // Block 5: sharing (its switch alone without a sharing service).
    if (sync && syncUI) {
        m_syncSections = new ClipboardSyncSettingsSections(
            *this, m_config.field(&ClipboardConfig::sync), *sync, [this] { return m_store.config().clipboard.enabled; },
            std::move(onCopyInviteCode), *syncUI);
        m_sharing = m_syncSections->sharingSection();
    } else {
        m_sharing = addSection(L("跨设备共享"));
        settingsAnchor(
            m_sharing->add(new SettingsSwitchRow(L("跨设备剪贴板共享"), QString(),
                                                 m_config.field(&ClipboardConfig::sync).field(&ClipboardSyncConfig::enabled))),
            SettingsItem::ID::clipboardSyncEnabled);
    }

    // Block 6: privacy and data.
    m_privacy = addSection(L("隐私与数据"));
    m_privacyRow = m_privacy->add(new InfoRow(QStringLiteral("lock.shield"), QString(), QString()));
    settingsAnchor(m_privacyRow, SettingsItem::ID::clipboardPrivacy);
    m_excluded = m_privacy->add(new ExcludedAppsEditor(m_config.field(&ClipboardConfig::excludedApps),
                                                       L("不记录这些应用复制的内容"), SettingsItem::ID::clipboardExcludedApps));
    {
        auto* buttons = new QWidget;
        auto* line = new QHBoxLayout(buttons);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        m_export = new QPushButton(L("导出备份…"), buttons);
        m_restore = new QPushButton(L("还原备份…"), buttons);
        for (QPushButton* button : {m_export, m_restore}) {
            button->setAutoDefault(false);
            nativeButtonHover(button);
            line->addWidget(button, 0, Qt::AlignVCenter);
        }
        settingsAnchor(m_privacy->add(new SettingsLabeledRow(L("备份与还原"), QString(), buttons)),
                       SettingsItem::ID::clipboardBackup);
        connect(m_export, &QPushButton::clicked, this, [this] { exportBackup(); });
        connect(m_restore, &QPushButton::clicked, this, [this] { restoreBackup(); });
    }
    m_message = m_privacy->add(plainLabel(QString(), nullptr, true, Theme::callout()));
    m_message->setWordWrap(true);
    {
        auto* actions = new QWidget;
        auto* line = new QHBoxLayout(actions);
        line->setContentsMargins(0, 4, 0, 4);
        m_reveal = new QPushButton(DesktopWords::revealInFileManagerButton(), actions);
        m_clear = new QPushButton(L("清空历史…"), actions);
        QPalette red = m_clear->palette();
        red.setColor(QPalette::Active, QPalette::ButtonText, Theme::tint(Theme::Tint::red, red));
        red.setColor(QPalette::Inactive, QPalette::ButtonText, Theme::tint(Theme::Tint::red, red));
        m_clear->setPalette(red);
        for (QPushButton* button : {m_reveal, m_clear}) {
            button->setAutoDefault(false);
            nativeButtonHover(button);
        }
        settingsAnchor(m_reveal, SettingsItem::ID::showInFinder);
        settingsAnchor(m_clear, SettingsItem::ID::clearHistory);
        line->addWidget(m_reveal, 0, Qt::AlignVCenter);
        line->addStretch(1);
        line->addWidget(m_clear, 0, Qt::AlignVCenter);
        m_privacy->add(actions);
        connect(m_reveal, &QPushButton::clicked, this,
                [this] { Workspace::current().activateFileViewerSelecting({QUrl::fromLocalFile(m_history.directory())}); });
        connect(m_clear, &QPushButton::clicked, this, [this] { confirmClear(); });
    }

    const auto later = [this](const auto&) { scheduleRefresh(); };
    m_subscriptions.push_back(m_history.subscribeItems(later));
    m_subscriptions.push_back(ui.backupMessage.subscribe(later));
    m_subscriptions.push_back(ui.operationRunning.subscribe(later));
    refresh();
}

ClipboardSettings::~ClipboardSettings() = default;

void ClipboardSettings::scheduleRefresh()
{
    // Publishers tell before they store: read once they have.
    if (m_refreshScheduled) return;
    m_refreshScheduled = true;
    MainQueue::async([self = QPointer<ClipboardSettings>(this)] {
        if (!self) return;
        self->m_refreshScheduled = false;
        self->refresh();
    });
}

QString ClipboardSettings::openingHint() const
{
    const ClipboardConfig& config = m_store.config().clipboard;
    if (!config.enabled) return L("开启后，复制的内容会保存在这台 Mac 上。");
    // A combination the desktop or another program holds never reaches the program: the hint says
    // so, and where else the history opens from.
    const KeyboardLayoutKind layout = FrontAppTracker::shared().keyboardLayout.read();
    const WinShortcut opens = config.openShortcut.value_or(WinShortcut{9, WinModifiers::win});
    const RawInput::KeyCombination combination{opens.keyCode, SideButtons::flags(opens.modifiers, layout)};
    const RawInput& input = RawInput::current();
    const bool held = input.claimTakenByAnotherClient(combination)
                      || ((combination.flags & EventFlag::command) && input.commandKeyHeldByAnotherProgram());
    if ((config.openShortcut || m_store.config().keyboard.enabled) && held)
        return DesktopWords::desktopText(DesktopKeys::current().text(
            L("%@ 已被别的程序占用，按它打不开剪贴板历史：在下面录一个别的快捷键，或从 Tovrane 菜单栏 › "
              "快捷操作选择“打开剪贴板历史”。",
              opens.title())));
    if (config.openShortcut) return L("按 %@ 呼出剪贴板历史。", config.openShortcut->title());
    if (m_store.config().keyboard.enabled && m_state.allGood())
        return DesktopKeys::current().text(L("Mac 键盘按 ⌥ Option+V，Windows 键盘按 Win+V。"));
    return DesktopWords::desktopText(L("从 Tovrane 菜单栏 › 快捷操作选择“打开剪贴板历史”。"));
}

std::optional<QString> ClipboardSettings::shortcutValidation(const WinShortcut& shortcut, const std::optional<WinShortcut>& other)
{
    if (other && *other == shortcut) return L("两个剪贴板操作需要不同的快捷键。");
    if (shortcut.canBeGlobalHotkey(FrontAppTracker::shared().keyboardLayout.read())) return std::nullopt;
    return L("请使用带修饰键的组合或功能键。");
}

void ClipboardSettings::refresh()
{
    const ClipboardConfig config = m_store.config().clipboard;
    if (m_enabled->isChecked() != config.enabled) {
        const QSignalBlocker blocker(m_enabled);
        m_enabled->setChecked(config.enabled);
    }
    m_header->setSubtitle(openingHint());
    m_permissionSection->setVisible(config.enabled && m_state.pasteboardAccess.value() != PasteboardAccess::Status::allowed);

    m_openRow->setEnabled(config.enabled);
    for (DesktopBindingRow* binding : findChildren<DesktopBindingRow*>()) binding->refresh();
    if (QLabel* detail = m_openLabel ? m_openLabel->detailLabel() : nullptr) detail->setVisible(!config.openShortcut);
    for (SettingsFormSection* section : {m_recording, m_pasting, m_sharing}) section->setEnabled(config.enabled);
    if (m_syncSections) m_syncSections->refresh();
    m_excluded->setEnabled(config.enabled);

    const std::vector<ClipboardItem>& items = m_history.items();
    const auto pinned = std::count_if(items.begin(), items.end(), [](const ClipboardItem& i) { return i.pinned; });
    m_saved->setText(pinned > 0 ? L("%ld 条，其中固定 %ld 条", qint64(items.size()), qint64(pinned))
                                : L("%ld 条", qint64(items.size())));
    m_clear->setEnabled(
        std::any_of(items.begin(), items.end(), [](const ClipboardItem& i) { return !i.pinned && !i.groupID.has_value(); }));

    if (config.sync.enabled) {
        m_privacyRow->titleLabel()->setText(L("仅在你的设备间端到端加密传输"));
        m_privacyRow->detailLabel()->setText(L("不经过第三方服务器，不需要账号。密码管理器标记为隐藏的内容永远不会记录或同步。"));
    } else {
        m_privacyRow->titleLabel()->setText(L("只保存在这台电脑上"));
        m_privacyRow->detailLabel()->setText(L("不联网，不需要账号。密码管理器标记为隐藏的内容与排除应用都不会记录。"));
    }
    const bool running = m_ui && m_ui->operationRunning.value();
    m_export->setEnabled(!running);
    m_restore->setEnabled(!running);
    const std::optional<QString> message = m_ui ? m_ui->backupMessage.value() : std::nullopt;
    m_message->setText(message.value_or(QString()));
    m_message->setVisible(message.has_value());
    SearchableForm::refresh();
}

void ClipboardSettings::flushStore()
{
    m_history.setSaveScheduled(false);
    m_history.enqueueSave(true);
}

void ClipboardSettings::exportBackup()
{
    flushStore();
    const WallTime now = currentScheduler().wallNow();
    SaveChooser::Options options;
    options.proposedName = QStringLiteral("Tovrane-clipboard-") + ClipboardFileExport::timestampString(now)
                           + QStringLiteral(".zip");
    options.extension = QStringLiteral("zip");
    const auto destination = SettingsDialogs::saveChooser()->chooseSave(options);
    if (!destination) return;
    QPointer<ClipboardSettingsUIState> ui = m_ui;
    if (ui) ui->operationRunning.set(true);
    m_export->setEnabled(false);  // at once, before the page is next drawn
    m_restore->setEnabled(false);
    ClipboardBackup::runExport(m_history, *destination, now, [ui, path = *destination](const ClipboardBackup::Result& result) {
        if (ui) ui->operationRunning.set(false);
        if (result) {
            if (ui) ui->show(L("已导出备份（%ld 条记录）", qint64(result.summary->itemCount)));
            Workspace::current().activateFileViewerSelecting({QUrl::fromLocalFile(path)});
        } else if (ui) {
            ui->show(result.failure ? result.failure->description() : L("压缩或解压备份失败"));
        }
    });
}

void ClipboardSettings::restoreBackup()
{
    OpenFileChooser::Options options;
    options.extensions = {QStringLiteral("zip")};
    const auto archive = SettingsDialogs::openFileChooser()->chooseFile(options);
    if (!archive) return;
    const Alerts::Alert alert{L("还原剪贴板备份？"),
                              L("当前的剪贴板历史和分组将被替换为备份里的内容。如需保留当前历史，请先导出备份。"),
                              {L("还原"), L("取消")},
                              0};
    if (SettingsDialogs::alerts()->run(alert) != 0) return;
    flushStore();
    QPointer<ClipboardSettingsUIState> ui = m_ui;
    if (ui) ui->operationRunning.set(true);
    m_export->setEnabled(false);
    m_restore->setEnabled(false);
    // The runner reloads the store after a restore that worked.
    ClipboardBackup::runRestore(m_history, *archive, [ui](const ClipboardBackup::Result& result) {
        if (!ui) return;
        ui->operationRunning.set(false);
        if (result)
            ui->show(L("已还原 %ld 条记录", qint64(result.summary->itemCount)));
        else
            ui->show(result.failure ? result.failure->description() : L("压缩或解压备份失败"));
    });
}

void ClipboardSettings::confirmClear()
{
    const Alerts::Alert alert{L("清空剪贴板历史？"), L("固定和分组里的条目会保留。清空后不能恢复。"), {L("清空"), L("取消")}, 0};
    if (SettingsDialogs::alerts()->run(alert) == 0) m_history.clearUnpinned();
}
