#include "Settings/GeneralSettings.h"

#include "Base/Json.h"
#include "Platform/UserDefaults.h"
#include "Settings/NativeTilingStatus.h"
#include "Settings/PermissionRow.h"
#include "Settings/SettingsPageKit.h"
#include "Settings/UpdateRow.h"
#include "Settings/WindowSettings.h"
#include "Shared/AppState.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/DesktopWords.h"
#include "Shared/Localization.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/SettingsAnchor.h"
#include "Shared/UI/SettingsPageHeader.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"
#include "Shared/UpdaterLink.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace SettingsPageKit;

namespace {

// The seal and the triangle of the status header, at the title-2 size.
constexpr double headerSymbolSize = 22;

QLabel* headerSymbol(const QString& name, Theme::Tint tint, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(
        Symbol::pixmap(name, headerSymbolSize, QFont::Normal, Theme::tint(tint, parent->palette()), parent->devicePixelRatioF()));
    return label;
}

QString inputMonitoringDetail()
{
    if (PermissionKinds::accessibilityCoversInputMonitoring())
        return L("识别是哪个鼠标、哪把键盘在输入，随“%@”一起开启", PermissionKinds::paneTitle(PermissionKind::accessibility));
    return L("识别是哪个鼠标、哪把键盘在输入");
}

}  // namespace

GeneralSettings::GeneralSettings(ConfigStore& configStore, AppState& state, UpdaterLink& updater, NativeTilingStatus& tiling,
                                 std::function<bool()> dragToSnap, UserDefaults& defaults, Links links, QWidget* parent)
    : SearchableForm(parent), m_state(state), m_tiling(tiling), m_defaults(defaults), m_links(std::move(links))
{
    setObjectName(QStringLiteral("GeneralSettings"));

    // 1. Status: the subtitle, and the seal, the triangle or the button that asks for the rest.
    auto* accessory = new QWidget;
    {
        auto* row = new QHBoxLayout(accessory);
        row->setContentsMargins(0, 0, 0, 0);
        m_seal = headerSymbol(QStringLiteral("checkmark.seal.fill"), Theme::Tint::green, accessory);
        m_triangle = headerSymbol(QStringLiteral("exclamationmark.triangle.fill"), Theme::Tint::orange, accessory);
        m_grantAll = new QPushButton(L("一键授权"), accessory);
        m_grantAll->setAutoDefault(false);
        m_grantAll->setDefault(true);  // the prominent look
        nativeButtonHover(m_grantAll, ControlSize::regular);
        row->addWidget(m_seal);
        row->addWidget(m_triangle);
        row->addWidget(m_grantAll);
        connect(m_grantAll, &QPushButton::clicked, this, [this] { startGuide(missingPermissions()); });
    }
    m_header = new SettingsPageHeader(SettingsTab::general, QString(), accessory);
    settingsAnchor(m_header, SettingsItem::ID::grantAll);
    addHeader(m_header);

    // 2. Permissions.
    SettingsFormSection* permissions = addSection(L("权限"));
    m_accessibility = permissions->add(
        new PermissionRow(QStringLiteral("accessibility"), PermissionKinds::paneTitle(PermissionKind::accessibility),
                          L("改写按键、粘贴、找到文字光标的位置"), state.accessibilityGranted.value(), L("去授权"),
                          [this] { startGuide({PermissionKind::accessibility}); }));
    settingsAnchor(m_accessibility, SettingsItem::ID::accessibility);
    m_inputMonitoring = permissions->add(new PermissionRow(QStringLiteral("keyboard"), L("输入监控"), inputMonitoringDetail(),
                                                           state.inputMonitoringGranted.value(), L("去授权"),
                                                           [this] { startGuide({PermissionKind::inputMonitoring}); }));
    settingsAnchor(m_inputMonitoring, SettingsItem::ID::inputMonitoring);
    m_pasteboard = permissions->add(new PasteboardPermissionRow(state, [this] { startGuide({PermissionKind::pasteboard}); }));
    settingsAnchor(m_pasteboard, SettingsItem::ID::pasteboardPermission);
    m_fullDiskAccess = permissions->add(new PermissionRow(QStringLiteral("internaldrive"), L("完全磁盘访问权限"),
                                                          L("可选。把光标大小直接改进系统设置，授权后重新启动 Tovrane 生效"),
                                                          state.fullDiskAccessGranted, L("去授权"),
                                                          [this] { startGuide({PermissionKind::fullDiskAccess}); }));
    settingsAnchor(m_fullDiskAccess, SettingsItem::ID::fullDiskAccess);
    // Only where the system guards the files behind such a switch (it is what lets the cursor
    // size be written into the system's settings).
    m_fullDiskAccess->setVisible(DesktopWords::hasPrivacySettings());
    m_notRunning = new QWidget;
    {
        auto* row = new QHBoxLayout(m_notRunning);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(4);
        const QColor orange = Theme::tint(Theme::Tint::orange, palette());
        auto* icon = new QLabel(m_notRunning);
        icon->setPixmap(Symbol::pixmap(QStringLiteral("exclamationmark.triangle.fill"), QFontMetrics(font()).height() * 0.8,
                                       QFont::Normal, orange, devicePixelRatioF()));
        auto* text = plainLabel(L("已经授权但还没生效，请重新启动 Tovrane。"), m_notRunning);
        QPalette p = text->palette();
        p.setColor(QPalette::WindowText, orange);
        text->setPalette(p);
        text->setWordWrap(true);
        row->addWidget(icon, 0, Qt::AlignVCenter);
        row->addWidget(text, 1, Qt::AlignVCenter);
    }
    permissions->add(m_notRunning);
    auto* footer = new QWidget;
    {
        auto* row = new QHBoxLayout(footer);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* text = plainLabel(L("在“系统设置 → 隐私与安全性”里打开 Tovrane 的开关，一般马上生效。"), footer, true,
                                Theme::caption());
        text->setWordWrap(true);
        // Only where the system has such switches; the restart link stays at the end of the line.
        if (DesktopWords::hasPrivacySettings()) {
            row->addWidget(text, 1, Qt::AlignBaseline);
        } else {
            text->hide();
            row->addStretch(1);
        }
        m_relaunch = linkButton(L("重新启动 Tovrane"), footer);
        m_relaunch->setFont(Theme::caption());
        settingsAnchor(m_relaunch, SettingsItem::ID::relaunch);
        row->addWidget(m_relaunch, 0, Qt::AlignBaseline);
        connect(m_relaunch, &QAbstractButton::clicked, this, [this] { relaunch(false); });
    }
    permissions->addFooterWidget(footer);

    // 3. The clash with the system's own edge tiling.
    SettingsFormSection* conflicts = addSection(L("冲突检测"));
    m_conflict = conflicts->add(new TilingConflictRow(tiling, std::move(dragToSnap)));
    settingsAnchor(m_conflict, SettingsItem::ID::tilingConflict);

    // 4. Login item and language. The switch shows what the state read back from the login item.
    SettingsFormSection* startup = addSection(QString(), L("切换语言后 Tovrane 会自动重启。"));
    m_login = startup->add(new SettingsSwitchRow(L("登录时自动启动"), QString(),
                                                 {[this] { return m_state.launchAtLogin.value(); },
                                                  [this](const bool& on) {
                                                      m_state.setLaunchAtLogin(on);
                                                      QTimer::singleShot(0, m_login, [row = m_login] { row->refresh(); });
                                                  }}));
    settingsAnchor(m_login, SettingsItem::ID::launchAtLogin);
    QStringList languages;
    for (AppLanguage::Case language : AppLanguage::allCases) languages << AppLanguage(language).title();
    m_language = startup->add(new SettingsPickerRow(
        L("语言"), languages,
        {[] { return int(AppLanguage::current().value()); }, [this](const int& index) { chooseLanguage(index); }}));
    settingsAnchor(m_language, SettingsItem::ID::language);

    // 5. Statistics, on while nothing is stored.
    SettingsFormSection* statistics = addSection(QString(), L("每天最多一次，只发送随机化的电脑标识（不可还原）、版本号、系统版本"
                                                              "和芯片架构，用于统计用户数；不含文件、剪贴板或任何个人信息。"));
    m_stats = statistics->add(new SettingsSwitchRow(L("发送匿名统计"), QString(),
                                                    {[this] { return m_defaults.boolean(statsKey).value_or(true); },
                                                     [this](const bool& on) { m_defaults.set(statsKey, Json(on)); }}));
    settingsAnchor(m_stats, SettingsItem::ID::stats);

    // 6. Updates.
    SettingsFormSection* updates = addSection(L("更新"),
                                              L("检查更新连接Corvel发布服务；下载安装包时经由加速镜像或 GitHub，安装前都会核对 "
                                                "SHA-256 和签名。不上传剪贴板、文件或其他个人内容。"));
    m_update = updates->add(new UpdateRow(updater));
    settingsAnchor(m_update, SettingsItem::ID::version);
    m_autoUpdate = updates->add(new SettingsSwitchRow(
        L("自动检查更新"), QString(), configSection(configStore, &AppConfig::update).field(&UpdateConfig::automatic)));
    settingsAnchor(m_autoUpdate, SettingsItem::ID::autoUpdate);
    auto* trademarks = plainLabel(L("Windows 是微软公司的商标，Mac 是苹果公司的商标。本程序与微软、苹果没有任何关联。"), nullptr,
                                  true, Theme::caption());
    trademarks->setWordWrap(true);
    updates->addFooterWidget(trademarks);
    setSecondary(trademarks);

    refresh();
}

std::vector<PermissionKind> GeneralSettings::missingPermissions() const
{
    std::vector<PermissionKind> missing;
    if (!m_state.accessibilityGranted.value()) missing.push_back(PermissionKind::accessibility);
    if (!m_state.inputMonitoringGranted.value()) missing.push_back(PermissionKind::inputMonitoring);
    if (m_state.pasteboardAccess.value() != PasteboardAccess::Status::allowed) missing.push_back(PermissionKind::pasteboard);
    return missing;
}

void GeneralSettings::startGuide(const std::vector<PermissionKind>& kinds)
{
    if (m_links.startGuide) m_links.startGuide(kinds);
}

void GeneralSettings::relaunch(bool showSettings)
{
    if (m_links.relaunch)
        m_links.relaunch(showSettings);
    else
        AppState::relaunch(showSettings);
}

void GeneralSettings::chooseLanguage(int index)
{
    if (index < 0 || index >= int(AppLanguage::allCases.size())) return;
    const AppLanguage chosen(AppLanguage::allCases[size_t(index)]);
    if (chosen == AppLanguage::current()) return;
    chosen.apply();
    relaunch(true);
}

void GeneralSettings::showEvent(QShowEvent* event)
{
    SearchableForm::showEvent(event);
    m_tiling.refresh();
}

void GeneralSettings::refresh()
{
    const bool allGood = m_state.allGood();
    const bool missing = !missingPermissions().empty();
    m_header->setSubtitle(allGood ? L("已经授权，Tovrane 正在工作") : L("还需要授权，Tovrane 才能工作"));
    m_seal->setVisible(!missing && allGood);
    m_triangle->setVisible(!missing && !allGood);
    m_grantAll->setVisible(missing);

    m_accessibility->setGranted(m_state.accessibilityGranted.value());
    m_inputMonitoring->setGranted(m_state.inputMonitoringGranted.value());
    m_inputMonitoring->setActionTitle(
        PermissionKinds::accessibilityCoversInputMonitoring() && m_state.accessibilityGranted.value() ? L("重启生效")
                                                                                                      : L("去授权"));
    m_notRunning->setVisible(m_state.accessibilityGranted.value() && !m_state.eventTapRunning.value());
    SearchableForm::refresh();
}
