// The advanced group of the sharing sections: this computer's name and address, the pasteboard and
// pairing switches with the temporary pairing window, the automatic download of small files, the
// saved addresses with their connection test, the received-files cache and the group key's reset.

#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "ClipboardSync/Protocol/SyncEndpoint.h"
#include "ClipboardSync/SyncCacheManager.h"
#include "ClipboardSync/SyncCrypto.h"
#include "Platform/Alerts.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/NetworkInterfaces.h"
#include "Platform/Workspace.h"
#include "Settings/SearchableForm.h"
#include "Settings/SettingsDialogs.h"
#include "Settings/SettingsPageKit.h"
#include "Settings/SyncSettingsSections.h"
#include "Shared/ByteCountFormat.h"
#include "Shared/Localization.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/SettingsAnchor.h"
#include "Shared/UI/SettingsSelection.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

using namespace SettingsPageKit;

namespace {

constexpr std::uint16_t advancedDefaultPort = 37219;
constexpr double pairingWindowSeconds = 120;

QHBoxLayout* advancedRowLayout(QWidget* row, int spacing)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QPushButton* advancedButton(const QString& title, QWidget* parent, ControlSize size = ControlSize::regular)
{
    auto* button = new QPushButton(title, parent);
    button->setAutoDefault(false);
    if (size == ControlSize::small) button->setFont(Theme::callout());
    nativeButtonHover(button, size);
    return button;
}

QFont monospacedCaption()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont caption = Theme::caption();
    if (caption.pixelSize() > 0)
        font.setPixelSize(caption.pixelSize());
    else
        font.setPointSizeF(caption.pointSizeF());
    return font;
}

}  // namespace

const std::vector<int>& ClipboardSyncSettingsSections::prefetchChoices()
{
    static const std::vector<int> choices{0, 10, 20, 50, 100};
    return choices;
}

QString ClipboardSyncSettingsSections::defaultHostName()
{
    const QString name = NetworkInterfaces::current().localizedHostName().trimmed();
    return name.isEmpty() ? QStringLiteral("Mac") : name;
}

void ClipboardSyncSettingsSections::buildAdvanced()
{
    m_advancedSection = m_form.addSection();
    m_disclosure = new QToolButton;
    m_disclosure->setObjectName(QStringLiteral("SyncAdvancedDisclosure"));
    m_disclosure->setText(L("高级设置"));
    m_disclosure->setAutoRaise(true);
    m_disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_disclosure->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_advancedSection->add(m_disclosure);
    connect(m_disclosure, &QToolButton::clicked, this, [this] {
        if (m_ui) m_ui->showAdvanced.set(!m_ui->showAdvanced.value());
    });

    m_advanced = m_advancedSection->add(new QWidget);
    auto* column = new QVBoxLayout(m_advanced);
    column->setContentsMargins(16, 0, 0, 0);
    column->setSpacing(10);

    // 1. This computer's name as the others see it.
    m_nameField = new QLineEdit;
    m_nameField->setMaximumWidth(220);
    m_nameField->setMinimumWidth(160);
    column->addWidget(new SettingsLabeledRow(L("本机名称"), QString(), m_nameField));
    connect(m_nameField, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_config.field(&ClipboardSyncConfig::deviceName).set(text); });

    // 2. The address and the group to compare between computers.
    {
        auto* row = new QWidget;
        auto* line = advancedRowLayout(row, 8);
        m_address = plainLabel(QString(), row, true, Theme::monospacedDigits(Theme::callout()));
        m_group = plainLabel(QString(), row, true, monospacedCaption());
        m_group->setToolTip(L("同组设备的群组标识前 8 位应完全一致"));
        m_copyAddress = advancedButton(L("复制"), row, ControlSize::small);
        m_rescan = advancedButton(L("重新扫描"), row, ControlSize::small);
        line->addWidget(m_address, 0, Qt::AlignVCenter);
        line->addWidget(m_group, 0, Qt::AlignVCenter);
        line->addWidget(m_copyAddress, 0, Qt::AlignVCenter);
        line->addWidget(m_rescan, 0, Qt::AlignVCenter);
        column->addWidget(new SettingsLabeledRow(L("本机地址"), QString(), row));
        connect(m_copyAddress, &QPushButton::clicked, this, [this] {
            const std::optional<QString> address = m_sync.localAddressDisplay();
            if (!address || !m_ui) return;
            const bool copied = !m_onCopyInviteCode || m_onCopyInviteCode(*address);
            m_ui->show(copied ? L("已复制本机地址 %@", *address) : L("未能写入剪贴板"));
        });
        connect(m_rescan, &QPushButton::clicked, this, [this] {
            if (!m_ui) return;
            // Nothing is scanned while sharing is off: say so rather than claim a scan.
            if (!m_sync.isRunning.value()) {
                m_ui->show(L("跨设备剪贴板共享未开启"));
                return;
            }
            m_sync.updateBonjourService();
            m_sync.triggerDiscoveryBroadcast();
            m_sync.connectConfiguredPeers();
            m_ui->show(L("已重新扫描局域网并尝试重连设备"));
        });
    }

    // 3–4. The pasteboard and pairing switches.
    m_autoWrite = new SettingsSwitchRow(L("收到内容时自动写入系统剪贴板"),
                                        L("关闭时，其他设备复制的文字和图片只加入剪贴板历史，不覆盖本机当前剪贴板"),
                                        m_config.field(&ClipboardSyncConfig::autoWritePasteboard));
    settingsAnchor(m_autoWrite, SettingsItem::ID::clipboardSyncAutoWrite);
    column->addWidget(m_autoWrite);
    m_pairingRequests = new SettingsSwitchRow(L("允许新设备发起 6 位码配对"),
                                              L("关闭后不会弹出陌生设备的配对请求，需要配对时可点下方临时开放"),
                                              m_config.field(&ClipboardSyncConfig::allowPairingRequests));
    column->addWidget(m_pairingRequests);

    // 5. The temporary pairing window, while requests are off.
    {
        m_windowRow = new QWidget;
        auto* line = advancedRowLayout(m_windowRow, 8);
        m_closeWindow = advancedButton(L("关闭临时配对窗口"), m_windowRow);
        m_windowNote = plainLabel(L("2 分钟内允许新设备发起配对…"), m_windowRow, true, Theme::caption());
        m_openWindow = advancedButton(L("临时开放配对 2 分钟"), m_windowRow);
        line->addWidget(m_closeWindow, 0, Qt::AlignVCenter);
        line->addWidget(m_windowNote, 0, Qt::AlignVCenter);
        line->addWidget(m_openWindow, 0, Qt::AlignVCenter);
        line->addStretch(1);
        column->addWidget(m_windowRow);
        connect(m_closeWindow, &QPushButton::clicked, this, [this] {
            m_sync.closePairingWindow();
            scheduleRefresh();
        });
        connect(m_openWindow, &QPushButton::clicked, this, [this] {
            if (!m_ui) return;
            // The service opens nothing while sharing is off: say so rather than claim a window.
            if (!m_sync.isRunning.value()) {
                m_ui->show(L("跨设备剪贴板共享未开启"));
                return;
            }
            m_sync.openPairingWindow(pairingWindowSeconds);
            m_ui->show(L("已临时开放配对 2 分钟"));
            scheduleRefresh();
        });
    }

    // 6. The automatic download of small files, while files are shared.
    {
        const std::vector<int>& choices = prefetchChoices();
        const SettingsBinding<int> limit = m_config.field(&ClipboardSyncConfig::autoDownloadFileLimitMB);
        // A stored limit that is not one of the choices selects none of them.
        const SettingsBinding<int> index{[limit, &choices] {
                                             const auto found = std::find(choices.begin(), choices.end(), limit.get());
                                             return found == choices.end() ? -1 : int(found - choices.begin());
                                         },
                                         [limit, &choices](const int& i) {
                                             if (i >= 0 && std::size_t(i) < choices.size()) limit.set(choices[std::size_t(i)]);
                                         }};
        m_prefetch = new SettingsPickerRow(
            L("小文件自动预取"), {L("仅手动接收"), L("10 MB 以内"), L("20 MB 以内"), L("50 MB 以内"), L("100 MB 以内")}, index);
        settingsAnchor(m_prefetch, SettingsItem::ID::clipboardSyncFiles);
        column->addWidget(m_prefetch);
        m_prefetchNote = plainLabel(
            L("默认仅同步文件清单，需要时再按需接收；设置上限后，不超过该体积的小文件会自动后台下载并写入剪贴板。"), nullptr,
            true, Theme::caption());
        m_prefetchNote->setWordWrap(true);
        column->addWidget(m_prefetchNote);
    }

    // 7. The saved addresses.
    {
        m_manualPeers = new QWidget;
        auto* block = new QVBoxLayout(m_manualPeers);
        block->setContentsMargins(0, 0, 0, 0);
        block->setSpacing(6);
        QFont captionMedium = Theme::caption();
        captionMedium.setWeight(QFont::Medium);
        auto* heading = plainLabel(L("已保存的手动设备地址（Tailscale / 跨网段）"), m_manualPeers, true, captionMedium);
        settingsAnchor(heading, SettingsItem::ID::clipboardSyncManualPeers);
        block->addWidget(heading, 0, Qt::AlignLeft);
        auto* rows = new QWidget(m_manualPeers);
        m_manualPeersLayout = new QVBoxLayout(rows);
        m_manualPeersLayout->setContentsMargins(0, 0, 0, 0);
        m_manualPeersLayout->setSpacing(6);
        block->addWidget(rows);
        column->addWidget(m_manualPeers);
    }

    // 8. The received-files cache.
    {
        auto* row = new QWidget;
        auto* line = advancedRowLayout(row, 8);
        m_cacheSize = plainLabel(QString(), row, true, Theme::monospacedDigits(QFont()));
        m_openCache = advancedButton(L("打开缓存目录"), row);
        m_clearCache = advancedButton(L("清空缓存"), row);
        line->addWidget(m_cacheSize, 0, Qt::AlignVCenter);
        line->addWidget(m_openCache, 0, Qt::AlignVCenter);
        line->addWidget(m_clearCache, 0, Qt::AlignVCenter);
        column->addWidget(new SettingsLabeledRow(L("接收文件缓存"), QString(), row));
        connect(m_openCache, &QPushButton::clicked, this, [this] {
            const SyncCacheManager& cache = m_sync.cacheManager();
            // A folder that cannot be made is still asked for: the file manager says what it finds.
            (void)cache.ensureRootDirectory();
            if (cache.rootDirectory().isEmpty()) return;
            Workspace::current().activateFileViewerSelecting({QUrl::fromLocalFile(cache.rootDirectory())});
        });
        connect(m_clearCache, &QPushButton::clicked, this, [this] {
            // The line tells what the clearing did, once it has run.
            m_sync.clearCache([ui = m_ui](const std::optional<QString>& error) {
                if (ui) ui->show(error ? *error : L("已清空接收文件缓存"));
            });
        });
    }

    // 9. The reset, at the trailing edge.
    {
        auto* row = new QWidget;
        auto* line = advancedRowLayout(row, 8);
        m_resetGroup = advancedButton(L("重置群组密钥…"), row, ControlSize::small);
        QPalette red = m_resetGroup->palette();
        red.setColor(QPalette::ButtonText, Theme::tint(Theme::Tint::red, red));
        m_resetGroup->setPalette(red);
        line->addStretch(1);
        line->addWidget(m_resetGroup, 0, Qt::AlignVCenter);
        column->addWidget(row);
        connect(m_resetGroup, &QPushButton::clicked, this, [this] { confirmResetGroup(); });
    }

    m_advancedSection->installEventFilter(this);
}

void ClipboardSyncSettingsSections::refreshAdvanced(const ClipboardSyncConfig& config)
{
    const bool open = m_ui && m_ui->showAdvanced.value();
    m_disclosure->setIcon(
        Symbol::icon(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 11, QFont::DemiBold));
    m_advanced->setVisible(open);

    // 1.
    m_nameField->setPlaceholderText(defaultHostName());
    if (m_nameField->text() != config.deviceName) m_nameField->setText(config.deviceName);

    // 2.
    const std::optional<QString> address = m_sync.localAddressDisplay();
    m_address->setText(address ? *address : L("端口 %ld", qint64(m_sync.listenPort.value())));
    m_group->setText(L("群组 %@", VoskSyncCrypto::groupID(m_sync.groupKey()).left(8)));
    m_copyAddress->setVisible(address.has_value());

    // 3–5.
    m_autoWrite->refresh();
    m_pairingRequests->refresh();
    m_windowRow->setVisible(!config.allowPairingRequests);
    const bool windowOpen = m_sync.isPairingWindowOpen();
    m_closeWindow->setVisible(windowOpen);
    m_windowNote->setVisible(windowOpen);
    m_openWindow->setVisible(!windowOpen);
    if (windowOpen) scheduleWindowEnd();

    // 6.
    m_prefetch->setVisible(config.syncFiles);
    m_prefetchNote->setVisible(config.syncFiles);
    m_prefetch->refresh();

    // 7.
    rebuildManualPeers(config.manualPeers);

    // 8.
    const std::int64_t bytes = std::max<std::int64_t>(m_sync.cacheBytes.value(), 0);
    m_cacheSize->setText(ByteCountFormat::file(bytes));
    m_clearCache->setEnabled(bytes > 0);
}

void ClipboardSyncSettingsSections::scheduleWindowEnd()
{
    // The window closes by itself at its end: draw the row again then.
    const std::optional<WallTime> until = m_sync.pairingWindowUntil.value();
    if (!until || until == m_windowEndWatched) return;
    m_windowEndWatched = until;
    Scheduler& scheduler = currentScheduler();
    const Duration left = std::max(Duration(0), std::chrono::duration_cast<Duration>(*until - scheduler.wallNow()));
    MainQueue::after(
        left,
        [self = QPointer<ClipboardSyncSettingsSections>(this), until] {
            if (!self || self->m_windowEndWatched != until) return;
            self->m_windowEndWatched.reset();
            self->refresh();
        },
        scheduler);
}

void ClipboardSyncSettingsSections::rebuildManualPeers(const QStringList& peers)
{
    m_manualPeers->setVisible(!peers.isEmpty());
    if (m_manualPeersBuilt && peers == m_manualPeersShown) return;
    m_manualPeersBuilt = true;
    m_manualPeersShown = peers;
    while (QLayoutItem* item = m_manualPeersLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* rows = m_manualPeersLayout->parentWidget();
    for (const QString& entry : peers) {
        auto* row = new QWidget(rows);
        row->setObjectName(QStringLiteral("SyncManualPeerRow"));
        auto* line = advancedRowLayout(row, 8);
        auto* text = new ElidedLabel(row);
        text->setObjectName(QStringLiteral("SyncManualPeerAddress"));
        text->setFont(Theme::monospacedDigits(QFont()));
        text->setFullText(entry);
        auto* test = advancedButton(L("测试连接"), row, ControlSize::small);
        test->setObjectName(QStringLiteral("SyncTestManualPeer"));
        auto* remove = advancedButton(L("移除"), row, ControlSize::small);
        remove->setObjectName(QStringLiteral("SyncRemoveManualPeer"));
        line->addWidget(text, 1, Qt::AlignVCenter);
        line->addWidget(test, 0, Qt::AlignVCenter);
        line->addWidget(remove, 0, Qt::AlignVCenter);
        m_manualPeersLayout->addWidget(row);
        connect(test, &QPushButton::clicked, this, [this, entry] {
            // The saved text with the standard port, whatever this computer listens on.
            if (const std::optional<SyncEndpoint> endpoint = SyncEndpoint::parse(entry, advancedDefaultPort))
                testManualPeer(*endpoint);
        });
        connect(remove, &QPushButton::clicked, this, [this, entry] {
            ClipboardSyncConfig config = m_config.get();
            config.manualPeers.removeAll(entry);
            m_config.set(config);
            scheduleRefresh();
        });
    }
}

void ClipboardSyncSettingsSections::testManualPeer(const SyncEndpoint& endpoint)
{
    if (!m_ui) return;
    m_ui->show(L("正在连接 %@…", endpoint.formatted()));
    // The outcome lands in the window's state, also when the page is gone by then.
    m_sync.connectManuallyWithDiagnosis(endpoint, [ui = m_ui](QString text) {
        if (ui) ui->show(text);
    });
}

void ClipboardSyncSettingsSections::confirmResetGroup()
{
    const Alerts::Alert alert{
        L("重置本机群组密钥？"), L("重置后会断开所有已配对设备，需要重新配对或分发新邀请码。"), {L("重置"), L("取消")}, 0};
    if (SettingsDialogs::alerts()->run(alert) != 0) return;
    const std::optional<QByteArray> key = VoskSyncCrypto::randomBytes(32);
    if (!key) return;
    ClipboardSyncConfig config = m_config.get();
    config.deviceAutoWriteOverrides.clear();
    m_config.set(config);
    m_sync.forgetKnownPeers();
    m_sync.adoptGroupKey(*key, {}, {});
    if (m_ui) m_ui->show(L("已生成新的群组密钥"));
    scheduleRefresh();
}

// ---- reveal on search

bool ClipboardSyncSettingsSections::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_advancedSection && event->type() == QEvent::Show) {
        attachSelection();
        // Coming on screen with one of its rows highlighted opens the group too.
        if (m_selection) revealFor(m_selection->highlight.value());
    }
    return QObject::eventFilter(watched, event);
}

void ClipboardSyncSettingsSections::attachSelection()
{
    if (m_selection) return;
    m_selection = SettingsEnvironment::selection(m_advancedSection);
    if (!m_selection) return;
    m_attachingSelection = true;
    m_highlightSubscription = m_selection->highlight.subscribe([this](const std::optional<SettingsItem::ID>& value) {
        if (m_attachingSelection) return;  // the value it starts with counts when the section shows
        revealFor(value);
    });
    m_attachingSelection = false;
}

void ClipboardSyncSettingsSections::revealFor(const std::optional<SettingsItem::ID>& highlighted)
{
    using ID = SettingsItem::ID;
    if (!highlighted || !m_ui || m_ui->showAdvanced.value()) return;
    if (*highlighted != ID::clipboardSyncAutoWrite && *highlighted != ID::clipboardSyncFiles
        && *highlighted != ID::clipboardSyncManualPeers)
        return;
    m_ui->showAdvanced.set(true);
    // The highlighted row must be laid out before the form scrolls to it.
    refresh();
}
