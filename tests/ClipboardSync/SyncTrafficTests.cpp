#include "ClipboardStore/ClipboardItem.h"
#include "ClipboardStore/ClipboardStore.h"
#include "ClipboardSync/LiveClipboardSyncService.h"
#include "ClipboardSync/Protocol/SyncFrame.h"
#include "ClipboardSync/Protocol/SyncProtocol.h"
#include "ClipboardSync/Protocol/SyncSessionMessages.h"
#include "ClipboardSync/SyncServiceTestSupport.h"
#include "ClipboardSync/SyncSessionTestSupport.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <QSemaphore>

#include <sys/stat.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace {

ClipboardCapture textCapture(const QString& text)
{
    ClipboardCapture capture;
    capture.kind = ClipboardItem::Kind::text;
    capture.text = text;
    capture.fingerprint = ClipboardStore::fingerprint({QByteArrayLiteral("text"), text.toUtf8()});
    return capture;
}

QByteArray imageBytes(const char* format, int width = 7, int height = 5)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

template <typename Message>
std::optional<Message> decodeAs(const std::optional<SyncFrame>& frame)
{
    if (!frame) return std::nullopt;
    const auto* json = std::get_if<SyncFrame::json>(&frame->value);
    if (!json) return std::nullopt;
    return SyncJson::decode<Message>(json->bytes).toOptional();
}

const SyncFrame::imageClip* imageOf(const std::optional<SyncFrame>& frame)
{
    return frame ? std::get_if<SyncFrame::imageClip>(&frame->value) : nullptr;
}

std::int64_t nowMs(FakeScheduler& clock) { return SyncEventTracker::milliseconds(clock.wallNow()); }

// Sessions between real services, and connections the test holds as a device would.
class TrafficTest : public SessionTest {
protected:
    std::vector<RemoteClipboardEvent> lowEvents;
    std::vector<RemoteClipboardEvent> highEvents;

    void SetUp() override
    {
        SessionTest::SetUp();
        low.service->onRemoteClipboard = [this](const RemoteClipboardEvent& event) { lowEvents.push_back(event); };
        high.service->onRemoteClipboard = [this](const RemoteClipboardEvent& event) { highEvents.push_back(event); };
    }
    // A connection authenticated as the high device at the low one, past the first peer_update.
    std::shared_ptr<SyncConnection> highAtLow()
    {
        auto held = holdConnection(high, low);
        if (!held || !spinUntil([&] { return low.service->connectedPeers.value().size() == 1; })) return nullptr;
        if (typeOf(nextFrame(*held).value_or(SyncFrame{})) != QLatin1String("peer_update")) return nullptr;
        return held;
    }
    // A text the low device copies last: the frame after everything it did not send.
    std::optional<ClipTextMessage> nextTextAfterMarker(SyncConnection& held)
    {
        low.service->broadcastLocalCapture(textCapture(QStringLiteral("marker")), std::nullopt, true);
        return decodeAs<ClipTextMessage>(nextFrame(held));
    }
    ClipTextMessage textFromHigh(const QString& text, const QString& eventID)
    {
        ClipTextMessage message;
        message.eventId = eventID;
        message.timestampMs = nowMs(clock);
        message.originDeviceId = sessionIdHigh;
        message.originDeviceName = QStringLiteral("高");
        message.originPlatform = SyncPlatform::windows;
        message.text = text;
        return message;
    }
    void configure(SyncDevice& device, const std::function<void(ClipboardSyncConfig&)>& edit)
    {
        ClipboardSyncConfig config = device.service->config();
        edit(config);
        device.service->apply(config);
    }
    static const RemoteClipboard::Text* textEvent(const std::vector<RemoteClipboardEvent>& events, std::size_t i)
    {
        return i < events.size() ? std::get_if<RemoteClipboard::Text>(&events[i]) : nullptr;
    }
};

TEST_F(TrafficTest, ACopiedTextReachesTheOtherDeviceOnceAndItsWriteIsNotSentBack)
{
    dialAndAttach(high, low);
    ASSERT_TRUE(spinUntil([&] { return low.service->sessions().size() == 1 && high.service->sessions().size() == 1; }));
    const QString text = QStringLiteral("你好，世界");
    low.service->broadcastLocalCapture(textCapture(text), std::nullopt, false);
    ASSERT_TRUE(spinUntil([&] { return highEvents.size() == 1; }));
    const auto* event = textEvent(highEvents, 0);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->text, text);
    EXPECT_EQ(event->originDeviceID, sessionIdLow);
    EXPECT_EQ(event->originDeviceName, QStringLiteral("Tovrane 测试机"));
    EXPECT_EQ(event->originPlatform, SyncPlatform::macos);
    EXPECT_TRUE(event->shouldWritePasteboard);
    EXPECT_EQ(event->fingerprint, textCapture(text).fingerprint);

    // The high device's watcher records the write: that capture is the echo and stays home.
    high.service->broadcastLocalCapture(textCapture(text), std::nullopt, false);
    clock.advance(4.9);
    high.service->broadcastLocalCapture(textCapture(QStringLiteral("later")), std::nullopt, false);
    ASSERT_TRUE(spinUntil([&] { return lowEvents.size() == 1; }));
    EXPECT_EQ(textEvent(lowEvents, 0)->text, QStringLiteral("later"));

    // With the override off for the low device, its items are stored only and the clock stays.
    configure(high, [](ClipboardSyncConfig& c) { c.deviceAutoWriteOverrides[sessionIdLow] = false; });
    const auto clockBefore = high.service->eventTracker().latestClock;
    low.service->broadcastLocalCapture(textCapture(QStringLiteral("只存不写")), std::nullopt, false);
    ASSERT_TRUE(spinUntil([&] { return highEvents.size() == 2; }));
    EXPECT_FALSE(textEvent(highEvents, 1)->shouldWritePasteboard);
    EXPECT_EQ(high.service->eventTracker().latestClock, clockBefore);
}

TEST_F(TrafficTest, TextsUpTo2MiBOfUtf8AreSentAndTheClockMovesOnlyWithATarget)
{
    low.service->broadcastLocalCapture(textCapture(QStringLiteral("nobody")), std::nullopt, false);
    EXPECT_FALSE(low.service->eventTracker().latestClock.has_value());

    auto held = highAtLow();
    ASSERT_TRUE(held);
    low.service->broadcastLocalCapture(textCapture(QString(2'097'152, QLatin1Char('a'))), std::nullopt, false);
    const auto largest = decodeAs<ClipTextMessage>(nextFrame(*held));
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->text.size(), 2'097'152);
    EXPECT_EQ(largest->originDeviceId, sessionIdLow);
    EXPECT_FALSE(largest->targetDeviceId.has_value());
    low.service->broadcastLocalCapture(textCapture(QString(2'097'153, QLatin1Char('a'))), std::nullopt, false);
    low.service->broadcastLocalCapture(textCapture(QString(700'000, QChar(0x4E2D))), std::nullopt, false);
    EXPECT_EQ(nextTextAfterMarker(*held)->text, QStringLiteral("marker"));

    // A stamp from the other device ahead of the wall clock: the next local event goes one past it.
    send(*held, [&] {
        auto message = textFromHigh(QStringLiteral("ahead"), QStringLiteral("e-ahead"));
        message.timestampMs = nowMs(clock) + 999;
        return message;
    }());
    ASSERT_TRUE(spinUntil([&] { return lowEvents.size() == 1; }));
    const std::int64_t ahead = nowMs(clock) + 999;
    EXPECT_EQ(nextTextAfterMarker(*held)->timestampMs, ahead + 1);
    clock.advance(1);
    ASSERT_EQ(nowMs(clock), ahead + 1);
    EXPECT_EQ(nextTextAfterMarker(*held)->timestampMs, ahead + 1);
    clock.advance(1);
    EXPECT_EQ(nextTextAfterMarker(*held)->timestampMs, nowMs(clock));
}

TEST_F(TrafficTest, PauseSwitchesAndExplicitSends)
{
    auto held = highAtLow();
    ASSERT_TRUE(held);
    TempFolder storeFolder;
    ClipboardStore store(storeFolder.path());
    ClipboardItem item;
    item.kind = ClipboardItem::Kind::text;
    item.text = QStringLiteral("来自历史");
    item.fingerprint = textCapture(*item.text).fingerprint;

    low.service->isPaused = true;
    low.service->broadcastLocalCapture(textCapture(QStringLiteral("paused")), std::nullopt, false);
    low.service->sendHistoryItem(item, store, std::nullopt);
    const auto fromHistory = decodeAs<ClipTextMessage>(nextFrame(*held));
    ASSERT_TRUE(fromHistory);
    EXPECT_EQ(fromHistory->text, QStringLiteral("来自历史"));
    EXPECT_EQ(fromHistory->fingerprint, item.fingerprint.toString());

    low.service->isPaused = false;
    configure(low, [](ClipboardSyncConfig& c) { c.syncText = false; });
    low.service->broadcastLocalCapture(textCapture(QStringLiteral("text off")), std::nullopt, false);
    low.service->broadcastLocalCapture(textCapture(QStringLiteral("explicit")), std::nullopt, true);
    EXPECT_EQ(decodeAs<ClipTextMessage>(nextFrame(*held))->text, QStringLiteral("explicit"));

    // A stored GIF goes out through the GIF path, as PNG.
    ASSERT_TRUE(QDir().mkpath(storeFolder.file(QStringLiteral("blobs"))));
    QFile gif(storeFolder.file(QStringLiteral("blobs/picture.gif")));
    ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
    gif.write(image_fixtures::gif(1));
    gif.close();
    ClipboardItem image;
    image.kind = ClipboardItem::Kind::image;
    image.imageFile = QStringLiteral("picture.gif");
    image.fingerprint = QStringLiteral("stored");
    low.service->sendHistoryItem(image, store, std::nullopt);
    const auto frame = nextFrame(*held);
    const auto* clip = imageOf(frame);
    ASSERT_TRUE(clip);
    EXPECT_TRUE(clip->png.startsWith("\x89PNG"));
    EXPECT_EQ(clip->meta.width, 1);
    EXPECT_EQ(clip->meta.height, 1);
    EXPECT_EQ(clip->meta.fingerprint, ClipboardStore::fingerprint({QByteArrayLiteral("image"), clip->png}));

    // A FIFO in place of a stored image is not waited on: nothing goes out for it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(storeFolder.file(QStringLiteral("blobs/fifo.png"))).constData(), 0600), 0);
    image.imageFile = QStringLiteral("fifo.png");
    low.service->sendHistoryItem(image, store, std::nullopt);
    low.service->sendHistoryItem(item, store, std::nullopt);
    EXPECT_EQ(decodeAs<ClipTextMessage>(nextFrame(*held))->text, QStringLiteral("来自历史"));
}

TEST_F(TrafficTest, ImagesAreSentAsPngUpTo15MiB)
{
    auto held = highAtLow();
    ASSERT_TRUE(held);
    ClipboardCapture tiffOnly;
    tiffOnly.kind = ClipboardItem::Kind::image;
    tiffOnly.tiff = imageBytes("TIFF", 6, 3);
    tiffOnly.fingerprint = QStringLiteral("capture's own");
    low.service->broadcastLocalCapture(tiffOnly, std::nullopt, false);
    const auto frame = nextFrame(*held);
    const auto* clip = imageOf(frame);
    ASSERT_TRUE(clip);
    EXPECT_TRUE(clip->png.startsWith("\x89PNG"));
    EXPECT_EQ(clip->meta.byteSize, clip->png.size());
    EXPECT_EQ(clip->meta.width, 6);
    EXPECT_NE(clip->meta.fingerprint, tiffOnly.fingerprint);

    ClipboardCapture large;
    large.kind = ClipboardItem::Kind::image;
    large.imageSize = Size{100.9, 50.2};
    large.png = QByteArray(15'728'640, 'p');
    low.service->broadcastLocalCapture(large, std::nullopt, false);
    const auto largest = nextFrame(*held);
    ASSERT_TRUE(imageOf(largest));
    EXPECT_EQ(imageOf(largest)->png.size(), 15'728'640);
    EXPECT_EQ(imageOf(largest)->meta.width, 100);
    EXPECT_EQ(imageOf(largest)->meta.height, 50);
    large.png->append('p');
    low.service->broadcastLocalCapture(large, std::nullopt, false);
    // The refused image is prepared in the background: the next image shows it never went.
    tiffOnly.png = imageBytes("PNG", 2, 2);
    low.service->broadcastLocalCapture(tiffOnly, std::nullopt, false);
    const auto after = nextFrame(*held);
    ASSERT_TRUE(imageOf(after));
    EXPECT_EQ(imageOf(after)->meta.width, 2);
}

TEST_F(TrafficTest, TargetsAndSessionsThatChangeWhileAnImageIsPrepared)
{
    SyncDevice third{sessionIdThird, groupKeyOf('k'), false};
    ASSERT_TRUE(third.startListening());
    auto fromHigh = highAtLow();
    ASSERT_TRUE(fromHigh);
    auto fromThird = holdConnection(third, low);
    ASSERT_TRUE(fromThird);
    ASSERT_TRUE(spinUntil([&] { return low.service->connectedPeers.value().size() == 2; }));
    ASSERT_EQ(typeOf(*nextFrame(*fromThird)), QStringLiteral("peer_update"));
    ASSERT_EQ(typeOf(*nextFrame(*fromHigh)), QStringLiteral("peer_update"));  // told of the third

    // A target without a session: nothing at all; with one: only there, naming it.
    low.service->broadcastLocalCapture(textCapture(QStringLiteral("nobody")), QStringLiteral("no-such-device"), false);
    low.service->broadcastLocalCapture(textCapture(QStringLiteral("to third")), sessionIdThird, false);
    const auto toThird = decodeAs<ClipTextMessage>(nextFrame(*fromThird));
    ASSERT_TRUE(toThird);
    EXPECT_EQ(toThird->text, QStringLiteral("to third"));
    EXPECT_EQ(toThird->targetDeviceId, sessionIdThird);
    low.service->broadcastLocalCapture(textCapture(QStringLiteral("all")), std::nullopt, false);
    EXPECT_EQ(decodeAs<ClipTextMessage>(nextFrame(*fromHigh))->text, QStringLiteral("all"));
    EXPECT_EQ(decodeAs<ClipTextMessage>(nextFrame(*fromThird))->text, QStringLiteral("all"));

    // The image's sessions are taken once it is ready: the third's ended meanwhile, the high one
    // came back on a new connection. The low device's only worker is kept busy meanwhile.
    struct HeldWorker {
        QSemaphore release;
        QSemaphore running;
    };
    auto held = std::make_shared<HeldWorker>();
    // Let go however the test ends: the device waits for its workers when it goes.
    const std::shared_ptr<void> letGo(nullptr, [held](void*) { held->release.release(); });
    low.workers.setMaxThreadCount(1);
    low.workers.start([held] {
        held->running.release();
        held->release.acquire();
    });
    held->running.acquire();
    ClipboardCapture image;
    image.kind = ClipboardItem::Kind::image;
    image.png = imageBytes("PNG");
    low.service->broadcastLocalCapture(image, std::nullopt, false);
    fromThird->close();
    fromHigh->close();
    ASSERT_TRUE(spinUntil([&] { return low.service->connectedPeers.value().empty(); }));
    clock.advance(6);
    auto again = highAtLow();
    ASSERT_TRUE(again);
    held->release.release();
    const auto frame = nextFrame(*again);
    EXPECT_TRUE(imageOf(frame));
}

TEST_F(TrafficTest, AFailedSendClosesOnlyThatConnection)
{
    SyncDevice third{sessionIdThird, groupKeyOf('k'), false};
    ASSERT_TRUE(third.startListening());
    auto fromHigh = highAtLow();
    auto fromThird = holdConnection(third, low);
    ASSERT_TRUE(fromHigh && fromThird);
    ASSERT_TRUE(spinUntil([&] { return low.service->connectedPeers.value().size() == 2; }));
    // The third's connection fails at the low device's next send.
    const auto session = low.service->sessions().at(sessionIdThird);
    session->connection->close();
    low.service->broadcastLocalCapture(textCapture(QStringLiteral("for the living")), std::nullopt, false);
    std::optional<ClipTextMessage> got;
    for (int i = 0; i < 3 && !got; ++i) got = decodeAs<ClipTextMessage>(nextFrame(*fromHigh));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->text, QStringLiteral("for the living"));
    EXPECT_TRUE(spinUntil([&] { return low.service->connectedPeers.value().size() == 1; }));
    EXPECT_EQ(low.service->connectedPeers.value().front().deviceID, sessionIdHigh);
}

TEST_F(TrafficTest, ItemsCrossingAtTheSameMillisecondLeaveTheLaterIdOnBothPasteboards)
{
    dialAndAttach(high, low);
    ASSERT_TRUE(spinUntil([&] { return low.service->sessions().size() == 1 && high.service->sessions().size() == 1; }));
    low.service->broadcastLocalCapture(textCapture(QStringLiteral("低")), std::nullopt, false);
    high.service->broadcastLocalCapture(textCapture(QStringLiteral("高")), std::nullopt, false);
    ASSERT_TRUE(spinUntil([&] { return lowEvents.size() == 1 && highEvents.size() == 1; }));
    EXPECT_TRUE(textEvent(lowEvents, 0)->shouldWritePasteboard);  // the high item wins at the low device
    EXPECT_FALSE(textEvent(highEvents, 0)->shouldWritePasteboard);  // and stays at the high one
}

TEST_F(TrafficTest, ReceivedTextsAreNormalisedCheckedAndTakenOnce)
{
    auto held = highAtLow();
    ASSERT_TRUE(held);
    struct Case {
        const char* name;
        std::function<void(ClipTextMessage&)> edit;
        bool taken;
    };
    const QString local = sessionIdLow;
    const std::vector<Case> cases = {
        {"over 2 MiB", [](ClipTextMessage& m) { m.text = QString(2'097'153, QLatin1Char('x')); }, false},
        {"targeted elsewhere", [](ClipTextMessage& m) { m.targetDeviceId = QStringLiteral("someone-else"); }, false},
        {"from ourselves", [&](ClipTextMessage& m) { m.originDeviceId = local; }, false},
        {"another device's origin", [](ClipTextMessage& m) { m.originDeviceId = sessionIdThird; }, false},
        {"targeted at us", [&](ClipTextMessage& m) { m.targetDeviceId = local; }, true},
        {"empty target", [](ClipTextMessage& m) { m.targetDeviceId = QString(); }, true},
        {"plain", [](ClipTextMessage&) {}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString eventID = QStringLiteral("event-%1").arg(++n);
        ClipTextMessage message = textFromHigh(QStringLiteral("a\r\nb\rc"), eventID);
        c.edit(message);
        send(*held, message);
        // The same event again, now plain: a dropped item left its id unseen.
        send(*held, textFromHigh(QStringLiteral("a\r\nb\rc"), eventID));
        send(*held, PingMessage{QStringLiteral("ping"), n});
        ASSERT_TRUE(decodeAs<PongMessage>(nextFrame(*held)));
        ASSERT_EQ(lowEvents.size(), std::size_t(n));
        const auto* event = textEvent(lowEvents, lowEvents.size() - 1);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->text, QStringLiteral("a\nb\rc"));
        EXPECT_EQ(event->fingerprint, ClipboardStore::fingerprint({QByteArrayLiteral("text"), QByteArrayLiteral("a\nb\rc")}));
        EXPECT_EQ(event->originDeviceID, sessionIdHigh);
        EXPECT_EQ(event->originPlatform, SyncPlatform::windows);
    }
    // Paused, or text switched off: nothing.
    low.service->isPaused = true;
    send(*held, textFromHigh(QStringLiteral("paused"), QStringLiteral("p")));
    low.service->isPaused = false;
    configure(low, [](ClipboardSyncConfig& c) { c.syncText = false; });
    send(*held, textFromHigh(QStringLiteral("off"), QStringLiteral("o")));
    send(*held, PingMessage{});
    ASSERT_TRUE(decodeAs<PongMessage>(nextFrame(*held)));
    EXPECT_EQ(lowEvents.size(), cases.size());
}

TEST_F(TrafficTest, ReceivedImagesAreCheckedAndSizedFromThePng)
{
    auto held = highAtLow();
    ASSERT_TRUE(held);
    auto imageFrame = [&](const QByteArray& png, const QString& eventID) {
        ClipImageMeta meta;
        meta.eventId = eventID;
        meta.timestampMs = nowMs(clock);
        meta.originDeviceId = sessionIdHigh;
        meta.width = 1;
        meta.height = 1;
        meta.byteSize = png.size();
        return SyncFrame{SyncFrame::imageClip{meta, png}};
    };
    auto sendFrame = [&](const SyncFrame& frame) {
        held->sendEncryptedFrame(frame, [](std::optional<SyncConnection::SendError>) {});
    };
    sendFrame(imageFrame(QByteArray(), QStringLiteral("i")));
    sendFrame(imageFrame(QByteArray(15'728'641, 'p'), QStringLiteral("i")));
    sendFrame(imageFrame(QByteArray(15'728'640, 'p'), QStringLiteral("i")));  // unreadable: the message's size
    const QByteArray png = imageBytes("PNG", 8, 3);
    sendFrame(imageFrame(png, QStringLiteral("j")));
    ASSERT_TRUE(spinUntil([&] { return lowEvents.size() == 2; }));
    const auto& first = std::get<RemoteClipboard::Image>(lowEvents[0]);
    EXPECT_EQ(first.png.size(), 15'728'640);
    EXPECT_EQ(first.width, 1);
    const auto& second = std::get<RemoteClipboard::Image>(lowEvents[1]);
    EXPECT_EQ(second.width, 8);
    EXPECT_EQ(second.height, 3);
    EXPECT_EQ(second.fingerprint, ClipboardStore::fingerprint({QByteArrayLiteral("image"), png}));
    EXPECT_TRUE(second.shouldWritePasteboard);
}

// The high device played by the test: its session at the low one, and the listener its files are
// fetched from (the port its hello names).
TEST_F(TrafficTest, AnnouncedManifestsAreCheckedAndSmallOnesFetchedAtOnce)
{
    SyncNetQueue handQueue(clock);
    AnsweringPeer files(handQueue, sessionIdHigh, groupKeyOf('k'));
    SyncHandshake::LocalSide asHigh;
    asHigh.deviceID = sessionIdHigh;
    asHigh.groupKey = groupKeyOf('k');
    asHigh.deviceName = QStringLiteral("高");
    asHigh.platform = SyncPlatform::windows;
    asHigh.listenPort = files.port();
    std::optional<SyncHandshake::Outgoing::Result> dialled;
    auto dial = std::make_shared<SyncHandshake::Outgoing>(
        handQueue, SyncEndpoint{QStringLiteral("127.0.0.1"), low.service->listenPort.value()}, HandshakeMode::sync, 8.0, asHigh,
        [&](auto r) { dialled = std::move(r); });
    dial->run();
    ASSERT_TRUE(spinUntil([&] { return dialled.has_value(); }));
    ASSERT_TRUE(std::holds_alternative<Success>(*dialled));
    const auto held = std::get<Success>(*dialled).connection;
    ASSERT_TRUE(spinUntil([&] { return low.service->connectedPeers.value().size() == 1; }));
    ASSERT_EQ(typeOf(nextFrame(*held).value_or(SyncFrame{})), QLatin1String("peer_update"));
    configure(low, [](ClipboardSyncConfig& c) { c.autoDownloadFileLimitMB = 10; });
    auto manifest = [&](const QString& eventID, std::int64_t total) {
        ClipFilesMessage message;
        message.eventId = eventID;
        message.timestampMs = nowMs(clock);
        message.originDeviceId = sessionIdHigh;
        message.originDeviceName = QStringLiteral("高");
        message.transferId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        message.totalBytes = total;
        message.entries = {SharedFileEntry{0, QStringLiteral("a.txt"), false, total, 5}};
        return message;
    };
    struct Case {
        const char* name;
        std::function<void(ClipFilesMessage&)> edit;
        bool announced;
        bool fetched;
    };
    const std::vector<Case> cases = {
        {"at the limit", [](ClipFilesMessage&) {}, true, true},
        {"one byte over", [](ClipFilesMessage& m) { m.totalBytes = m.entries[0].size = 10'485'761; }, true, false},
        {"1 byte announced, 20 MiB listed",
         [](ClipFilesMessage& m) {
             m.totalBytes = 1;
             m.entries[0].size = 20'971'520;
         },
         true, false},
        {"no entries", [](ClipFilesMessage& m) { m.entries.clear(); }, false, false},
        {"bad transfer id", [](ClipFilesMessage& m) { m.transferId = QStringLiteral("nope"); }, false, false},
        {"negative size", [](ClipFilesMessage& m) { m.entries[0].size = -1; }, false, false},
        {"negative index", [](ClipFilesMessage& m) { m.entries[0].index = -1; }, false, false},
        {"index past a chunk's reach", [](ClipFilesMessage& m) { m.entries[0].index = 4'294'967'296; }, false, false},
        {"negative total", [](ClipFilesMessage& m) { m.totalBytes = -1; }, false, false},
        {"10,001 entries", [](ClipFilesMessage& m) { m.entries.resize(10'001, m.entries[0]); }, false, false},
        {"another device's origin", [](ClipFilesMessage& m) { m.originDeviceId = sessionIdThird; }, false, false},
    };
    // A fetch opens a file connection to the high device and asks for the first file.
    std::vector<AnsweringPeer::Taken> fetches;
    std::vector<QString> fetchedIDs;
    std::size_t announced = 0;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipFilesMessage message = manifest(QStringLiteral("m%1").arg(++n), 10'485'760);
        c.edit(message);
        send(*held, message);
        send(*held, PingMessage{});
        ASSERT_TRUE(decodeAs<PongMessage>(nextFrame(*held)));
        announced += c.announced;
        EXPECT_EQ(lowEvents.size(), announced);
        if (c.fetched) {
            auto taken = files.take();
            ASSERT_TRUE(taken && taken->mode == HandshakeMode::file);
            const auto request = decodeAs<FilePullRequestMessage>(nextFrame(*taken->connection));
            ASSERT_TRUE(request);
            EXPECT_EQ(request->transferId, message.transferId);
            EXPECT_EQ(request->fileIndex, 0);
            EXPECT_EQ(request->offset, 0);
            fetches.push_back(std::move(*taken));
            fetchedIDs.push_back(message.transferId);
        } else {
            low.settle();
            EXPECT_TRUE(files.idle());
        }
    }
    ASSERT_EQ(fetches.size(), 1u);
    const auto first = std::get<RemoteClipboard::FilesManifest>(lowEvents[0]);
    EXPECT_EQ(first.info.originDeviceID, sessionIdHigh);
    EXPECT_EQ(first.fingerprint, LiveClipboardSyncService::manifestFingerprint(first.info.entries));
    EXPECT_EQ(SyncProtocol::uuidText(first.info.transferID), fetchedIDs[0]);

    for (int limit : {0, -3}) {
        configure(low, [limit](ClipboardSyncConfig& c) { c.autoDownloadFileLimitMB = limit; });
        send(*held, manifest(QStringLiteral("limit%1").arg(limit), 1));
    }
    send(*held, PingMessage{});
    ASSERT_TRUE(decodeAs<PongMessage>(nextFrame(*held)));
    low.settle();
    EXPECT_TRUE(files.idle());
    EXPECT_EQ(lowEvents.size(), announced + 2);

    // The fetch at the limit, answered, is ready to be written to the pasteboard.
    const QByteArray bytes(10'485'760, 'f');
    SyncConnection& fetch = *fetches[0].connection;
    for (qsizetype offset = 0; offset < bytes.size(); offset += qsizetype(SyncFileTransfer::chunkSize))
        fetch.sendEncryptedFrame(SyncFrame{SyncFrame::fileChunk{first.info.transferID, 0, std::uint64_t(offset),
                                                                bytes.mid(offset, qsizetype(SyncFileTransfer::chunkSize))}},
                                 [](auto) {});
    FilePullDoneMessage done;
    done.transferId = fetchedIDs[0];
    done.totalSent = bytes.size();
    done.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    send(fetch, done);
    ASSERT_TRUE(spinUntil([&] { return lowEvents.size() == announced + 3; }));
    const auto* ready = std::get_if<RemoteClipboard::FilesReady>(&lowEvents.back());
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->transferID, first.info.transferID);
    EXPECT_EQ(ready->localURLs.size(), 1);
    EXPECT_TRUE(ready->shouldWritePasteboard);
}

TEST_F(TrafficTest, ManifestFingerprints)
{
    const SharedFileEntry file{0, QStringLiteral("a.txt"), false, 3, 5};
    const SharedFileEntry folder{1, QStringLiteral("docs"), true, 0, 0};
    EXPECT_EQ(LiveClipboardSyncService::manifestFingerprint({}),
              ClipboardStore::fingerprint({QByteArrayLiteral("remote-files")}));
    EXPECT_EQ(LiveClipboardSyncService::manifestFingerprint({file, folder}),
              ClipboardStore::fingerprint({QByteArrayLiteral("remote-filesa.txt|f|3|5\ndocs|d|0|0")}));
    EXPECT_NE(LiveClipboardSyncService::manifestFingerprint({folder, file}),
              LiveClipboardSyncService::manifestFingerprint({file, folder}));
    SharedFileEntry renumbered = file;
    renumbered.index = 9;
    EXPECT_EQ(LiveClipboardSyncService::manifestFingerprint({renumbered}), LiveClipboardSyncService::manifestFingerprint({file}));
}

TEST_F(TrafficTest, AGroupRotationIsTakenOnlyWithA32ByteKeyThatKeepsUs)
{
    auto held = highAtLow();
    ASSERT_TRUE(held);
    const QByteArray before = low.store->loadOrCreate().groupKey;
    const QString key31 = QString::fromLatin1(QByteArray(31, 'n').toBase64());
    const QString key33 = QString::fromLatin1(QByteArray(33, 'n').toBase64());
    const QString key32 = QString::fromLatin1(QByteArray(32, 'n').toBase64());
    send(*held, GroupRotateMessage{QStringLiteral("group_rotate"), key31, {}});
    send(*held, GroupRotateMessage{QStringLiteral("group_rotate"), key33, {}});
    send(*held, GroupRotateMessage{QStringLiteral("group_rotate"), QStringLiteral("!!!"), {}});
    send(*held, GroupRotateMessage{QStringLiteral("group_rotate"), key32, {sessionIdLow}});
    send(*held, PingMessage{});
    ASSERT_TRUE(decodeAs<PongMessage>(nextFrame(*held)));
    EXPECT_EQ(low.service->identity().groupKey, before);
    EXPECT_EQ(low.store->loadOrCreate().groupKey, before);
    EXPECT_EQ(low.service->connectedPeers.value().size(), 1u);

    send(*held, GroupRotateMessage{QStringLiteral("group_rotate"), key32, {sessionIdThird}});
    ASSERT_TRUE(spinUntil([&] { return low.service->connectedPeers.value().empty(); }));
    EXPECT_EQ(low.service->identity().groupKey, QByteArray(32, 'n'));
    const SyncIdentity saved = low.store->loadOrCreate();
    EXPECT_EQ(saved.groupKey, QByteArray(32, 'n'));
    EXPECT_EQ(saved.revokedDeviceIDs, QStringList{sessionIdThird});
}

TEST_F(TrafficTest, InBandChunksReachTheirPullWhileTheMainThreadHandlesNothing)
{
    auto held = highAtLow();
    ASSERT_TRUE(held);
    const QUuid transfer = QUuid::createUuid();
    auto stream = low.service->sessions().at(sessionIdHigh)->inBandFiles->registerTransfer(transfer);
    constexpr int sent = 3;
    for (int i = 0; i < sent; ++i)
        held->sendEncryptedFrame(SyncFrame{SyncFrame::fileChunk{transfer, 0, std::uint64_t(i), QByteArray(1000, 'c')}},
                                 [](std::optional<SyncConnection::SendError>) {});
    // The main thread only waits here: the chunks come without it, in order.
    for (int i = 0; i < sent; ++i) {
        const auto item = stream->next(std::chrono::seconds(20));
        ASSERT_TRUE(item);
        EXPECT_EQ(std::get<SyncFrame::fileChunk>(std::get<SyncFrame>(*item).value).offset, std::uint64_t(i));
    }
    // A message behind them is still handled, on the main thread.
    send(*held, PingMessage{QStringLiteral("ping"), 5});
    const auto pong = nextFrame(*held);
    ASSERT_TRUE(pong);
    EXPECT_EQ(typeOf(*pong), QStringLiteral("pong"));
}

TEST_F(TrafficTest, AFullInBandStreamHoldsTheSessionsReaderAndLosesNothing)
{
    auto held = highAtLow();
    ASSERT_TRUE(held);
    const QUuid transfer = QUuid::createUuid();
    auto stream = low.service->sessions().at(sessionIdHigh)->inBandFiles->registerTransfer(transfer);
    constexpr int sent = 70;
    for (int i = 0; i < sent; ++i)
        held->sendEncryptedFrame(SyncFrame{SyncFrame::fileChunk{transfer, 0, std::uint64_t(i), QByteArray(1000, 'c')}},
                                 [](std::optional<SyncConnection::SendError>) {});
    send(*held, PingMessage{QStringLiteral("ping"), 77});
    ASSERT_TRUE(spinUntil([&] { return stream->bufferedForTesting() == InBandFileMailbox::streamCapacity; }));
    // The reader waits: the ping behind the chunks stays unanswered, and the stream stays at 64.
    Outcome<SyncExpected<QByteArray, SyncConnection::ConnectionError>> pong;
    held->receiveRawPacket(true, std::nullopt, pong.callback());
    // Everything is sent; the low device has had every chance to read on and answer, and an answer
    // would have been read on this side.
    high.settleQueue();
    low.settle();
    high.settleQueue();
    EXPECT_FALSE(pong.arrived());
    EXPECT_EQ(stream->bufferedForTesting(), InBandFileMailbox::streamCapacity);

    std::vector<std::uint64_t> offsets;
    ASSERT_TRUE(spinUntil([&] {
        while (auto item = stream->tryNext())
            offsets.push_back(std::get<SyncFrame::fileChunk>(std::get<SyncFrame>(*item).value).offset);
        return offsets.size() == std::size_t(sent);
    }));
    for (int i = 0; i < sent; ++i) EXPECT_EQ(offsets[std::size_t(i)], std::uint64_t(i));
    ASSERT_TRUE(spinUntil([&] { return pong.arrived(); }));
    EXPECT_EQ(typeOf(SyncFrame::decode(pong.wait()->value()).value()), QStringLiteral("pong"));

    // The session's end fails the pull.
    auto waiting = low.service->sessions().at(sessionIdHigh)->inBandFiles->registerTransfer(QUuid::createUuid());
    held->close();
    ASSERT_TRUE(spinUntil([&] { return low.service->connectedPeers.value().empty(); }));
    const auto last = waiting->tryNext();
    ASSERT_TRUE(last);
    EXPECT_EQ(std::get<TransferError>(*last), TransferError::makePeerOffline());
}

}  // namespace
