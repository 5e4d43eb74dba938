// File transfer between two services over loopback: serving over a file connection, pulls over a
// file connection or in-band, their joins, fallback, cancellation and the cache's upkeep.
#include "ClipboardStore/ClipboardStore.h"
#include "ClipboardSync/Protocol/SyncProtocol.h"
#include "ClipboardSync/SyncSessionTestSupport.h"
#include "Shared/Localization.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray randomishBytes(qsizetype size, std::uint32_t seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = char(seed >> 24);
    }
    return bytes;
}

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void putFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

using PullOutcome = std::optional<ClipboardSyncService::PullResult>;

class FileTransferTest : public SessionTest {
protected:
    TempFolder sources;

    // An authenticated connection of mode file from `from` to `to`, as a pulling peer holds it.
    std::shared_ptr<SyncConnection> fileConnection(SyncDevice& from, SyncDevice& to)
    {
        std::optional<LiveClipboardSyncService::DialResult> result;
        from.service->openAuthenticatedConnection({QStringLiteral("127.0.0.1"), to.service->listenPort.value()},
                                                  HandshakeMode::file, 8.0, [&](auto r) { result = std::move(r); });
        if (!spinUntil([&] { return result.has_value(); })) return nullptr;
        auto* success = std::get_if<Success>(&*result);
        return success ? success->connection : nullptr;
    }
    // Registers files on `device` and returns the manifest another device receives.
    RemoteFileInfo offer(SyncDevice& device, const std::vector<std::pair<QString, QByteArray>>& files,
                         const QUuid& id = QUuid::createUuid())
    {
        QList<QUrl> urls;
        const QString folder = sources.file(id.toString(QUuid::WithoutBraces));
        for (const auto& [name, bytes] : files) {
            putFile(folder + QLatin1Char('/') + name, bytes);
            const QUrl top = QUrl::fromLocalFile(folder + QLatin1Char('/') + name.section(QLatin1Char('/'), 0, 0));
            if (!urls.contains(top)) urls.append(top);
        }
        const auto batch = device.service->fileRegistry().registerURLs(urls, id);
        EXPECT_TRUE(batch.ok());
        EXPECT_EQ(batch.value().createdAt, clock.wallNow()) << "on the service's clock";
        RemoteFileInfo info;
        info.transferID = id;
        info.originDeviceID = device.service->identity().deviceID;
        info.originDeviceName = QStringLiteral("Sender");
        info.totalBytes = batch.value().totalBytes;
        info.entries = batch.value().entries;
        return info;
    }
    // Starts a pull on `device`; the outcome lands in `outcome`, with the files' bytes read at once.
    void pull(SyncDevice& device, const RemoteFileInfo& info, PullOutcome& outcome, bool forceInBand = false,
              bool autoWrite = false, std::vector<QByteArray>* contents = nullptr)
    {
        device.service->pullRemoteFiles(info, autoWrite, forceInBand, [&outcome, contents](const auto& result) {
            outcome = result;
            if (contents)
                if (const auto* urls = std::get_if<QList<QUrl>>(&result))
                    for (const QUrl& url : *urls) contents->push_back(fileBytes(url.toLocalFile()));
        });
    }
    static QString failureOf(const PullOutcome& outcome)
    {
        if (!outcome) return QStringLiteral("(none)");
        if (const auto* text = std::get_if<QString>(&*outcome)) return *text;
        return QStringLiteral("(success)");
    }
    // The next file request on a session, past the session's own traffic.
    static std::optional<FilePullRequestMessage> nextRequest(SyncConnection& connection)
    {
        for (int i = 0; i < 20; ++i) {
            const auto frame = nextFrame(connection);
            if (!frame) return std::nullopt;
            if (typeOf(*frame) == QLatin1String("file_pull_req")) return replyAs<FilePullRequestMessage>(*frame);
        }
        return std::nullopt;
    }
    // Sends a ping and reads on to its pong: the other side has handled everything sent before it.
    static bool roundTrip(SyncConnection& connection)
    {
        send(connection, PingMessage{QStringLiteral("ping"), 1});
        for (int i = 0; i < 20; ++i) {
            const auto frame = nextFrame(connection);
            if (!frame) return false;
            if (typeOf(*frame) == QLatin1String("pong")) return true;
        }
        return false;
    }
    static void request(SyncConnection& connection, const QString& transferID, std::int64_t index, std::int64_t offset)
    {
        FilePullRequestMessage message;
        message.transferId = transferID;
        message.fileIndex = index;
        message.offset = offset;
        send(connection, message);
    }
    template <typename Message>
    static std::optional<Message> replyAs(const SyncFrame& frame)
    {
        const auto* json = std::get_if<SyncFrame::json>(&frame.value);
        if (!json) return std::nullopt;
        return SyncJson::decode<Message>(json->bytes).toOptional();
    }
    // Reads one answer: its chunks' offsets and sizes, the bytes, then the closing reply.
    struct Answer {
        std::vector<std::pair<std::uint64_t, qsizetype>> chunks;
        QByteArray bytes;
        std::optional<FilePullDoneMessage> done;
        std::optional<FilePullErrorMessage> error;
    };
    static Answer readAnswer(SyncConnection& connection)
    {
        Answer answer;
        for (;;) {
            const auto frame = nextFrame(connection);
            if (!frame) return answer;
            if (const auto* chunk = std::get_if<SyncFrame::fileChunk>(&frame->value)) {
                answer.chunks.emplace_back(chunk->offset, chunk->data.size());
                answer.bytes += chunk->data;
                continue;
            }
            answer.done = replyAs<FilePullDoneMessage>(*frame);
            if (!answer.done) answer.error = replyAs<FilePullErrorMessage>(*frame);
            return answer;
        }
    }
};

TEST_F(FileTransferTest, AFileConnectionServesRequestsOneAfterAnother)
{
    const QByteArray big = randomishBytes(600'000, 1);
    const QUuid id = QUuid::createUuid();
    const RemoteFileInfo info = offer(high, {{QStringLiteral("big.bin"), big}, {QStringLiteral("gone.bin"), "x"}}, id);
    ASSERT_TRUE(QFile::remove(sources.file(id.toString(QUuid::WithoutBraces) + QStringLiteral("/gone.bin"))));
    const auto connection = fileConnection(low, high);
    ASSERT_TRUE(connection);
    const QString idText = SyncProtocol::uuidText(id);
    using Chunks = std::vector<std::pair<std::uint64_t, qsizetype>>;

    request(*connection, idText, 0, 0);
    Answer whole = readAnswer(*connection);
    EXPECT_EQ(whole.chunks, (Chunks{{0, 262'144}, {262'144, 262'144}, {524'288, 75'712}}));
    ASSERT_TRUE(whole.done);
    EXPECT_EQ(whole.done->totalSent, 600'000);
    EXPECT_EQ(whole.done->sha256, sha256Hex(big));
    EXPECT_EQ(whole.bytes, big);

    request(*connection, idText, 0, 300'000);
    Answer resumed = readAnswer(*connection);
    EXPECT_EQ(resumed.chunks, (Chunks{{300'000, 262'144}, {562'144, 37'856}}));
    ASSERT_TRUE(resumed.done);
    EXPECT_EQ(resumed.done->totalSent, 300'000);
    EXPECT_EQ(resumed.done->sha256, sha256Hex(big.mid(300'000)));

    request(*connection, idText, 0, 600'000);
    Answer atEnd = readAnswer(*connection);
    EXPECT_TRUE(atEnd.chunks.empty());
    ASSERT_TRUE(atEnd.done);
    EXPECT_EQ(atEnd.done->totalSent, 0);
    EXPECT_EQ(atEnd.done->sha256, QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));

    request(*connection, idText, 0, 600'001);
    Answer beyond = readAnswer(*connection);
    ASSERT_TRUE(beyond.error);
    EXPECT_EQ(beyond.error->code, QStringLiteral("invalid_offset"));
    EXPECT_EQ(beyond.error->message, QStringLiteral("invalid_offset"));

    // Still served after the refusal: a negative offset counts from 0, an id in upper case and
    // braces is found and answered in lower case.
    request(*connection, QLatin1Char('{') + idText.toUpper() + QLatin1Char('}'), 0, -5);
    Answer negative = readAnswer(*connection);
    ASSERT_TRUE(negative.done);
    EXPECT_EQ(negative.done->totalSent, 600'000);
    EXPECT_EQ(negative.done->transferId, idText);

    request(*connection, QStringLiteral(" Unknown-ID "), 3, 0);
    Answer unknown = readAnswer(*connection);
    ASSERT_TRUE(unknown.error);
    EXPECT_EQ(unknown.error->code, QStringLiteral("not_found"));
    EXPECT_EQ(unknown.error->transferId, QStringLiteral(" Unknown-ID "));
    EXPECT_EQ(unknown.error->fileIndex, 3);

    request(*connection, idText, 1, 0);
    Answer gone = readAnswer(*connection);
    ASSERT_TRUE(gone.error);
    EXPECT_EQ(gone.error->code, QStringLiteral("read_error"));
    EXPECT_EQ(gone.error->message, QString::fromLocal8Bit(std::strerror(ENOENT)));

    send(*connection, ByeMessage{});
    EXPECT_FALSE(nextFrame(*connection));

    // A chunk from the requesting side closes the connection.
    const auto second = fileConnection(low, high);
    ASSERT_TRUE(second);
    second->sendEncryptedFrame(SyncFrame{SyncFrame::fileChunk{id, 0, 0, "x"}}, [](auto) {});
    request(*second, idText, 0, 600'000);
    EXPECT_FALSE(nextFrame(*second));
}

// Each wait on a file connection has 30 s of its own: the serving side waits that long for every
// request and then closes; a pulling channel waits that long for every frame and then fails with
// the time-out. The fake clock stands still while the other side's threads reach their waits.
TEST_F(FileTransferTest, AFileConnectionWaitsThirtySecondsForEachRequestAndEachRead)
{
    const QByteArray bytes = "thirty seconds";
    const QUuid id = QUuid::createUuid();
    offer(high, {{QStringLiteral("t.txt"), bytes}}, id);
    // The clock moves once the serving side waits for the next request, its time-out running.
    std::uint64_t waits = SyncFileTransfer::requestWaitsBegunForTesting();
    const auto serverWaits = [&] {
        const bool begun = spinUntil([&] { return SyncFileTransfer::requestWaitsBegunForTesting() > waits; });
        waits = SyncFileTransfer::requestWaitsBegunForTesting();
        high.settleQueue();
        return begun;
    };
    const auto connection = fileConnection(low, high);
    ASSERT_TRUE(connection);
    const QString idText = SyncProtocol::uuidText(id);
    // Two requests 29.9 s apart, almost a minute after the connection opened, are both served.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(serverWaits()) << "request " << i;
        clock.advance(29.9);
        request(*connection, idText, 0, 0);
        const Answer answer = readAnswer(*connection);
        ASSERT_TRUE(answer.done) << "request " << i;
        EXPECT_EQ(answer.bytes, bytes);
    }
    // 30 s without one: the server closes the connection.
    ASSERT_TRUE(serverWaits());
    clock.advance(30.0);
    auto closed = std::make_shared<Outcome<SyncExpected<QByteArray, SyncConnection::ConnectionError>>>();
    connection->receiveRawPacket(true, std::nullopt, [closed](auto result) { closed->set(std::move(result)); });
    ASSERT_TRUE(spinUntil([&] { return closed->arrived(); }));
    EXPECT_FALSE(closed->wait(std::chrono::milliseconds(1))->ok());

    // A device that takes the connection and never answers: the channel's read ends at 30 s.
    SyncNetQueue silentQueue(clock);
    AnsweringPeer silent(silentQueue, sessionIdThird, groupKeyOf('k'));
    std::optional<LiveClipboardSyncService::DialResult> dialled;
    low.service->openAuthenticatedConnection(silent.endpoint(), HandshakeMode::file, 8.0,
                                             [&](auto r) { dialled = std::move(r); });
    const auto taken = silent.take();
    ASSERT_TRUE(taken && taken->mode == HandshakeMode::file);
    ASSERT_TRUE(spinUntil([&] { return dialled.has_value(); }));
    const auto* success = std::get_if<Success>(&*dialled);
    ASSERT_TRUE(success);
    const auto quiet = success->connection;
    const auto channel = SyncFileTransfer::makeConnectionChannel(quiet, {});
    FilePullRequestMessage ask;
    ask.transferId = idText;
    ASSERT_FALSE(channel->sendRequest(ask));
    auto frame = std::make_shared<Outcome<SyncExpected<SyncFrame, FilePullError>>>();
    std::thread reader([&channel, frame] { frame->set(channel->nextFrame()); });
    const bool waiting = spinUntil([&] { return quiet->readWaitingForTesting(); });
    clock.advance(29.9);
    // A time-out due now would have ended the read on the queue; the read still waits.
    EXPECT_TRUE(waiting && quiet->readWaitingForTesting());
    EXPECT_FALSE(frame->arrived());
    clock.advance(0.1);
    const bool ended = spinUntil([&] { return frame->arrived(); });
    if (!ended) quiet->close();
    reader.join();
    ASSERT_TRUE(ended);
    const auto result = frame->wait(std::chrono::milliseconds(1));
    ASSERT_TRUE(result && !result->ok());
    const auto* error = std::get_if<SyncConnection::ConnectionError>(&result->error().value);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, SyncConnection::ConnectionError::timeout);
}

TEST_F(FileTransferTest, APullOverAFileConnectionIsJoinedAndAnnouncedAfterTheEchoWindowOpens)
{
    dialAndAttach(low, high);
    ASSERT_TRUE(spinUntil([&] { return high.service->sessions().size() == 1; }));
    const QByteArray one = randomishBytes(700'000, 2);
    const RemoteFileInfo info = offer(high, {{QStringLiteral("one.bin"), one}, {QStringLiteral("dir/two.txt"), "two"}});
    std::vector<RemoteClipboard::FilesReady> ready;
    bool suppressedFirst = false;
    low.service->onRemoteClipboard = [&](const RemoteClipboardEvent& event) {
        if (const auto* files = std::get_if<RemoteClipboard::FilesReady>(&event)) {
            ready.push_back(*files);
            QStringList paths;
            for (const QUrl& url : files->localURLs) paths.append(url.toLocalFile());
            const QString fingerprint = ClipboardStore::fingerprint(
                {QByteArrayLiteral("files"), paths.join(QChar(u'\0')).toUtf8()});
            suppressedFirst = low.service->eventTracker().suppressedFingerprints.count(fingerprint) == 1;
        }
    };
    PullOutcome first, second;
    std::vector<QByteArray> contents;
    pull(low, info, first, false, true, &contents);
    // Started while the first opens its connection: joins it (one pull, announced once below).
    pull(low, info, second);
    EXPECT_FALSE(first || second);
    ASSERT_TRUE(spinUntil([&] { return first && second; }, std::chrono::seconds(20)));
    ASSERT_TRUE(std::holds_alternative<QList<QUrl>>(*first)) << failureOf(first).toStdString();
    EXPECT_EQ(*first, *second);
    const QList<QUrl> urls = std::get<QList<QUrl>>(*first);
    ASSERT_EQ(urls.size(), 2);
    ASSERT_EQ(contents.size(), 2u);
    EXPECT_EQ(contents[0], one);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_TRUE(ready[0].shouldWritePasteboard);
    EXPECT_EQ(ready[0].localURLs, urls);
    EXPECT_TRUE(suppressedFirst);
    EXPECT_TRUE(low.service->activeTransfers.value().empty());
    // The ended pull is forgotten: another pull of the transfer runs on its own and ends.
    PullOutcome third;
    pull(low, info, third);
    ASSERT_TRUE(spinUntil([&] { return third.has_value(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(std::holds_alternative<QList<QUrl>>(*third)) << failureOf(third).toStdString();
    EXPECT_EQ(ready.size(), 2u);
}

TEST_F(FileTransferTest, AnInBandPullResumesFromThePartialFileInTheStagingFolder)
{
    dialAndAttach(low, high);
    ASSERT_TRUE(spinUntil([&] { return high.service->sessions().size() == 1; }));
    const QByteArray bytes = randomishBytes(900'000, 3);
    const RemoteFileInfo info = offer(high, {{QStringLiteral("part.bin"), bytes}});
    const QString staging = low.cache->stagingFolder(info.transferID).value();
    putFile(staging + QStringLiteral("/part.bin.vosksync-part"), bytes.left(300'000));
    std::vector<SyncTransferProgress> seen;
    auto subscription = low.service->activeTransfers.subscribe([&](const auto& transfers) {
        for (const auto& [id, progress] : transfers) seen.push_back(progress);
    });
    PullOutcome outcome;
    std::vector<QByteArray> contents;
    pull(low, info, outcome, true, false, &contents);
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(std::holds_alternative<QList<QUrl>>(*outcome)) << failureOf(outcome).toStdString();
    ASSERT_EQ(contents.size(), 1u);
    EXPECT_EQ(contents[0], bytes);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().bytesReceived, 0);
    EXPECT_EQ(seen.front().totalFiles, 1);
    // The resumed prefix counts at once.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_GE(seen[1].bytesReceived, 300'000);
    for (const auto& p : seen) EXPECT_LE(p.bytesReceived, p.totalBytes);
}

TEST_F(FileTransferTest, InBandPullsEndWithTheSessionOrWhenCancelledAndLeaveNoProgressBehind)
{
    // The test holds the sending side of low's session with "high" and answers by hand.
    const auto held = holdConnection(high, low);
    ASSERT_TRUE(held);
    ASSERT_TRUE(spinUntil([&] { return low.service->sessions().count(sessionIdHigh) == 1; }));
    RemoteFileInfo info;
    info.transferID = QUuid::createUuid();
    info.originDeviceID = sessionIdHigh;
    info.originDeviceName = QStringLiteral("High");
    info.totalBytes = 1000;
    info.entries = {{0, QStringLiteral("a.bin"), false, 1000, 0}};

    PullOutcome cancelled;
    pull(low, info, cancelled, true);
    auto req = nextRequest(*held);
    ASSERT_TRUE(req);
    EXPECT_EQ(req->offset, 0);
    // One chunk arrives and shows, then the user cancels while the pull waits for more.
    held->sendEncryptedFrame(SyncFrame{SyncFrame::fileChunk{info.transferID, 0, 0, QByteArray(100, 'a')}}, [](auto) {});
    ASSERT_TRUE(spinUntil([&] {
        const auto transfers = low.service->activeTransfers.value();
        return transfers.count(info.transferID) && transfers.at(info.transferID).bytesReceived == 100;
    }));
    low.service->cancelTransfer(info.transferID);
    EXPECT_TRUE(low.service->activeTransfers.value().empty());
    ASSERT_TRUE(spinUntil([&] { return cancelled.has_value(); }));
    EXPECT_EQ(failureOf(cancelled), L("来源设备已离线，暂时无法接收文件"));
    held->sendEncryptedFrame(SyncFrame{SyncFrame::fileChunk{info.transferID, 0, 100, QByteArray(100, 'a')}}, [](auto) {});
    ASSERT_TRUE(roundTrip(*held));  // the chunk was read before the ping
    low.settle();
    EXPECT_TRUE(low.service->activeTransfers.value().empty());

    // The next pull resumes after the 100 bytes kept; the session then ends under it.
    PullOutcome offline;
    pull(low, info, offline, true);
    req = nextRequest(*held);
    ASSERT_TRUE(req);
    EXPECT_EQ(req->offset, 100);
    held->close();
    ASSERT_TRUE(spinUntil([&] { return offline.has_value(); }));
    EXPECT_EQ(failureOf(offline), L("来源设备已离线，暂时无法接收文件"));
    EXPECT_TRUE(low.service->activeTransfers.value().empty());
}

TEST_F(FileTransferTest, APullWithoutARouteOrWithSharingOffFailsAtOnce)
{
    RemoteFileInfo info;
    info.transferID = QUuid::createUuid();
    info.originDeviceID = QStringLiteral("nobody");
    PullOutcome offline;
    pull(low, info, offline);
    ASSERT_TRUE(spinUntil([&] { return offline.has_value(); }));
    EXPECT_EQ(failureOf(offline), L("来源设备已离线，暂时无法接收文件"));
    low.service->stop();
    PullOutcome disabled;
    pull(low, info, disabled);
    ASSERT_TRUE(spinUntil([&] { return disabled.has_value(); }));
    EXPECT_EQ(failureOf(disabled), L("跨设备剪贴板共享未开启"));
}

TEST_F(FileTransferTest, AFileConnectionThatDoesNotOpenFallsBackToTheSessionAfterTwoAndAHalfSeconds)
{
    // "third" reaches low, then stops listening: its address leads nowhere, its session remains.
    SyncDevice third{sessionIdThird, groupKeyOf('k'), false};
    ASSERT_TRUE(third.startListening());
    const auto held = holdConnection(third, low);
    ASSERT_TRUE(held);
    ASSERT_TRUE(spinUntil([&] { return low.service->sessions().count(sessionIdThird) == 1; }));
    third.service->apply(ClipboardSyncConfig{});
    third.settleQueue();
    const QByteArray bytes = "fallback bytes";
    RemoteFileInfo info;
    info.transferID = QUuid::createUuid();
    info.originDeviceID = sessionIdThird;
    info.totalBytes = bytes.size();
    info.entries = {{0, QStringLiteral("f.txt"), false, bytes.size(), 0}};
    PullOutcome outcome;
    std::vector<QByteArray> contents;
    const std::size_t timers = clock.pending();
    pull(low, info, outcome, false, false, &contents);
    // The dial's time-out, and once the refusal has come, the next try: the dial goes on.
    spinUntil([&] { return clock.pending() >= timers + 2 || outcome; });
    low.settle();
    EXPECT_FALSE(outcome);
    clock.advance(2.4);
    low.settle();
    EXPECT_FALSE(low.service->activeTransfers.value().count(info.transferID));
    clock.advance(0.2);
    ASSERT_TRUE(nextRequest(*held));
    held->sendEncryptedFrame(SyncFrame{SyncFrame::fileChunk{info.transferID, 0, 0, bytes}}, [](auto) {});
    FilePullDoneMessage done;
    done.transferId = SyncProtocol::uuidText(info.transferID);
    done.totalSent = bytes.size();
    done.sha256 = sha256Hex(bytes);
    send(*held, done);
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(std::holds_alternative<QList<QUrl>>(*outcome)) << failureOf(outcome).toStdString();
    EXPECT_EQ(contents, std::vector<QByteArray>{bytes});

    // Known only by an address that leads nowhere: the connection's failure is the answer.
    SyncDevice lonely{QStringLiteral("77777777-2222-4000-8000-000000000007"), groupKeyOf('k'), false,
                      [](SyncIdentity& identity) {
                          KnownSyncPeer peer;
                          peer.deviceID = sessionIdThird;
                          peer.lastHost = QStringLiteral("127.0.0.1");
                          peer.lastPort = freeTCPPort();
                          identity.knownPeers.push_back(peer);
                      },
                      false};
    ASSERT_TRUE(lonely.startListening());
    PullOutcome failed;
    const std::size_t before = clock.pending();
    pull(lonely, info, failed);
    // Each second the dial tries again, once the refusal of the try before has come.
    for (int i = 0; i < 9 && !failed; ++i) {
        spinUntil([&] { return clock.pending() >= before + 2 || failed; });
        clock.advance(1.0);
    }
    ASSERT_TRUE(spinUntil([&] { return failed.has_value(); }));
    EXPECT_TRUE(failureOf(failed).contains(QStringLiteral("127.0.0.1"))) << failureOf(failed).toStdString();
}

TEST_F(FileTransferTest, ADevicesFileConnectionGoesToItsSessionThenWhereDiscoveryOrTheIdentitySawIt)
{
    const QString device = QStringLiteral("cccccccc-2222-4000-8000-00000000000c");
    LiveClipboardSyncService& service = *low.service;
    EXPECT_FALSE(service.endpointForDevice(device));
    KnownSyncPeer stale;
    stale.deviceID = device;
    stale.lastHost = QStringLiteral("10.0.0.9");
    stale.lastPort = 0;
    KnownSyncPeer later = stale;
    later.lastPort = 4000;
    // The first known entry decides, even when it has no port.
    service.knownPeers = std::vector<KnownSyncPeer>{stale, later};
    EXPECT_FALSE(service.endpointForDevice(device));
    service.knownPeers = std::vector<KnownSyncPeer>{later};
    EXPECT_EQ(service.endpointForDevice(device), (SyncEndpoint{QStringLiteral("10.0.0.9"), 4000}));
    DiscoveredSyncPeer seen;
    seen.deviceID = device;
    seen.host = QStringLiteral("192.168.1.5");
    seen.port = 37219;
    service.discoveredPeers = std::vector<DiscoveredSyncPeer>{seen};
    EXPECT_EQ(service.endpointForDevice(device), (SyncEndpoint{QStringLiteral("192.168.1.5"), 37219}));
    // A live session with a listening port comes first.
    dialAndAttach(high, low);
    ASSERT_TRUE(spinUntil([&] { return service.sessions().count(sessionIdHigh) == 1; }));
    const auto& session = *service.sessions().at(sessionIdHigh);
    EXPECT_EQ(service.endpointForDevice(sessionIdHigh), (SyncEndpoint{session.host, session.listenPort}));
    EXPECT_NE(session.listenPort, 0);
}

TEST_F(FileTransferTest, TheCacheIsPrunedToItsBudgetAndClearedWithOneAnswer)
{
    // The budget is the configured size but at least 64 MiB: an older pull of 1 MiB beside a newer
    // one of 64 MiB goes under a budget of 64 MiB and stays under one of 65 MiB.
    constexpr std::int64_t mebibyte = 1'048'576;
    const QString root = low.cache->rootDirectory();
    for (const auto& [configured, left] : std::vector<std::pair<int, std::int64_t>>{
             {0, 64 * mebibyte}, {10, 64 * mebibyte}, {64, 64 * mebibyte}, {65, 65 * mebibyte}}) {
        ASSERT_TRUE(putCachedItem(root, QStringLiteral("OLDER"), mebibyte, std::chrono::hours(2)));
        ASSERT_TRUE(putCachedItem(root, QStringLiteral("NEWER"), 64 * mebibyte, std::chrono::hours(1)));
        low.service->cacheBytes = -1;
        ClipboardSyncConfig config = low.service->config();
        config.maxCacheMB = configured;
        low.service->apply(config);
        EXPECT_TRUE(spinUntil([&] { return low.service->cacheBytes.value() == left; })) << configured;
        EXPECT_EQ(QFileInfo::exists(root + QStringLiteral("/OLDER")), left == 65 * mebibyte) << configured;
    }
    QDir(root + QStringLiteral("/OLDER")).removeRecursively();
    QDir(root + QStringLiteral("/NEWER")).removeRecursively();
    putFile(low.cache->rootDirectory() + QStringLiteral("/ABC/file.bin"), QByteArray(5000, 'x'));
    int answers = 0;
    std::optional<QString> error = QStringLiteral("unset");
    bool emptyWhenAnswered = false;
    low.service->clearCache([&](const std::optional<QString>& e) {
        ++answers;
        error = e;
        emptyWhenAnswered = QDir(low.cache->rootDirectory()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        EXPECT_TRUE(MainQueue::isCurrent());
    });
    ASSERT_TRUE(spinUntil([&] { return answers > 0; }));
    // The upkeep has ended and what it handed to the main thread has run: one answer.
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(mainQueueRoundTrip());
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(error);
    EXPECT_TRUE(emptyWhenAnswered);
    EXPECT_EQ(low.service->cacheBytes.value(), 0);

    if (::geteuid() != 0) {
        // A root that cannot be emptied answers with the system's reason.
        putFile(low.cache->rootDirectory() + QStringLiteral("/ABC/file.bin"), "x");
        ::chmod(QFile::encodeName(low.cache->rootDirectory()).constData(), 0500);
        std::optional<std::optional<QString>> failed;
        low.service->clearCache([&](const std::optional<QString>& e) { failed = e; });
        ASSERT_TRUE(spinUntil([&] { return failed.has_value(); }));
        ::chmod(QFile::encodeName(low.cache->rootDirectory()).constData(), 0700);
        EXPECT_TRUE(failed->has_value());
    }
}

TEST_F(FileTransferTest, AnUpkeepTaskOutlivingItsServiceStillClearsButPublishesNothing)
{
    putFile(high.cache->rootDirectory() + QStringLiteral("/ABC/file.bin"), QByteArray(100, 'x'));
    bool answered = false;
    high.service->clearCache([&](const std::optional<QString>&) { answered = true; });
    const QString root = high.cache->rootDirectory();
    high.service.reset();
    ASSERT_TRUE(waitUntil([&] { return QDir(root).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }));
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(mainQueueRoundTrip());
    EXPECT_FALSE(answered);
}

}  // namespace
