// The sharing sections of the clipboard page over the scripted sharing service, on the fake clock:
// what shows when, smart connect, the feedback line, the pairing card, the device rows with their
// removal, outside text shown as plain text; screenshots of the main states.

#include "ClipboardSync/LiveClipboardSyncService.h"
#include "ClipboardSync/SyncCacheManager.h"
#include "ClipboardSync/SyncCrypto.h"
#include "ClipboardSync/SyncIdentityStore.h"
#include "Platform/Alerts.h"
#include "Platform/HostServices.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimNetworkInterfaces.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Settings/SearchableForm.h"
#include "Settings/SyncSettingsSections.h"
#include "Base/Json.h"
#include "Shared/ByteCountFormat.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/UI/ActivitySpinner.h"
#include "Shared/UI/InfoRow.h"
#include "Shared/UI/SettingsAnchor.h"
#include "Shared/UI/SettingsSelection.h"
#include "Shared/UI/Symbol.h"
#include "support/FakeClipboardSync.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

namespace {

class SyncSectionsTest : public ::testing::Test {
protected:
    SyncSectionsTest()
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        setSync([](ClipboardSyncConfig& c) { c.enabled = true; });
        sync.isRunning = true;
        form = std::make_unique<SearchableForm>();
        form->resize(560, 900);
        sections = new ClipboardSyncSettingsSections(
            *form,
            {[this] { return config.config().clipboard.sync; },
             [this](const ClipboardSyncConfig& value) { config.editConfig([&](AppConfig& c) { c.clipboard.sync = value; }); }},
            sync, [this] { return clipboardOn; },
            [this](const QString& code) {
                copied.push_back(code);
                return copyAccepted;
            },
            ui);
        settle();
    }
    ~SyncSectionsTest() override { form.reset(); }

    void setSync(const std::function<void(ClipboardSyncConfig&)>& edit)
    {
        config.editConfig([&](AppConfig& c) { edit(c.clipboard.sync); });
    }
    ClipboardSyncConfig syncConfig() { return config.config().clipboard.sync; }
    void settle()
    {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
        if (sections) sections->refresh();
    }
    void enter(const QString& text)
    {
        sections->connectField()->clear();
        ui.connectInput.set(QString());
        QTest::keyClicks(sections->connectField(), text);
        QTest::keyClick(sections->connectField(), Qt::Key_Return);
        settle();
    }
    QString feedback() { return ui.feedback.value().value_or(QString()); }
    bool shown(QWidget* widget) { return widget && widget->isVisibleTo(form.get()); }
    ScriptedAlerts& alerts()
    {
        return static_cast<ScriptedAlerts&>(*sim->services().service<Alerts>([] { return std::make_shared<ScriptedAlerts>(); }));
    }
    static ActivePairingSession session(ActivePairingSession::Direction direction, const QString& name, SyncPlatform platform)
    {
        ActivePairingSession s;
        s.id = QUuid::createUuid();
        s.direction = direction;
        s.peerDeviceID = QStringLiteral("peer-") + name;
        s.peerDeviceName = name;
        s.peerPlatform = platform;
        s.sasCode = QStringLiteral("123456");
        return s;
    }
    static KnownSyncPeer known(const QString& id, const QString& name, std::optional<QString> host)
    {
        KnownSyncPeer peer;
        peer.deviceID = id;
        peer.deviceName = name;
        peer.platform = SyncPlatform::windows;
        peer.lastHost = std::move(host);
        peer.lastPort = 37219;
        return peer;
    }
    void screenshot(const QString& name)
    {
        settle();
        const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/sharing"));
        QDir().mkpath(folder);
        form->show();
        settle();
        EXPECT_TRUE(form->content()->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    SimHost::Scope sim;
    FakeScheduler& clock = sim->clock();
    ConfigStore config{sim->defaults()};
    FakeClipboardSyncService sync;
    SyncSettingsUIState ui;
    bool clipboardOn = true;
    bool copyAccepted = true;
    std::vector<QString> copied;
    std::unique_ptr<SearchableForm> form;
    ClipboardSyncSettingsSections* sections = nullptr;
};

TEST_F(SyncSectionsTest, SmartConnectTakesInviteCodesFirstThenAddresses)
{
    const QByteArray key(32, 'f');
    const QString link = VoskSyncCrypto::encodeInviteCode(key, QStringLiteral("10.0.0.5:4000"));
    sync.joinAnswers[link] = QStringLiteral("10.0.0.5:4000");
    const QString urlSafe = QString::fromLatin1(key.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const QString standardPadded = QString::fromLatin1(QByteArray(32, char(0xfb)).toBase64());
    const QString wrong = QStringLiteral("格式不对，请输入对方 IP（如 172.16.30.81）或粘贴完整邀请码");
    const QString joined = QStringLiteral("已加入共享组，正在连接设备…");
    struct Case {
        QString input;
        QStringList peersAfter;
        QString fieldAfter;
        QString feedback;
        int connects;
        int joins;
    };
    const Case cases[] = {
        {QStringLiteral("  192.168.1.20  "),
         {QStringLiteral("192.168.1.20:37219")},
         {},
         QStringLiteral("正在连接 192.168.1.20:37219…"),
         1,
         0},
        {QStringLiteral("192.168.1.20"),
         {QStringLiteral("192.168.1.20:37219")},
         {},
         QStringLiteral("正在连接 192.168.1.20:37219…"),
         1,
         0},
        {QStringLiteral("fe80::1"), {QStringLiteral("[fe80::1]:37219")}, {}, QStringLiteral("正在连接 [fe80::1]:37219…"), 1, 0},
        {QStringLiteral("[fe80::1]:4000"),
         {QStringLiteral("[fe80::1]:4000")},
         {},
         QStringLiteral("正在连接 [fe80::1]:4000…"),
         1,
         0},
        {QStringLiteral("host:0"), {}, QStringLiteral("host:0"), wrong, 0, 0},
        {QStringLiteral("host:70000"), {}, QStringLiteral("host:70000"), wrong, 0, 0},
        {QStringLiteral("host:"), {}, QStringLiteral("host:"), wrong, 0, 0},
        {QStringLiteral("[fe80::1"), {}, QStringLiteral("[fe80::1"), wrong, 0, 0},
        {link, {QStringLiteral("10.0.0.5:4000")}, {}, joined, 0, 1},
        // A bare key in either alphabet, padded or not; one that is also a host name is a key.
        {urlSafe, {}, {}, joined, 0, 1},
        {standardPadded, {}, {}, joined, 0, 1},
    };
    QStringList expectedPeers;
    for (const Case& c : cases) {
        const std::size_t connects = sync.connects.size();
        const std::size_t joins = sync.joins.size();
        ui.feedback.set(std::nullopt);
        enter(c.input);
        for (const QString& peer : c.peersAfter)
            if (!expectedPeers.contains(peer)) expectedPeers.append(peer);
        EXPECT_EQ(syncConfig().manualPeers, expectedPeers) << c.input.toStdString();
        EXPECT_EQ(sections->connectField()->text(), c.fieldAfter) << c.input.toStdString();
        EXPECT_EQ(feedback(), c.feedback) << c.input.toStdString();
        EXPECT_EQ(sync.connects.size() - connects, std::size_t(c.connects)) << c.input.toStdString();
        EXPECT_EQ(sync.joins.size() - joins, std::size_t(c.joins)) << c.input.toStdString();
    }

    // Blank text: the button is off and Return says nothing.
    ui.feedback.set(std::nullopt);
    QTest::keyClicks(sections->connectField(), QStringLiteral("   "));
    settle();
    EXPECT_FALSE(sections->connectButton()->isEnabled());
    QTest::keyClick(sections->connectField(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(ui.feedback.value());

    // While a pairing card shows the button is off, but Return still connects.
    sync.activePairing = session(ActivePairingSession::Direction::outgoing, QStringLiteral("Mac"), SyncPlatform::macos);
    sections->connectField()->clear();
    QTest::keyClicks(sections->connectField(), QStringLiteral("10.1.1.1"));
    settle();
    EXPECT_FALSE(sections->connectButton()->isEnabled());
    QTest::keyClick(sections->connectField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(sync.connects.back().formatted(), QStringLiteral("10.1.1.1:37219"));

    // The outcome replaces the progress line whenever it comes.
    sync.connectDone(QStringLiteral("配对成功，已连接到 10.1.1.1:37219"));
    settle();
    EXPECT_EQ(feedback(), QStringLiteral("配对成功，已连接到 10.1.1.1:37219"));
}

TEST_F(SyncSectionsTest, SectionsAndStatusFollowTheSwitchesAndTheService)
{
    setSync([](ClipboardSyncConfig& c) { c.enabled = false; });
    settle();
    EXPECT_TRUE(shown(sections->enabledRow()));
    EXPECT_FALSE(shown(sections->statusRow()));
    EXPECT_FALSE(shown(sections->devicesSection()));
    EXPECT_FALSE(shown(sections->contentSection()));
    screenshot(QStringLiteral("off"));

    setSync([](ClipboardSyncConfig& c) {
        c.enabled = true;
        c.syncFiles = false;
    });
    settle();
    EXPECT_TRUE(shown(sections->statusRow()) && shown(sections->devicesSection()) && shown(sections->contentSection()));
    EXPECT_EQ(sections->statusText()->text(), QStringLiteral("等待设备连接"));
    EXPECT_NEAR(sections->statusColor().alphaF(), 0.5, 0.01);
    EXPECT_FALSE(shown(sections->notifyRow()));
    screenshot(QStringLiteral("waiting"));

    sync.connect(QStringLiteral("a"), QStringLiteral("办公室"));
    sync.connect(QStringLiteral("b"), QStringLiteral("Office-PC"));
    QTest::mouseClick(sections->pauseButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(sync.isPaused.value());
    EXPECT_EQ(sections->statusText()->text(), QStringLiteral("已暂停共享"));
    EXPECT_EQ(sections->pauseButton()->text(), QStringLiteral("恢复共享"));
    EXPECT_EQ(sections->statusColor(), Theme::tint(Theme::Tint::orange, sections->statusRow()->palette()));
    sync.knownPeers = std::vector<KnownSyncPeer>{
        known(QStringLiteral("a"), QStringLiteral("办公室"), QStringLiteral("192.168.1.8")),
        known(QStringLiteral("c"), QStringLiteral("旧电脑"), std::nullopt)};
    settle();
    screenshot(QStringLiteral("paused-two-peers"));

    // Stopped: the pause button does nothing.
    sync.isRunning = false;
    settle();
    QTest::mouseClick(sections->pauseButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(sync.isPaused.value());

    sync.statusMessage = QStringLiteral("本地网络监听失败，请检查系统“本地网络”权限");
    settle();
    EXPECT_TRUE(shown(sections->problemRow()));
    EXPECT_EQ(sections->problemRow()->detailLabel()->text(), *sync.statusMessage.value());
    screenshot(QStringLiteral("service-problem"));

    setSync([](ClipboardSyncConfig& c) { c.syncFiles = true; });
    clipboardOn = false;
    settle();
    EXPECT_TRUE(shown(sections->notifyRow()));
    for (QWidget* section : {static_cast<QWidget*>(sections->sharingSection()), static_cast<QWidget*>(sections->devicesSection()),
                             static_cast<QWidget*>(sections->contentSection())}) {
        EXPECT_TRUE(shown(section));
        EXPECT_FALSE(section->isEnabled());
    }
}

TEST_F(SyncSectionsTest, NearbyDevicesLeaveOutTheOwnGroupAndPutOpenOnesFirst)
{
    const QString own = VoskSyncCrypto::groupID(sync.key);
    auto peer = [](const QString& id, const QString& name, const QString& group, bool open) {
        DiscoveredSyncPeer p;
        p.deviceID = id;
        p.deviceName = name;
        p.groupID = group;
        p.pairingOpen = open;
        p.host = QStringLiteral("10.0.0.") + id;
        p.port = 37219;
        return p;
    };
    const std::vector<DiscoveredSyncPeer> seen{
        peer(QStringLiteral("1"), QStringLiteral("Mac 10"), QStringLiteral("g1"), false),
        peer(QStringLiteral("2"), QStringLiteral("组内"), own, true),
        peer(QStringLiteral("3"), QStringLiteral("Mac 2"), QStringLiteral("g2"), false),
        peer(QStringLiteral("4"), QStringLiteral("Zed"), QStringLiteral("g3"), true),
        peer(QStringLiteral("5"), QStringLiteral("Mac 2"), QStringLiteral("g4"), false),
    };
    std::vector<QString> order;
    for (const auto& p : ClipboardSyncSettingsSections::nearbyPeers(seen, own)) order.push_back(p.deviceID);
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("1")}));

    // A name from a beacon is text, on one line.
    sync.discoveredPeers = std::vector<DiscoveredSyncPeer>{
        peer(QStringLiteral("6"), QStringLiteral("<img src=file:///etc/passwd>"), QStringLiteral("g5"), true),
        peer(QStringLiteral("7"), QString(QStringLiteral("长名字\n")).repeated(2500), QStringLiteral("g6"), false)};
    sync.activePairing = session(ActivePairingSession::Direction::incoming, QStringLiteral("Office-PC"), SyncPlatform::windows);
    settle();
    const auto names = sections->nearbyList()->findChildren<ElidedLabel*>(QStringLiteral("SyncPeerName"));
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0]->fullText(), QStringLiteral("<img src=file:///etc/passwd>"));
    EXPECT_EQ(names[0]->textFormat(), Qt::PlainText);
    EXPECT_FALSE(names[1]->fullText().contains(QLatin1Char('\n')));
    EXPECT_FALSE(names[1]->text().contains(QLatin1Char('\n')));
    EXPECT_LT(names[1]->text().size(), 600);
    // Connecting is off while a pairing card shows.
    for (auto* button : sections->nearbyList()->findChildren<QPushButton*>(QStringLiteral("SyncNearbyConnect")))
        EXPECT_FALSE(button->isEnabled());
    screenshot(QStringLiteral("nearby-and-incoming-card"));
}

TEST_F(SyncSectionsTest, FeedbackStaysItsFullTimeAndTheSameTextRestartsIt)
{
    ui.show(QStringLiteral("一"));
    clock.advance(3);
    ui.show(QStringLiteral("二"));
    clock.advance(4.4);
    EXPECT_EQ(feedback(), QStringLiteral("二"));
    clock.advance(0.1);
    EXPECT_FALSE(ui.feedback.value());

    ui.show(QStringLiteral("三"));
    clock.advance(3);
    ui.show(QStringLiteral("三"));
    clock.advance(3);
    EXPECT_EQ(feedback(), QStringLiteral("三"));
    clock.advance(1.5);
    EXPECT_FALSE(ui.feedback.value());
}

TEST_F(SyncSectionsTest, ThePairingCardAnswersForTheRequestItShows)
{
    struct SASCase {
        QString code;
        QString shown;
    };
    for (const SASCase& c : {SASCase{QString(), QString()}, SASCase{QStringLiteral("12345"), QStringLiteral("12345")},
                             SASCase{QStringLiteral("123456"), QStringLiteral("123 456")},
                             SASCase{QStringLiteral("1234567"), QStringLiteral("1234567")},
                             // six user-perceived characters in seven code points
                             SASCase{QStringLiteral("12345e\u0301"), QStringLiteral("123 45e\u0301")}})
        EXPECT_EQ(formatSAS(c.code), c.shown) << c.code.toStdString();

    const ActivePairingSession incoming = session(ActivePairingSession::Direction::incoming, QStringLiteral("Office-PC"),
                                                  SyncPlatform::windows);
    sync.activePairing = incoming;
    settle();
    SyncPairingCard* card = sections->pairingCard();
    ASSERT_TRUE(shown(card));
    EXPECT_EQ(card->shownSymbol(), QStringLiteral("pc"));
    EXPECT_EQ(static_cast<ElidedLabel*>(card->titleLabel())->fullText(), QStringLiteral("“Office-PC”请求加入你的剪贴板共享"));
    EXPECT_EQ(card->codeLabel()->text(), QStringLiteral("123 456"));
    EXPECT_TRUE(shown(card->approveButton()) && shown(card->rejectButton()));
    EXPECT_FALSE(shown(card->cancelButton()));
    EXPECT_FALSE(sections->connectButton()->isEnabled());
    EXPECT_LT(card->rejectButton()->geometry().right(), card->width() / 2);  // at the leading edge

    // The request shown was replaced before the click: nothing is approved.
    const ActivePairingSession other = session(ActivePairingSession::Direction::incoming, QStringLiteral("Other"),
                                               SyncPlatform::other);
    sync.activePairing = other;
    QTest::mouseClick(card->approveButton(), Qt::LeftButton);
    EXPECT_EQ(sync.approvals, std::vector<QUuid>{incoming.id});
    EXPECT_EQ(feedback(), QStringLiteral("配对请求已结束"));
    EXPECT_EQ(sync.activePairing.value(), other);
    settle();
    EXPECT_EQ(card->shownSymbol(), QStringLiteral("desktopcomputer"));
    QTest::mouseClick(card->approveButton(), Qt::LeftButton);
    EXPECT_EQ(sync.approvals.back(), other.id);
    EXPECT_EQ(feedback(), QStringLiteral("已允许“Other”加入共享"));

    sync.activePairing = incoming;
    settle();
    ui.feedback.set(std::nullopt);
    QTest::mouseClick(card->rejectButton(), Qt::LeftButton);
    ASSERT_EQ(sync.rejections.size(), 1u);
    EXPECT_EQ(sync.rejections.front(), std::make_pair(incoming.id, QStringLiteral("declined")));
    EXPECT_FALSE(ui.feedback.value());

    sync.activePairing = session(ActivePairingSession::Direction::outgoing, QStringLiteral("MacBook"), SyncPlatform::macos);
    settle();
    EXPECT_EQ(card->shownSymbol(), QStringLiteral("laptopcomputer"));
    EXPECT_EQ(static_cast<ElidedLabel*>(card->titleLabel())->fullText(), QStringLiteral("正在与“MacBook”配对"));
    EXPECT_TRUE(shown(card->spinner()) && shown(card->waitingLabel()) && shown(card->cancelButton()));
    EXPECT_FALSE(shown(card->approveButton()) || shown(card->rejectButton()));
    screenshot(QStringLiteral("outgoing-card"));
    EXPECT_GT(card->cancelButton()->geometry().left(), card->width() / 2);  // at the trailing edge
    QTest::mouseClick(card->cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(sync.cancelPairingCalls, 1);
    EXPECT_FALSE(shown(card));
}

TEST_F(SyncSectionsTest, KnownDeviceRowsShowStateChooseThePasteboardAndRemoveAfterAsking)
{
    sync.knownPeers = std::vector<KnownSyncPeer>{
        known(QStringLiteral("a"), QStringLiteral("<b>粗体</b>"), QStringLiteral("192.168.1.8")),
        known(QStringLiteral("b"), QStringLiteral("旧电脑"), QString())};
    sync.connect(QStringLiteral("a"), QStringLiteral("<b>粗体</b>"));
    settle();
    auto rows = sections->knownList()->findChildren<QWidget*>(QStringLiteral("SyncKnownPeerRow"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("SyncPeerState"))->text(), QStringLiteral("在线"));
    EXPECT_EQ(rows[1]->findChild<QLabel*>(QStringLiteral("SyncPeerState"))->text(), QStringLiteral("离线"));
    EXPECT_EQ(rows[0]->findChild<ElidedLabel*>(QStringLiteral("SyncPeerName"))->fullText(), QStringLiteral("<b>粗体</b>"));
    EXPECT_EQ(rows[0]->findChild<ElidedLabel*>(QStringLiteral("SyncPeerName"))->textFormat(), Qt::PlainText);
    EXPECT_NE(rows[0]->findChild<ElidedLabel*>(QStringLiteral("SyncPeerHost")), nullptr);
    EXPECT_EQ(rows[1]->findChild<ElidedLabel*>(QStringLiteral("SyncPeerHost")), nullptr);

    // The pasteboard menu writes the device's choice.
    auto* menuButton = rows[0]->findChild<QPushButton*>(QStringLiteral("SyncAutoWriteMenu"));
    ASSERT_TRUE(menuButton && menuButton->menu());
    EXPECT_EQ(menuButton->text(), QStringLiteral("跟随全局"));
    const QList<QAction*> choices = menuButton->menu()->actions();
    ASSERT_EQ(choices.size(), 3);
    choices[1]->trigger();
    settle();
    EXPECT_EQ(syncConfig().deviceAutoWriteOverrides, (std::map<QString, bool>{{QStringLiteral("a"), true}}));
    EXPECT_EQ(menuButton->text(), QStringLiteral("自动写入"));
    choices[2]->trigger();
    EXPECT_EQ(syncConfig().deviceAutoWriteOverrides, (std::map<QString, bool>{{QStringLiteral("a"), false}}));
    choices[0]->trigger();
    EXPECT_TRUE(syncConfig().deviceAutoWriteOverrides.empty());

    // Removing asks first; declined changes nothing.
    choices[1]->trigger();
    alerts().answer(1);
    QTest::mouseClick(rows[0]->findChild<QPushButton*>(QStringLiteral("SyncRemovePeer")), Qt::LeftButton);
    EXPECT_TRUE(sync.removed.empty());
    EXPECT_EQ(syncConfig().deviceAutoWriteOverrides.size(), 1u);
    EXPECT_FALSE(ui.feedback.value());
    alerts().answer(0);
    QTest::mouseClick(rows[0]->findChild<QPushButton*>(QStringLiteral("SyncRemovePeer")), Qt::LeftButton);
    EXPECT_EQ(sync.removed, std::vector<QString>{QStringLiteral("a")});
    EXPECT_TRUE(syncConfig().deviceAutoWriteOverrides.empty());
    EXPECT_EQ(feedback(), QStringLiteral("已移除“<b>粗体</b>”并更新群组密钥"));
    settle();
    EXPECT_EQ(sections->feedbackLabel()->text(), feedback());  // as it stands, not as markup
    EXPECT_EQ(sections->feedbackLabel()->textFormat(), Qt::PlainText);
    ASSERT_EQ(alerts().requests().size(), 2u);
    EXPECT_EQ(alerts().requests().back().destructiveButton, 0);

    // Copying the invite code reports what the pasteboard did.
    QTest::mouseClick(sections->copyInviteButton(), Qt::LeftButton);
    EXPECT_EQ(copied, std::vector<QString>{sync.inviteCode});
    EXPECT_EQ(feedback(), QStringLiteral("已复制邀请码，在另一台电脑的 Peldrix 或 Tovrane 粘贴连接即可"));
    screenshot(QStringLiteral("feedback-line"));
    copyAccepted = false;
    QTest::mouseClick(sections->copyInviteButton(), Qt::LeftButton);
    EXPECT_EQ(feedback(), QStringLiteral("未能写入剪贴板"));
}

TEST_F(SyncSectionsTest, AdvancedRowsShowTheServiceAndReportWhatHappened)
{
    // Closed until opened; the name's placeholder is the computer's name, "Mac" without one.
    EXPECT_TRUE(shown(sections->advancedSection()));
    EXPECT_FALSE(shown(sections->advancedContent()));
    sections->advancedDisclosure()->click();
    settle();
    EXPECT_TRUE(ui.showAdvanced.value());
    ASSERT_TRUE(shown(sections->advancedContent()));
    sim->simNetworkInterfaces().setLocalizedHostName(QStringLiteral("  书房的电脑 \n"));
    settle();
    EXPECT_EQ(sections->nameField()->placeholderText(), QStringLiteral("书房的电脑"));
    sim->simNetworkInterfaces().setLocalizedHostName(QString());
    settle();
    EXPECT_EQ(sections->nameField()->placeholderText(), QStringLiteral("Mac"));
    QTest::keyClicks(sections->nameField(), QStringLiteral("  "));
    EXPECT_EQ(syncConfig().deviceName, QStringLiteral("  "));  // stored as typed

    // Not listening: the port 0 and nothing to copy; the group's first 8 characters.
    EXPECT_EQ(sections->addressLabel()->text(), QStringLiteral("端口 0"));
    EXPECT_FALSE(shown(sections->copyAddressButton()));
    EXPECT_EQ(sections->groupLabel()->text(), QStringLiteral("群组 ") + VoskSyncCrypto::groupID(sync.key).left(8));
    EXPECT_EQ(sections->groupLabel()->text().size(), 11);
    sync.listenPort = 4000;
    settle();
    EXPECT_EQ(sections->addressLabel()->text(), QStringLiteral("端口 4000"));
    sync.address = QStringLiteral("192.168.1.9:4000");
    settle();
    EXPECT_EQ(sections->addressLabel()->text(), QStringLiteral("192.168.1.9:4000"));
    ASSERT_TRUE(shown(sections->copyAddressButton()));
    copyAccepted = false;
    QTest::mouseClick(sections->copyAddressButton(), Qt::LeftButton);
    EXPECT_EQ(feedback(), QStringLiteral("未能写入剪贴板"));
    copyAccepted = true;
    QTest::mouseClick(sections->copyAddressButton(), Qt::LeftButton);
    EXPECT_EQ(copied.back(), QStringLiteral("192.168.1.9:4000"));
    EXPECT_EQ(feedback(), QStringLiteral("已复制本机地址 192.168.1.9:4000"));

    // Scanning again and the pairing window do nothing while sharing is off, and say so.
    sync.isRunning = false;
    setSync([](ClipboardSyncConfig& c) { c.allowPairingRequests = false; });
    settle();
    ASSERT_TRUE(shown(sections->pairingWindowRow()));
    QTest::mouseClick(sections->rescanButton(), Qt::LeftButton);
    EXPECT_EQ(feedback(), QStringLiteral("跨设备剪贴板共享未开启"));
    ui.feedback.set(std::nullopt);
    QTest::mouseClick(sections->openWindowButton(), Qt::LeftButton);
    EXPECT_EQ(feedback(), QStringLiteral("跨设备剪贴板共享未开启"));
    EXPECT_EQ(sync.advertisementUpdates + sync.broadcastTriggers + sync.configuredDials, 0);
    EXPECT_FALSE(sync.pairingWindowUntil.value());
    sync.isRunning = true;
    settle();
    QTest::mouseClick(sections->rescanButton(), Qt::LeftButton);
    EXPECT_EQ(feedback(), QStringLiteral("已重新扫描局域网并尝试重连设备"));
    EXPECT_EQ(std::make_tuple(sync.advertisementUpdates, sync.broadcastTriggers, sync.configuredDials), std::make_tuple(1, 1, 1));

    // The window opens, shows its close button and note, and the row switches back by itself
    // when it runs out.
    QTest::mouseClick(sections->openWindowButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(feedback(), QStringLiteral("已临时开放配对 2 分钟"));
    EXPECT_TRUE(shown(sections->closeWindowButton()) && shown(sections->windowNote()));
    EXPECT_FALSE(shown(sections->openWindowButton()));
    clock.advance(119);
    settle();
    EXPECT_TRUE(shown(sections->closeWindowButton()));
    clock.advance(1);
    EXPECT_TRUE(shown(sections->openWindowButton()));
    EXPECT_FALSE(shown(sections->closeWindowButton()) || shown(sections->windowNote()));
    QTest::mouseClick(sections->openWindowButton(), Qt::LeftButton);
    settle();
    QTest::mouseClick(sections->closeWindowButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(sync.isPairingWindowOpen());
    EXPECT_TRUE(shown(sections->openWindowButton()));
    // Requests allowed: no window row.
    sections->pairingRequestsRow()->toggle()->click();
    settle();
    EXPECT_TRUE(syncConfig().allowPairingRequests);
    EXPECT_FALSE(shown(sections->pairingWindowRow()));

    // The download limit: a stored value outside the choices selects none; a choice writes its
    // megabytes; a stored 600 reads back as 500. Files off hide the picker and its note.
    setSync([](ClipboardSyncConfig& c) { c.autoDownloadFileLimitMB = 30; });
    settle();
    EXPECT_EQ(sections->prefetchRow()->picker()->currentIndex(), -1);
    sections->prefetchRow()->picker()->setCurrentIndex(3);
    EXPECT_EQ(syncConfig().autoDownloadFileLimitMB, 50);
    ClipboardSyncConfig stored;
    stored.autoDownloadFileLimitMB = 600;
    EXPECT_EQ(ClipboardSyncConfig::fromJson(stored.toJson()).autoDownloadFileLimitMB, 500);
    setSync([](ClipboardSyncConfig& c) { c.syncFiles = false; });
    settle();
    EXPECT_FALSE(shown(sections->prefetchRow()) || shown(sections->prefetchNote()));
    setSync([](ClipboardSyncConfig& c) { c.syncFiles = true; });

    // Saved addresses: tested with the standard port whatever this computer listens on; one that
    // does not read is not tested; removing takes every equal entry, and the last one the block.
    setSync([](ClipboardSyncConfig& c) {
        c.listenPort = 4000;
        c.manualPeers = {QStringLiteral("nas"), QStringLiteral("10.0.0.9:0"), QStringLiteral("nas")};
    });
    settle();
    ASSERT_TRUE(shown(sections->manualPeersBlock()));
    auto peerRows = [&] { return sections->manualPeersBlock()->findChildren<QWidget*>(QStringLiteral("SyncManualPeerRow")); };
    ASSERT_EQ(peerRows().size(), 3);
    ui.feedback.set(std::nullopt);
    QTest::mouseClick(peerRows()[1]->findChild<QPushButton*>(QStringLiteral("SyncTestManualPeer")), Qt::LeftButton);
    EXPECT_TRUE(sync.diagnoses.empty());
    EXPECT_FALSE(ui.feedback.value());
    sync.diagnosisAnswer = QStringLiteral("地址可达，但对方不在同一共享组。请先配对或使用同一个群组邀请码");
    QTest::mouseClick(peerRows()[0]->findChild<QPushButton*>(QStringLiteral("SyncTestManualPeer")), Qt::LeftButton);
    ASSERT_EQ(sync.diagnoses.size(), 1u);
    EXPECT_EQ(sync.diagnoses.front().formatted(), QStringLiteral("nas:37219"));
    EXPECT_EQ(feedback(), QStringLiteral("正在连接 nas:37219…"));
    settle();
    EXPECT_EQ(feedback(), sync.diagnosisAnswer);
    QTest::mouseClick(peerRows()[2]->findChild<QPushButton*>(QStringLiteral("SyncRemoveManualPeer")), Qt::LeftButton);
    settle();
    EXPECT_EQ(syncConfig().manualPeers, QStringList{QStringLiteral("10.0.0.9:0")});
    ASSERT_EQ(peerRows().size(), 1);
    QTest::mouseClick(peerRows()[0]->findChild<QPushButton*>(QStringLiteral("SyncRemoveManualPeer")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(syncConfig().manualPeers.isEmpty());
    EXPECT_FALSE(shown(sections->manualPeersBlock()));

    // The cache: nothing to clear at 0; the line comes when the service says the clearing ran,
    // with its failure when it failed; the folder is made and revealed.
    EXPECT_EQ(sections->cacheSizeLabel()->text(), QStringLiteral("0 字节"));
    EXPECT_FALSE(sections->clearCacheButton()->isEnabled());
    sync.cacheBytes = -5;
    settle();
    EXPECT_EQ(sections->cacheSizeLabel()->text(), QStringLiteral("0 字节"));
    sync.cacheBytes = 12'400'000;
    settle();
    EXPECT_EQ(sections->cacheSizeLabel()->text(), ByteCountFormat::file(12'400'000));
    ASSERT_TRUE(sections->clearCacheButton()->isEnabled());
    ui.feedback.set(std::nullopt);
    QTest::mouseClick(sections->clearCacheButton(), Qt::LeftButton);
    EXPECT_EQ(sync.clearCacheCalls, 1);
    EXPECT_FALSE(ui.feedback.value());  // not before it ran
    settle();
    EXPECT_EQ(feedback(), QStringLiteral("已清空接收文件缓存"));
    sync.clearCacheError = QStringLiteral("/cache: Permission denied");
    QTest::mouseClick(sections->clearCacheButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(feedback(), QStringLiteral("/cache: Permission denied"));
    TempFolder cacheHome;
    sync.cache = std::make_shared<SyncCacheManager>(cacheHome.file(QStringLiteral("deep/SharedFiles")));
    QTest::mouseClick(sections->openCacheButton(), Qt::LeftButton);
    EXPECT_TRUE(QFileInfo(cacheHome.file(QStringLiteral("deep/SharedFiles"))).isDir());
    ASSERT_FALSE(sim->simWorkspace().revealedSelections().isEmpty());
    EXPECT_EQ(sim->simWorkspace().revealedSelections().back(),
              QList<QUrl>{QUrl::fromLocalFile(cacheHome.file(QStringLiteral("deep/SharedFiles")))});

    // The reset asks first; declined changes nothing.
    setSync([](ClipboardSyncConfig& c) { c.deviceAutoWriteOverrides = {{QStringLiteral("a"), false}}; });
    sync.knownPeers = std::vector<KnownSyncPeer>{known(QStringLiteral("a"), QStringLiteral("办公室"), std::nullopt)};
    settle();
    ui.feedback.set(std::nullopt);
    alerts().answer(1);
    QTest::mouseClick(sections->resetGroupButton(), Qt::LeftButton);
    EXPECT_EQ(syncConfig().deviceAutoWriteOverrides.size(), 1u);
    EXPECT_EQ(sync.forgetCalls, 0);
    EXPECT_TRUE(sync.adoptions.empty());
    EXPECT_FALSE(ui.feedback.value());
    ASSERT_EQ(alerts().requests().size(), 1u);
    EXPECT_EQ(alerts().requests().back().message, QStringLiteral("重置本机群组密钥？"));
    EXPECT_EQ(alerts().requests().back().destructiveButton, 0);
    alerts().answer(0);
    QTest::mouseClick(sections->resetGroupButton(), Qt::LeftButton);
    EXPECT_TRUE(syncConfig().deviceAutoWriteOverrides.empty());
    EXPECT_EQ(sync.forgetCalls, 1);
    EXPECT_TRUE(sync.knownPeers.value().empty());
    ASSERT_EQ(sync.adoptions.size(), 1u);
    EXPECT_EQ(sync.adoptions.front().groupKey.size(), 32);
    EXPECT_NE(sync.adoptions.front().groupKey, QByteArray(32, 'f'));
    EXPECT_TRUE(sync.adoptions.front().revoked.isEmpty() && sync.adoptions.front().peerHints.empty());
    EXPECT_EQ(feedback(), QStringLiteral("已生成新的群组密钥"));
    settle();
    EXPECT_EQ(sections->groupLabel()->text(), QStringLiteral("群组 ") + VoskSyncCrypto::groupID(sync.key).left(8));
}

TEST_F(SyncSectionsTest, TheSearchOpensTheAdvancedGroupForItsRowsAndNeverClosesIt)
{
    SettingsSelection selection;
    SettingsEnvironment::setSelection(form.get(), &selection);
    form->show();
    settle();
    using ID = SettingsItem::ID;
    EXPECT_EQ(form->anchoredWidget(ID::clipboardSyncEnabled), sections->enabledRow());
    EXPECT_EQ(form->anchoredWidget(ID::clipboardSyncAutoWrite), sections->autoWriteRow());
    EXPECT_EQ(form->anchoredWidget(ID::clipboardSyncFiles), sections->prefetchRow());
    EXPECT_NE(form->anchoredWidget(ID::clipboardSyncDevices), nullptr);

    selection.highlight = ID::clipboardSyncEnabled;
    settle();
    EXPECT_FALSE(ui.showAdvanced.value());
    setSync([](ClipboardSyncConfig& c) { c.manualPeers = {QStringLiteral("10.0.0.2:37219")}; });
    selection.highlight = ID::clipboardSyncManualPeers;
    settle();
    EXPECT_TRUE(ui.showAdvanced.value());
    QWidget* heading = form->anchoredWidget(ID::clipboardSyncManualPeers);
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(heading->isVisibleTo(form.get()));
    selection.highlight = std::nullopt;
    selection.highlight = ID::clipboardSyncEnabled;
    settle();
    EXPECT_TRUE(ui.showAdvanced.value());

    SettingsEnvironment::setSelection(form.get(), nullptr);

    // A page that comes on screen with one of its rows highlighted opens the group too.
    selection.highlight = ID::clipboardSyncAutoWrite;
    SyncSettingsUIState otherUI;
    SearchableForm other;
    other.resize(560, 900);
    SettingsEnvironment::setSelection(&other, &selection);
    auto* otherSections = new ClipboardSyncSettingsSections(
        other,
        {[this] { return config.config().clipboard.sync; },
         [this](const ClipboardSyncConfig& value) { config.editConfig([&](AppConfig& c) { c.clipboard.sync = value; }); }},
        sync, [] { return true; }, {}, otherUI);
    settle();
    EXPECT_FALSE(otherUI.showAdvanced.value());
    other.show();
    settle();
    EXPECT_TRUE(otherUI.showAdvanced.value());
    EXPECT_TRUE(otherSections->autoWriteRow()->isVisible());
    SettingsEnvironment::setSelection(&other, nullptr);
}

TEST_F(SyncSectionsTest, AdvancedScreenshot)
{
    sync.listenPort = 37219;
    sync.address = QStringLiteral("192.168.1.20:37219");
    sync.cacheBytes = 52'428'800;
    setSync([](ClipboardSyncConfig& c) {
        c.allowPairingRequests = false;
        c.autoDownloadFileLimitMB = 20;
        c.manualPeers = {QStringLiteral("100.101.102.103:37219"), QStringLiteral("[fd7a:115c:a1e0::1]:37219")};
    });
    ui.showAdvanced.set(true);
    settle();
    screenshot(QStringLiteral("advanced"));
    // Nothing clipped: every button shows its whole title.
    for (QPushButton* button : sections->advancedContent()->findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(form.get())) continue;
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text())) << button->text().toStdString();
    }
    EXPECT_LE(sections->nameField()->width(), 220);
}

}  // namespace

// ---- two real services in one process, each with its own sections

namespace {

bool spinSectionsUntil(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents();
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// One computer: its identity, its service on loopback and its sharing sections.
struct SectionsComputer {
    TempFolder folder;
    ConfigStore& config;
    std::unique_ptr<LiveClipboardSyncService> service;
    SyncSettingsUIState ui;
    std::unique_ptr<SearchableForm> form = std::make_unique<SearchableForm>();
    ClipboardSyncSettingsSections* sections = nullptr;

    SectionsComputer(ConfigStore& store, const QString& deviceID, char keyFill, const QString& name) : config(store)
    {
        auto identities = std::make_shared<SyncIdentityStore>(folder.file(QStringLiteral("Sync")));
        SyncIdentity identity;
        identity.deviceID = deviceID;
        identity.groupKey = QByteArray(32, keyFill);
        identities->save(identity);
        service = std::make_unique<LiveClipboardSyncService>(
            LiveClipboardSyncService::Facilities::ofHost(), identities,
            std::make_shared<SyncCacheManager>(folder.file(QStringLiteral("SharedFiles"))), false, SyncPlatform::macos);
        ClipboardSyncConfig sync;
        sync.enabled = true;
        sync.deviceName = name;
        sync.listenPort = 0;
        config.editConfig([&](AppConfig& c) { c.clipboard.sync = sync; });
        service->apply(sync);
        // The page writes the store; the service follows it, as the controller makes it.
        sections = new ClipboardSyncSettingsSections(
            *form,
            {[this] { return config.config().clipboard.sync; },
             [this](const ClipboardSyncConfig& value) {
                 config.editConfig([&](AppConfig& c) { c.clipboard.sync = value; });
                 service->apply(value);
             }},
            *service, [] { return true; }, {}, ui);
        form->resize(560, 700);
    }
    ~SectionsComputer()
    {
        form.reset();
        service.reset();
    }
};

TEST(SyncSectionsEndToEndTest, TypingAnAddressPairsTwoComputersThroughTheirCards)
{
    SimHost::Scope sim;
    Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
    ConfigStore storeA{sim->defaults()};
    ConfigStore storeB{sim->defaults()};
    SectionsComputer a(storeA, QStringLiteral("aaaaaaaa-5555-4000-8000-00000000000a"), 'a', QStringLiteral("甲电脑"));
    SectionsComputer b(storeB, QStringLiteral("bbbbbbbb-5555-4000-8000-00000000000b"), 'b', QStringLiteral("乙电脑"));
    ASSERT_TRUE(spinSectionsUntil([&] { return a.service->listenPort.value() != 0 && b.service->listenPort.value() != 0; }));

    const QString address = QStringLiteral("127.0.0.1:%1").arg(b.service->listenPort.value());
    QTest::keyClicks(a.sections->connectField(), address);
    QTest::keyClick(a.sections->connectField(), Qt::Key_Return);
    EXPECT_EQ(a.ui.feedback.value().value_or(QString()), QStringLiteral("正在连接 %1…").arg(address));
    ASSERT_TRUE(spinSectionsUntil([&] {
        a.sections->refresh();
        b.sections->refresh();
        return a.sections->pairingCard()->isVisibleTo(a.form.get()) && b.sections->pairingCard()->isVisibleTo(b.form.get());
    }));
    EXPECT_EQ(a.sections->pairingCard()->codeLabel()->text(), b.sections->pairingCard()->codeLabel()->text());
    QTest::mouseClick(b.sections->pairingCard()->approveButton(), Qt::LeftButton);
    EXPECT_EQ(b.ui.feedback.value().value_or(QString()), QStringLiteral("已允许“甲电脑”加入共享"));
    ASSERT_TRUE(spinSectionsUntil(
        [&] { return a.ui.feedback.value().value_or(QString()) == QStringLiteral("配对成功，已连接到 %1").arg(address); }));
    ASSERT_TRUE(spinSectionsUntil([&] {
        a.sections->refresh();
        b.sections->refresh();
        const auto online = [](SectionsComputer& c) {
            const auto states = c.sections->knownList()->findChildren<QLabel*>(QStringLiteral("SyncPeerState"));
            return states.size() == 1 && states.front()->text() == QStringLiteral("在线");
        };
        return online(a) && online(b);
    }));
    EXPECT_EQ(a.sections->knownList()->findChild<ElidedLabel*>(QStringLiteral("SyncPeerName"))->fullText(),
              QStringLiteral("乙电脑"));
    EXPECT_EQ(b.sections->knownList()->findChild<ElidedLabel*>(QStringLiteral("SyncPeerName"))->fullText(),
              QStringLiteral("甲电脑"));
}

}  // namespace
