#include "Settings/SyncSettingsSections.h"

#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "ClipboardSync/Protocol/SyncEndpoint.h"
#include "ClipboardSync/SyncCrypto.h"
#include "Platform/Alerts.h"
#include "Platform/CurrentScheduler.h"
#include "Settings/SearchableForm.h"
#include "Settings/SettingsDialogs.h"
#include "Settings/SettingsPageKit.h"
#include "Shared/Localization.h"
#include "Shared/Text.h"
#include "Shared/UI/ActivitySpinner.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/InfoRow.h"
#include "Shared/UI/SettingsAnchor.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace SettingsPageKit;

namespace {

constexpr std::uint16_t syncDefaultPort = 37219;

// A filled circle of `diameter` points in `color`.
QPixmap dotPixmap(int diameter, const QColor& color, qreal ratio)
{
    QPixmap pixmap(QSize(diameter, diameter) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, diameter, diameter));
    return pixmap;
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QHBoxLayout* syncRowLayout(QWidget* row, int spacing)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QPushButton* smallButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setAutoDefault(false);
    button->setFont(Theme::callout());
    nativeButtonHover(button, ControlSize::small);
    return button;
}

QString autoWriteLabel(const std::map<QString, bool>& overrides, const QString& deviceID)
{
    const auto entry = overrides.find(deviceID);
    if (entry == overrides.end()) return L("跟随全局");
    return entry->second ? L("自动写入") : L("仅入历史");
}

}  // namespace

// ---- the feedback line

SyncSettingsUIState::SyncSettingsUIState(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("SyncSettingsUIState"));
}

SyncSettingsUIState* SyncSettingsUIState::of(QObject* window)
{
    if (auto* found = window->findChild<SyncSettingsUIState*>(QString(), Qt::FindDirectChildrenOnly)) return found;
    return new SyncSettingsUIState(window);
}

void SyncSettingsUIState::show(const QString& message)
{
    const quint64 generation = ++m_generation;
    feedback.set(message);
    MainQueue::after(
        seconds(feedbackSeconds),
        [self = QPointer<SyncSettingsUIState>(this), generation, message] {
            if (!self || self->m_generation != generation) return;
            if (self->feedback.value() == message) self->feedback.set(std::nullopt);
        },
        currentScheduler());
}

QString formatSAS(const QString& code)
{
    const QStringList characters = Text::graphemes(code);
    if (characters.size() != 6) return code;
    return characters.mid(0, 3).join(QString()) + QLatin1Char(' ') + characters.mid(3).join(QString());
}

// ---- one line of outside text

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(m_full.left(512)) + margins.left() + margins.right() + 2,
            QLabel::sizeHint().height()};
}

void ElidedLabel::setFullText(const QString& text)
{
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (const QChar breakChar : {QChar(u'\n'), QChar(u'\r'), QChar(0x2028), QChar(0x2029)})
        line.replace(breakChar, QLatin1Char(' '));
    if (line == m_full) return;
    m_full = line;
    setToolTip(m_full.toHtmlEscaped());
    elide();
    updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + 8, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    const int width = std::max(contentsRect().width(), 1);
    // Cut before measuring: a name of ten thousand characters costs no more than one that fits.
    const QString head = m_full.left(512);
    setText(fontMetrics().elidedText(head, Qt::ElideRight, width));
}

// ---- the pairing card

SyncPairingCard::SyncPairingCard(ClipboardSyncService& sync, SyncSettingsUIState& ui, QWidget* parent)
    : QWidget(parent), m_sync(sync), m_ui(ui)
{
    setObjectName(QStringLiteral("SyncPairingCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto* titleRow = new QWidget(this);
    auto* title = syncRowLayout(titleRow, 8);
    m_symbol = new QLabel(titleRow);
    m_title = new ElidedLabel(titleRow);
    m_title->setFont(Theme::font(Theme::TextStyle::headline));
    title->addWidget(m_symbol, 0, Qt::AlignVCenter);
    title->addWidget(m_title, 1, Qt::AlignVCenter);
    column->addWidget(titleRow);

    auto* codeRow = new QWidget(this);
    auto* code = syncRowLayout(codeRow, 12);
    auto* prompt = plainLabel(L("请核对两台电脑上的 6 位配对码是否一致："), codeRow, true, Theme::callout());
    m_code = new QLabel(codeRow);
    m_code->setTextFormat(Qt::PlainText);
    m_code->setObjectName(QStringLiteral("SyncPairingCode"));
    QFont codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    codeFont.setPointSizeF(20);
    codeFont.setBold(true);
    m_code->setFont(codeFont);
    m_code->setContentsMargins(10, 4, 10, 4);
    code->addWidget(prompt, 0, Qt::AlignVCenter);
    code->addWidget(m_code, 0, Qt::AlignVCenter);
    code->addStretch(1);
    column->addWidget(codeRow);

    auto* actionRow = new QWidget(this);
    auto* actions = syncRowLayout(actionRow, 8);
    m_approve = new QPushButton(L("确认一致并允许"), actionRow);
    m_approve->setDefault(true);  // the prominent look
    m_reject = new QPushButton(L("拒绝"), actionRow);
    m_spinner = new ActivitySpinner(ActivitySpinner::Size::small, actionRow);
    m_waiting = plainLabel(L("请在对方电脑点击确认…"), actionRow, true, Theme::callout());
    m_cancel = new QPushButton(L("取消"), actionRow);
    for (QPushButton* button : {m_approve, m_reject, m_cancel}) {
        button->setAutoDefault(false);
        nativeButtonHover(button);
    }
    actions->addWidget(m_approve, 0, Qt::AlignVCenter);
    actions->addWidget(m_reject, 0, Qt::AlignVCenter);
    actions->addWidget(m_spinner, 0, Qt::AlignVCenter);
    actions->addWidget(m_waiting, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    actions->addWidget(m_cancel, 0, Qt::AlignVCenter);
    column->addWidget(actionRow);

    connect(m_approve, &QPushButton::clicked, this, [this] {
        if (!m_session) return;
        const ActivePairingSession session = *m_session;
        // Only the request this card shows is approved; one that ended or was replaced is not.
        if (m_sync.approve(session.id))
            m_ui.show(L("已允许“%@”加入共享", session.peerDeviceName));
        else
            m_ui.show(L("配对请求已结束"));
    });
    connect(m_reject, &QPushButton::clicked, this, [this] {
        if (m_session) m_sync.reject(m_session->id, QStringLiteral("declined"));
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_sync.cancelActivePairing(); });
}

QString SyncPairingCard::symbolName(SyncPlatform platform)
{
    if (platform == SyncPlatform::macos) return QStringLiteral("laptopcomputer");
    if (platform == SyncPlatform::windows) return QStringLiteral("pc");
    return QStringLiteral("desktopcomputer");
}

void SyncPairingCard::setSession(const ActivePairingSession& session)
{
    if (m_session == session) return;
    m_session = session;
    const bool incoming = session.direction == ActivePairingSession::Direction::incoming;
    m_symbolName = symbolName(session.peerPlatform);
    m_symbol->setPixmap(
        Symbol::pixmap(m_symbolName, 16, QFont::Normal, Theme::tint(Theme::Tint::accent, palette()), devicePixelRatioF()));
    m_title->setFullText(incoming ? L("“%@”请求加入你的剪贴板共享", session.peerDeviceName)
                                  : L("正在与“%@”配对", session.peerDeviceName));
    m_code->setText(formatSAS(session.sasCode));
    m_approve->setVisible(incoming);
    m_reject->setVisible(incoming);
    m_spinner->setVisible(!incoming);
    m_waiting->setVisible(!incoming);
    m_cancel->setVisible(!incoming);
    update();
}

void SyncPairingCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor accent = Theme::tint(Theme::Tint::accent, palette());
    painter.setBrush(withAlpha(accent, 0.08));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    // The code's chip.
    const QRect chip(m_code->mapTo(this, QPoint(0, 0)), m_code->size());
    painter.setBrush(withAlpha(accent, 0.14));
    painter.drawRoundedRect(QRectF(chip), 6, 6);
}

// ---- the sections

ClipboardSyncSettingsSections::ClipboardSyncSettingsSections(SearchableForm& form, SettingsBinding<ClipboardSyncConfig> config,
                                                             ClipboardSyncService& sync, std::function<bool()> clipboardEnabled,
                                                             std::function<bool(const QString&)> onCopyInviteCode,
                                                             SyncSettingsUIState& ui)
    : QObject(&form), m_form(form), m_config(std::move(config)), m_sync(sync), m_clipboardEnabled(std::move(clipboardEnabled)),
      m_onCopyInviteCode(std::move(onCopyInviteCode)), m_ui(&ui)
{
    setObjectName(QStringLiteral("ClipboardSyncSettingsSections"));
    // Sharing: the switch, the status, the service's problem and the feedback line.
    m_sharing = form.addSection(L("跨设备共享"));
    m_enabled = m_sharing->add(new SettingsSwitchRow(L("跨设备剪贴板共享"),
                                                     L("与局域网或虚拟局域网内的 Peldrix、Tovrane 加密共享文字、图片和文件"),
                                                     m_config.field(&ClipboardSyncConfig::enabled)));
    settingsAnchor(m_enabled, SettingsItem::ID::clipboardSyncEnabled);
    m_statusRow = new QWidget;
    {
        auto* line = syncRowLayout(m_statusRow, 8);
        m_dot = new QLabel(m_statusRow);
        m_dot->setFixedSize(8, 8);
        m_statusText = new QLabel(m_statusRow);
        m_statusText->setTextFormat(Qt::PlainText);
        m_pause = new QPushButton(m_statusRow);
        m_pause->setAutoDefault(false);
        nativeButtonHover(m_pause);
        line->addWidget(m_dot, 0, Qt::AlignVCenter);
        line->addWidget(m_statusText, 0, Qt::AlignVCenter);
        line->addStretch(1);
        line->addWidget(m_pause, 0, Qt::AlignVCenter);
        connect(m_pause, &QPushButton::clicked, this, [this] {
            if (m_sync.isRunning.value()) m_sync.isPaused = !m_sync.isPaused.value();
        });
    }
    m_sharing->add(m_statusRow);
    m_problem = m_sharing->add(new InfoRow(QStringLiteral("exclamationmark.triangle"), L("共享服务异常"), QString()));
    m_problem->detailLabel()->setTextFormat(Qt::PlainText);
    // One line: the texts carry names other computers chose.
    m_feedback = m_sharing->add(new ElidedLabel);
    m_feedback->setFont(Theme::callout());
    setSecondary(m_feedback);

    // My devices.
    m_devices = form.addSection(L("我的设备"));
    m_card = m_devices->add(new SyncPairingCard(sync, ui));
    m_known = m_devices->add(new QWidget);
    m_knownLayout = new QVBoxLayout(m_known);
    m_knownLayout->setContentsMargins(0, 0, 0, 0);
    m_knownLayout->setSpacing(8);
    m_nearby = m_devices->add(new QWidget);
    m_nearbyLayout = new QVBoxLayout(m_nearby);
    m_nearbyLayout->setContentsMargins(0, 0, 0, 0);
    m_nearbyLayout->setSpacing(6);
    {
        auto* block = new QWidget;
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto* connectRow = new QWidget(block);
        auto* line = syncRowLayout(connectRow, 8);
        m_field = new QLineEdit(connectRow);
        m_field->setPlaceholderText(L("输入对方 IP（如 172.16.30.81）或粘贴邀请码"));
        m_field->setClearButtonEnabled(false);
        m_connect = new QPushButton(L("连接"), connectRow);
        m_connect->setDefault(true);
        m_connect->setAutoDefault(false);
        line->addWidget(m_field, 1, Qt::AlignVCenter);
        line->addWidget(m_connect, 0, Qt::AlignVCenter);
        settingsAnchor(connectRow, SettingsItem::ID::clipboardSyncDevices);
        column->addWidget(connectRow);
        auto* inviteRow = new QWidget(block);
        auto* invite = syncRowLayout(inviteRow, 8);
        auto* hint = plainLabel(L("同局域网设备会自动出现；跨网段直接输 IP 即可配对。加第 3、4 台电脑只需连组内任意一台。"),
                                inviteRow, true, Theme::caption());
        hint->setWordWrap(true);
        m_copyInvite = smallButton(L("复制邀请码"), inviteRow);
        invite->addWidget(hint, 1, Qt::AlignVCenter);
        invite->addSpacing(8);
        invite->addWidget(m_copyInvite, 0, Qt::AlignVCenter);
        column->addWidget(inviteRow);
        m_devices->add(block);
        connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (m_ui) m_ui->connectInput.set(text);
        });
        connect(m_field, &QLineEdit::returnPressed, this, [this] { handleSmartConnect(); });
        connect(m_connect, &QPushButton::clicked, this, [this] { handleSmartConnect(); });
        connect(m_copyInvite, &QPushButton::clicked, this, [this] {
            if (!m_ui) return;
            const bool copied = !m_onCopyInviteCode || m_onCopyInviteCode(m_sync.makeInviteCode());
            m_ui->show(copied ? L("已复制邀请码，在另一台电脑的 Peldrix 或 Tovrane 粘贴连接即可") : L("未能写入剪贴板"));
        });
    }

    // What is shared.
    m_content = form.addSection(L("同步内容"));
    m_contentRows.push_back(
        m_content->add(new SettingsSwitchRow(L("同步文字和链接"), QString(), m_config.field(&ClipboardSyncConfig::syncText))));
    m_contentRows.push_back(
        m_content->add(new SettingsSwitchRow(L("同步图片和截图"), QString(), m_config.field(&ClipboardSyncConfig::syncImages))));
    m_contentRows.push_back(
        m_content->add(new SettingsSwitchRow(L("同步文件和文件夹"), QString(), m_config.field(&ClipboardSyncConfig::syncFiles))));
    m_notify = m_content->add(new SettingsSwitchRow(L("收到文件时在屏幕右上角提示接收"),
                                                    L("不自动下载，点击后再接收；不点几秒后自动消失，也可随时在剪贴板历史里取用"),
                                                    m_config.field(&ClipboardSyncConfig::notifyIncomingFiles)));
    m_contentRows.push_back(m_notify);

    // Advanced settings, behind their disclosure.
    buildAdvanced();

    const auto later = [this](const auto&) { scheduleRefresh(); };
    m_subscriptions.push_back(sync.isRunning.subscribe(later));
    m_subscriptions.push_back(sync.isPaused.subscribe(later));
    m_subscriptions.push_back(sync.connectedPeers.subscribe(later));
    m_subscriptions.push_back(sync.knownPeers.subscribe(later));
    m_subscriptions.push_back(sync.discoveredPeers.subscribe(later));
    m_subscriptions.push_back(sync.activePairing.subscribe(later));
    m_subscriptions.push_back(sync.statusMessage.subscribe(later));
    m_subscriptions.push_back(sync.listenPort.subscribe(later));
    m_subscriptions.push_back(sync.pairingWindowUntil.subscribe(later));
    m_subscriptions.push_back(sync.cacheBytes.subscribe(later));
    m_subscriptions.push_back(ui.showAdvanced.subscribe(later));
    m_subscriptions.push_back(ui.feedback.subscribe(later));
    m_subscriptions.push_back(ui.connectInput.subscribe(later));
    refresh();
}

ClipboardSyncSettingsSections::~ClipboardSyncSettingsSections() = default;

void ClipboardSyncSettingsSections::scheduleRefresh()
{
    // Publishers tell before they store: read once they have.
    if (m_refreshScheduled) return;
    m_refreshScheduled = true;
    MainQueue::async([self = QPointer<ClipboardSyncSettingsSections>(this)] {
        if (!self) return;
        self->m_refreshScheduled = false;
        self->refresh();
    });
}

std::set<QString> ClipboardSyncSettingsSections::onlineIDs() const
{
    std::set<QString> ids;
    for (const ConnectedSyncPeer& peer : m_sync.connectedPeers.value()) ids.insert(peer.deviceID);
    return ids;
}

std::vector<DiscoveredSyncPeer> ClipboardSyncSettingsSections::nearbyPeers(const std::vector<DiscoveredSyncPeer>& discovered,
                                                                           const QString& ownGroupID)
{
    std::vector<DiscoveredSyncPeer> nearby;
    for (const DiscoveredSyncPeer& peer : discovered)
        if (peer.groupID != ownGroupID) nearby.push_back(peer);
    std::stable_sort(nearby.begin(), nearby.end(), [](const DiscoveredSyncPeer& a, const DiscoveredSyncPeer& b) {
        if (a.pairingOpen != b.pairingOpen) return a.pairingOpen;
        return Text::localizedStandardCompare(a.deviceName, b.deviceName) < 0;
    });
    return nearby;
}

void ClipboardSyncSettingsSections::refresh()
{
    const ClipboardSyncConfig config = m_config.get();
    const bool clipboardOn = !m_clipboardEnabled || m_clipboardEnabled();
    const bool pairing = m_sync.activePairing.value().has_value();
    m_enabled->refresh();
    for (SettingsFormSection* section : {m_sharing, m_devices, m_content, m_advancedSection}) section->setEnabled(clipboardOn);
    m_devices->setVisible(config.enabled);
    m_content->setVisible(config.enabled);
    m_advancedSection->setVisible(config.enabled);

    // Status.
    m_statusRow->setVisible(config.enabled);
    const std::size_t count = m_sync.connectedPeers.value().size();
    const QPalette palette = m_statusRow->palette();
    if (m_sync.isPaused.value()) {
        m_dotColor = Theme::tint(Theme::Tint::orange, palette);
        m_statusText->setText(L("已暂停共享"));
    } else if (count > 0) {
        m_dotColor = Theme::tint(Theme::Tint::green, palette);
        m_statusText->setText(L("已连接 %ld 台设备", qint64(count)));
    } else {
        m_dotColor = withAlpha(Theme::secondaryLabel(palette), 0.5);
        m_statusText->setText(L("等待设备连接"));
    }
    m_dot->setPixmap(dotPixmap(8, m_dotColor, m_dot->devicePixelRatioF()));
    m_pause->setText(m_sync.isPaused.value() ? L("恢复共享") : L("暂停共享"));
    const std::optional<QString> problem = m_sync.statusMessage.value();
    m_problem->setVisible(config.enabled && problem.has_value());
    m_problem->detailLabel()->setText(problem.value_or(QString()));
    const std::optional<QString> feedback = m_ui ? m_ui->feedback.value() : std::nullopt;
    m_feedback->setVisible(config.enabled && feedback.has_value());
    m_feedback->setFullText(feedback.value_or(QString()));

    // My devices.
    if (const auto& session = m_sync.activePairing.value()) m_card->setSession(*session);
    m_card->setVisible(pairing);
    const std::set<QString> online = onlineIDs();
    rebuildKnown(m_sync.knownPeers.value(), online);
    rebuildNearby(nearbyPeers(m_sync.discoveredPeers.value(), VoskSyncCrypto::groupID(m_sync.groupKey())), pairing);
    const QString input = m_ui ? m_ui->connectInput.value() : QString();
    if (m_field->text() != input) m_field->setText(input);
    m_connect->setEnabled(!input.trimmed().isEmpty() && !pairing);

    // What is shared.
    for (SettingsSwitchRow* row : m_contentRows) row->refresh();
    m_notify->setVisible(config.syncFiles);

    refreshAdvanced(config);
}

void ClipboardSyncSettingsSections::rebuildKnown(const std::vector<KnownSyncPeer>& peers, const std::set<QString>& online)
{
    const std::map<QString, bool> overrides = m_config.get().deviceAutoWriteOverrides;
    if (peers == m_knownShown && online == m_onlineShown) {
        // Only the pasteboard choices may have changed.
        for (QPushButton* menu : m_known->findChildren<QPushButton*>(QStringLiteral("SyncAutoWriteMenu")))
            menu->setText(autoWriteLabel(overrides, menu->property("deviceID").toString()));
        return;
    }
    m_knownShown = peers;
    m_onlineShown = online;
    while (QLayoutItem* item = m_knownLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_known->setVisible(!peers.empty());
    for (const KnownSyncPeer& peer : peers) {
        const bool isOnline = online.count(peer.deviceID) > 0;
        auto* row = new QWidget(m_known);
        row->setObjectName(QStringLiteral("SyncKnownPeerRow"));
        auto* line = syncRowLayout(row, 8);
        auto* symbol = new QLabel(row);
        symbol->setFixedWidth(18);
        symbol->setAlignment(Qt::AlignCenter);
        const QPalette palette = row->palette();
        symbol->setPixmap(Symbol::pixmap(SyncPairingCard::symbolName(peer.platform), 16, QFont::Normal,
                                         isOnline ? Theme::tint(Theme::Tint::accent, palette) : Theme::secondaryLabel(palette),
                                         row->devicePixelRatioF()));
        auto* texts = new QWidget(row);
        auto* column = new QVBoxLayout(texts);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* nameRow = new QWidget(texts);
        auto* nameLine = syncRowLayout(nameRow, 6);
        auto* name = new ElidedLabel(nameRow);
        name->setObjectName(QStringLiteral("SyncPeerName"));
        name->setFullText(peer.deviceName);
        auto* dot = new QLabel(nameRow);
        dot->setFixedSize(6, 6);
        dot->setPixmap(
            dotPixmap(6, isOnline ? Theme::tint(Theme::Tint::green, palette) : withAlpha(Theme::secondaryLabel(palette), 0.35),
                      row->devicePixelRatioF()));
        auto* state = plainLabel(isOnline ? L("在线") : L("离线"), nameRow, true, Theme::caption());
        state->setObjectName(QStringLiteral("SyncPeerState"));
        nameLine->addWidget(name, 0, Qt::AlignVCenter);
        nameLine->addWidget(dot, 0, Qt::AlignVCenter);
        nameLine->addWidget(state, 0, Qt::AlignVCenter);
        nameLine->addStretch(1);
        column->addWidget(nameRow);
        if (peer.lastHost && !peer.lastHost->isEmpty()) {
            auto* host = new ElidedLabel(texts);
            host->setObjectName(QStringLiteral("SyncPeerHost"));
            host->setFont(Theme::monospacedDigits(Theme::caption()));
            setSecondary(host);
            host->setFullText(*peer.lastHost);
            column->addWidget(host);
        }
        auto* menuButton = new QPushButton(autoWriteLabel(overrides, peer.deviceID), row);
        menuButton->setObjectName(QStringLiteral("SyncAutoWriteMenu"));
        menuButton->setProperty("deviceID", peer.deviceID);
        menuButton->setFont(Theme::caption());
        menuButton->setAutoDefault(false);
        menuButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* menu = new QMenu(menuButton);
        const QString deviceID = peer.deviceID;
        const auto setOverride = [this, deviceID](std::optional<bool> value) {
            ClipboardSyncConfig config = m_config.get();
            if (value)
                config.deviceAutoWriteOverrides[deviceID] = *value;
            else
                config.deviceAutoWriteOverrides.erase(deviceID);
            m_config.set(config);
            scheduleRefresh();
        };
        menu->addAction(L("跟随全局设置"), this, [setOverride] { setOverride(std::nullopt); });
        menu->addAction(L("自动写入剪贴板"), this, [setOverride] { setOverride(true); });
        menu->addAction(L("仅加入历史，不覆盖剪贴板"), this, [setOverride] { setOverride(false); });
        menuButton->setMenu(menu);
        auto* remove = smallButton(L("移除"), row);
        remove->setObjectName(QStringLiteral("SyncRemovePeer"));
        QPalette red = remove->palette();
        red.setColor(QPalette::ButtonText, Theme::tint(Theme::Tint::red, red));
        remove->setPalette(red);
        connect(remove, &QPushButton::clicked, this, [this, peer] { confirmRemove(peer); });
        line->addWidget(symbol, 0, Qt::AlignVCenter);
        line->addWidget(texts, 1, Qt::AlignVCenter);
        line->addWidget(menuButton, 0, Qt::AlignVCenter);
        line->addWidget(remove, 0, Qt::AlignVCenter);
        m_knownLayout->addWidget(row);
    }
}

void ClipboardSyncSettingsSections::confirmRemove(const KnownSyncPeer& peer)
{
    const Alerts::Alert alert{L("移除“%@”并更换群组密钥？", peer.deviceName),
                              L("这台设备将无法再访问剪贴板共享，其他当前在线的设备会自动更新为新密钥。"),
                              {L("移除"), L("取消")},
                              0};
    if (SettingsDialogs::alerts()->run(alert) != 0) return;
    ClipboardSyncConfig config = m_config.get();
    config.deviceAutoWriteOverrides.erase(peer.deviceID);
    m_config.set(config);
    m_sync.removeAndRotatePeer(peer.deviceID);
    if (m_ui) m_ui->show(L("已移除“%@”并更新群组密钥", peer.deviceName));
    scheduleRefresh();
}

void ClipboardSyncSettingsSections::rebuildNearby(const std::vector<DiscoveredSyncPeer>& peers, bool pairing)
{
    if (peers == m_nearbyShown && pairing == m_nearbyPairingShown) return;
    m_nearbyShown = peers;
    m_nearbyPairingShown = pairing;
    while (QLayoutItem* item = m_nearbyLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_nearby->setVisible(!peers.empty());
    if (peers.empty()) return;
    QFont captionMedium = Theme::caption();
    captionMedium.setWeight(QFont::Medium);
    m_nearbyLayout->addWidget(plainLabel(L("附近的设备"), m_nearby, true, captionMedium));
    for (const DiscoveredSyncPeer& peer : peers) {
        auto* row = new QWidget(m_nearby);
        row->setObjectName(QStringLiteral("SyncNearbyPeerRow"));
        auto* line = syncRowLayout(row, 8);
        auto* symbol = new QLabel(row);
        symbol->setFixedWidth(18);
        symbol->setAlignment(Qt::AlignCenter);
        symbol->setPixmap(Symbol::pixmap(SyncPairingCard::symbolName(peer.platform), 16, QFont::Normal,
                                         Theme::secondaryLabel(row->palette()), row->devicePixelRatioF()));
        auto* texts = new QWidget(row);
        auto* column = new QVBoxLayout(texts);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* name = new ElidedLabel(texts);
        name->setObjectName(QStringLiteral("SyncPeerName"));
        name->setFullText(peer.deviceName);
        auto* host = new ElidedLabel(texts);
        host->setFont(Theme::monospacedDigits(Theme::caption()));
        setSecondary(host);
        host->setFullText(peer.host);
        column->addWidget(name);
        column->addWidget(host);
        auto* connectButton = smallButton(L("连接"), row);
        connectButton->setObjectName(QStringLiteral("SyncNearbyConnect"));
        connectButton->setEnabled(!pairing);
        const SyncEndpoint endpoint{peer.host, peer.port};
        connect(connectButton, &QPushButton::clicked, this,
                [this, endpoint, label = peer.deviceName] { startConnectOrPair(endpoint, label); });
        line->addWidget(symbol, 0, Qt::AlignVCenter);
        line->addWidget(texts, 1, Qt::AlignVCenter);
        line->addWidget(connectButton, 0, Qt::AlignVCenter);
        m_nearbyLayout->addWidget(row);
    }
}

void ClipboardSyncSettingsSections::handleSmartConnect()
{
    if (!m_ui) return;
    const QString text = m_ui->connectInput.value().trimmed();
    if (text.isEmpty()) return;
    const auto appendOnce = [this](const QString& address) {
        ClipboardSyncConfig config = m_config.get();
        if (config.manualPeers.contains(address)) return;
        config.manualPeers.append(address);
        m_config.set(config);
    };
    if (VoskSyncCrypto::decodeInviteCode(text)) {
        const std::optional<QString> hint = m_sync.joinWithInviteCode(text);
        if (hint)
            if (const auto endpoint = SyncEndpoint::parse(*hint, syncDefaultPort)) appendOnce(endpoint->formatted());
        m_ui->connectInput.set(QString());
        m_ui->show(L("已加入共享组，正在连接设备…"));
        return;
    }
    const std::optional<SyncEndpoint> endpoint = SyncEndpoint::parse(text, syncDefaultPort);
    if (!endpoint) {
        m_ui->show(L("格式不对，请输入对方 IP（如 172.16.30.81）或粘贴完整邀请码"));
        return;
    }
    const QString formatted = endpoint->formatted();
    appendOnce(formatted);
    m_ui->connectInput.set(QString());
    startConnectOrPair(*endpoint, formatted);
}

void ClipboardSyncSettingsSections::startConnectOrPair(const SyncEndpoint& endpoint, const QString& label)
{
    if (!m_ui) return;
    m_ui->show(L("正在连接 %@…", label));
    // The outcome lands in the window's state, also when the page is gone by then.
    m_sync.connectOrPair(endpoint, [ui = m_ui](QString text) {
        if (ui) ui->show(text);
    });
}
