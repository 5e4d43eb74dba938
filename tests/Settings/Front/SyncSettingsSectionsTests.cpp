// The sharing sections of the clipboard page over the scripted sharing service, on the fake clock:
// what shows when, smart connect, the feedback line, the pairing card, the device rows with their
// removal, outside text shown as plain text; screenshots of the main states.

#include "ClipboardSync/LiveClipboardSyncService.h"
#include "ClipboardSync/SyncCacheManager.h"
#include "ClipboardSync/SyncCrypto.h"
#include "ClipboardSync/SyncIdentityStore.h"
#include "Platform/Alerts.h"
#include "Platform/Sim/SimHost.h"
#include "Settings/SearchableForm.h"
#include "Settings/SyncSettingsSections.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/UI/ActivitySpinner.h"
#include "Shared/UI/InfoRow.h"
#include "Shared/UI/Symbol.h"
#include "support/FakeClipboardSync.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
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
             [this](const ClipboardSyncConfig& value) {
                 config.editConfig([&](AppConfig& c) { c.clipboard.sync = value; });
             }},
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
    ScriptedAlerts& alerts() { return static_cast<ScriptedAlerts&>(*sim->service<Alerts>([] { return std::make_shared<ScriptedAlerts>(); })); }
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
        {QStringLiteral("  192.168.1.20  "), {QStringLiteral("192.168.1.20:37219")}, {}, QStringLiteral("正在连接 192.168.1.20:37219…"), 1, 0},
        {QStringLiteral("192.168.1.20"), {QStringLiteral("192.168.1.20:37219")}, {}, QStringLiteral("正在连接 192.168.1.20:37219…"), 1, 0},
        {QStringLiteral("fe80::1"), {QStringLiteral("[fe80::1]:37219")}, {}, QStringLiteral("正在连接 [fe80::1]:37219…"), 1, 0},
        {QStringLiteral("[fe80::1]:4000"), {QStringLiteral("[fe80::1]:4000")}, {}, QStringLiteral("正在连接 [fe80::1]:4000…"), 1, 0},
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
    sync.knownPeers = std::vector<KnownSyncPeer>{known(QStringLiteral("a"), QStringLiteral("办公室"), QStringLiteral("192.168.1.8")),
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

    const ActivePairingSession incoming = session(ActivePairingSession::Direction::incoming, QStringLiteral("Office-PC"), SyncPlatform::windows);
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
    const ActivePairingSession other = session(ActivePairingSession::Direction::incoming, QStringLiteral("Other"), SyncPlatform::other);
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
    sync.knownPeers = std::vector<KnownSyncPeer>{known(QStringLiteral("a"), QStringLiteral("<b>粗体</b>"), QStringLiteral("192.168.1.8")),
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

} // namespace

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
            identities, std::make_shared<SyncCacheManager>(folder.file(QStringLiteral("SharedFiles"))), false, SyncPlatform::macos);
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
    ASSERT_TRUE(spinSectionsUntil([&] {
        return a.ui.feedback.value().value_or(QString()) == QStringLiteral("配对成功，已连接到 %1").arg(address);
    }));
    ASSERT_TRUE(spinSectionsUntil([&] {
        a.sections->refresh();
        b.sections->refresh();
        const auto online = [](SectionsComputer& c) {
            const auto states = c.sections->knownList()->findChildren<QLabel*>(QStringLiteral("SyncPeerState"));
            return states.size() == 1 && states.front()->text() == QStringLiteral("在线");
        };
        return online(a) && online(b);
    }));
    EXPECT_EQ(a.sections->knownList()->findChild<ElidedLabel*>(QStringLiteral("SyncPeerName"))->fullText(), QStringLiteral("乙电脑"));
    EXPECT_EQ(b.sections->knownList()->findChild<ElidedLabel*>(QStringLiteral("SyncPeerName"))->fullText(), QStringLiteral("甲电脑"));
}

} // namespace
