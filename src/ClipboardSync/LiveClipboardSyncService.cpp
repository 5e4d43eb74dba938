#include "ClipboardSync/LiveClipboardSyncService.h"

#include "Base/Log.h"
#include "Base/SerialQueue.h"
#include "ClipboardStore/ClipboardImage.h"
#include "ClipboardStore/ClipboardItem.h"
#include "ClipboardStore/ClipboardStore.h"
#include "ClipboardSync/Protocol/SyncProtocol.h"
#include "ClipboardSync/SyncCrypto.h"
#include "Platform/ServiceDiscovery.h"
#include "Platform/Host.h"
#include "Platform/NetworkInterfaces.h"
#include "Shared/Localization.h"
#include "Shared/Text.h"

#include <QFileInfo>
#include <QThreadPool>

#include <unistd.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

const char* const listenerFailureText = LNoop("本地网络监听失败，请检查系统“本地网络”权限");

// How long the destructor waits for the network queue to let go of its sockets.
constexpr auto queueDrainLimit = std::chrono::seconds(5);

}  // namespace

void LiveClipboardSyncService::PeerSession::cancel()
{
    if (inBandFiles) inBandFiles->failAll(TransferError::makePeerOffline());
    if (heartbeat && scheduler) scheduler->cancel(*heartbeat);
    heartbeat.reset();
    if (connection) connection->close();
}

LiveClipboardSyncService::Facilities LiveClipboardSyncService::Facilities::ofHost()
{
    const Host& host = Host::current();
    return {host.scheduler(), host.serviceDiscovery(), host.networkInterfaces(), std::make_shared<SyncNetQueue>(host.scheduler()),
            SyncListener::create};
}

LiveClipboardSyncService::LiveClipboardSyncService(Facilities facilities, std::shared_ptr<SyncIdentityStore> identityStore,
                                                   std::shared_ptr<SyncCacheManager> cacheManager, bool enableDiscovery,
                                                   SyncPlatform localPlatform, std::uint16_t discoveryPort, QThreadPool* workers)
    : m_netQueue(facilities.netQueue ? std::move(facilities.netQueue) : std::make_shared<SyncNetQueue>(facilities.scheduler)),
      m_scheduler(facilities.scheduler), m_networkInterfaces(facilities.networkInterfaces),
      m_openListener(facilities.openListener ? std::move(facilities.openListener) : SyncListener::create),
      m_workers(workers ? *workers : *QThreadPool::globalInstance()), m_identityStore(std::move(identityStore)),
      m_cacheManager(std::move(cacheManager)), m_localPlatform(localPlatform), m_enableDiscovery(enableDiscovery),
      m_pairing(std::make_unique<SyncPairing>(m_scheduler, *m_netQueue, static_cast<SyncPairing::Owner&>(*this), activePairing,
                                              pairingWindowUntil)),
      m_self(std::make_shared<LiveClipboardSyncService*>(this))
{
    std::weak_ptr<LiveClipboardSyncService*> weak = m_self;
    m_peerDiscovery = std::make_unique<SyncPeerDiscovery>(m_scheduler, *m_netQueue, facilities.serviceDiscovery, discoveredPeers,
                                                          discoveryPort, [weak](const DiscoveredSyncPeer& peer) {
                                                              if (auto self = weak.lock()) (*self)->handleDiscoveredPeer(peer);
                                                          });
    m_upkeep = std::make_unique<SyncSessionUpkeep>(m_scheduler, [weak] {
        auto self = weak.lock();
        return self && (*self)->maintenancePass();
    });
    m_identity = m_identityStore->loadOrCreate();
    knownPeers = m_identity.knownPeers;
    // The cache's size is read off the main thread and published there while the service lives;
    // the read is handed to the pool once the work now on the main thread is done, so that a
    // service made at launch starts no pool thread before the launch has finished.
    MainQueue::async([weak = std::weak_ptr<LiveClipboardSyncService*>(m_self)] {
        if (auto self = weak.lock()) (*self)->refreshCacheSizeAsync();
    });
}

LiveClipboardSyncService::~LiveClipboardSyncService()
{
    // No callback finds the service from here on.
    m_self.reset();
    cancelAllTransfers();
    m_upkeep.reset();
    endAllHandshakes(false);
    for (auto& [id, session] : m_sessions) session->cancel();
    m_sessions.clear();
    m_peerDiscovery.reset();
    if (m_listener) m_listener->cancel();
    m_listener.reset();
    // Closes the pending pairing's connection and ends the window's timer.
    m_pairing.reset();
    // Pulls and file serving end (their connections close) before the queue they use goes.
    m_fileWorkers->stopAndWait(queueDrainLimit);
    // Let the queue run what the closes and releases above left for it (each pass may queue one
    // more step), so that every socket watch is gone before the queue itself goes.
    for (int pass = 0; pass < 4; ++pass)
        if (!m_netQueue->sync([] {}, queueDrainLimit)) break;
    m_netQueue.reset();
}

// ---- configuration and lifecycle

void LiveClipboardSyncService::apply(const ClipboardSyncConfig& config)
{
    const ClipboardSyncConfig old = m_config;
    m_config = config;
    if (!config.enabled) {
        stop();
        return;
    }
    const bool portChanged = isRunning.value() && old.listenPort != config.listenPort;
    if (!isRunning.value()) {
        start();
    } else if (portChanged) {
        stop();
        start();
    } else {
        if (old.deviceName != config.deviceName || old.allowPairingRequests != config.allowPairingRequests) {
            updateBonjourService();
            broadcastPeerUpdate();
            m_peerDiscovery->triggerBroadcast();
        }
        if (old.manualPeers != config.manualPeers) connectConfiguredPeers();
    }
    pruneCacheAsync();
}

void LiveClipboardSyncService::start()
{
    if (isRunning.value()) return;
    // The identity goes out from here on (beacons, handshakes): a fresh one is on disk first, so
    // that a peer never meets an identity that a crash would lose.
    m_identityStore->waitForPendingSave();
    isRunning = true;
    statusMessage = std::nullopt;
    startListener(m_config.listenPort, true);
    if (m_enableDiscovery && !m_asleep) m_peerDiscovery->begin(m_identity.deviceID);
    m_upkeep->startLoop();
    connectConfiguredPeers();
    pruneCacheAsync();
}

void LiveClipboardSyncService::stop()
{
    if (!isRunning.value() && !m_listener && !m_peerDiscovery->active()) return;
    isRunning = false;
    isPaused = false;
    statusMessage = std::nullopt;
    closePairingWindow();
    cancelActivePairing();
    m_upkeep->stopLoop();
    m_peerDiscovery->end();
    dropListener();
    listenPort = 0;
    for (auto& [id, session] : m_sessions) session->cancel();
    m_sessions.clear();
    m_upkeep->forgetDials();
    // Handshakes under way end with the rest: none of them may attach to a stopped service.
    endAllHandshakes(true);
    cancelAllTransfers();
    activeTransfers.set({});
    connectedPeers.set({});
    discoveredPeers.set({});
}

void LiveClipboardSyncService::handleWillSleep()
{
    m_asleep = true;
    m_peerDiscovery->pause();
    m_upkeep->stopLoop();
}

void LiveClipboardSyncService::startDiscovery() { m_peerDiscovery->resume(); }

bool LiveClipboardSyncService::isPairingWindowOpen() const { return m_pairing->windowOpen(); }

void LiveClipboardSyncService::refreshBeaconSnapshot()
{
    if (!isRunning.value() || listenPort.value() == 0) {
        m_peerDiscovery->setBeacon(std::nullopt);
        return;
    }
    DiscoveryBeacon beacon;
    beacon.proto = 1;
    beacon.deviceId = m_identity.deviceID;
    beacon.deviceName = effectiveDeviceName();
    beacon.platform = m_localPlatform;
    beacon.groupId = VoskSyncCrypto::groupID(m_identity.groupKey);
    beacon.tcpPort = listenPort.value();
    beacon.pairingOpen = m_config.allowPairingRequests || isPairingWindowOpen();
    m_peerDiscovery->setBeacon(std::move(beacon));
}

void LiveClipboardSyncService::updateBonjourService()
{
    refreshBeaconSnapshot();
    if (!m_enableDiscovery || !m_listener) return;
    m_peerDiscovery->advertise(m_identity.deviceID.left(12));
}

// ---- maintenance

bool LiveClipboardSyncService::maintenancePass()
{
    if (!isRunning.value()) return false;
    m_peerDiscovery->sweep();
    connectConfiguredPeers();
    return isRunning.value();
}

// ---- neighbours built elsewhere: the least they do until then

void LiveClipboardSyncService::triggerDiscoveryBroadcast() { m_peerDiscovery->triggerBroadcast(); }

void LiveClipboardSyncService::connectConfiguredPeers()
{
    if (!isRunning.value()) return;
    m_upkeep->noteDialRound();
    for (const QString& text : m_config.manualPeers) {
        const std::optional<SyncEndpoint> endpoint = SyncEndpoint::parse(text, SyncHandshake::defaultListenPort);
        if (!endpoint) continue;
        const QString key = endpoint->formatted();
        // A working session is not replaced by dialling its own address again.
        if (m_upkeep->dialling(key) || savedAddressConnected(key)) continue;
        if (m_upkeep->atDialLimit()) return;
        m_upkeep->beginDial(key, std::nullopt);
        startDial(*endpoint, std::nullopt);
    }
    const std::vector<KnownSyncPeer> known = m_identity.knownPeers;
    for (const KnownSyncPeer& peer : known) {
        if (m_identity.revokedDeviceIDs.contains(peer.deviceID) || m_sessions.count(peer.deviceID)) continue;
        if (!peer.lastHost || peer.lastHost->isEmpty() || peer.lastPort == 0) continue;
        connectToEndpoint({*peer.lastHost, peer.lastPort}, peer.deviceID);
    }
}

bool LiveClipboardSyncService::savedAddressConnected(const QString& key) const
{
    return std::any_of(m_sessions.begin(), m_sessions.end(), [&](const auto& entry) {
        const PeerSession& session = *entry.second;
        if (session.dialledEndpoint == key) return true;
        return !session.host.isEmpty() && session.listenPort != 0
               && SyncEndpoint{session.host, session.listenPort}.formatted() == key;
    });
}

void LiveClipboardSyncService::connectToEndpoint(const SyncEndpoint& endpoint, const std::optional<QString>& expectedDeviceID)
{
    if (!isRunning.value()) return;
    const QString key = endpoint.formatted();
    if (expectedDeviceID) {
        if (*expectedDeviceID == m_identity.deviceID || m_sessions.count(*expectedDeviceID)
            || m_upkeep->diallingDevice(*expectedDeviceID))
            return;
    }
    if (m_upkeep->dialling(key)) return;
    // Automatic dials wait for a later call once this many are under way.
    if (m_upkeep->atDialLimit()) return;
    m_upkeep->beginDial(key, expectedDeviceID);
    startDial(endpoint, expectedDeviceID);
}

void LiveClipboardSyncService::startDial(const SyncEndpoint& endpoint, const std::optional<QString>& expectedDeviceID)
{
    std::weak_ptr<LiveClipboardSyncService*> weak = m_self;
    const QString key = endpoint.formatted();
    const std::uint64_t generation = m_keyGeneration;
    openAuthenticatedConnection(endpoint, HandshakeMode::sync, dialSeconds,
                                [weak, endpoint, key, expectedDeviceID, generation](DialResult result) {
                                    auto self = weak.lock();
                                    if (!self) {
                                        if (auto* success = std::get_if<SyncHandshake::Outgoing::Success>(&result))
                                            success->connection->close();
                                        return;
                                    }
                                    (*self)->dialFinished(endpoint, std::move(result), generation);
                                    // The marks go in a step of their own, after the session is attached.
                                    MainQueue::async([weak, key, expectedDeviceID] {
                                        auto service = weak.lock();
                                        if (!service) return;
                                        (*service)->m_upkeep->endDial(key, expectedDeviceID);
                                    });
                                });
}

void LiveClipboardSyncService::dialFinished(const SyncEndpoint& endpoint, DialResult result, std::uint64_t keyGeneration)
{
    auto* success = std::get_if<SyncHandshake::Outgoing::Success>(&result);
    if (!success) return;  // automatic dials fail silently; the next pass tries again
    if (!isRunning.value() || keyGeneration != m_keyGeneration) {
        success->connection->close();
        return;
    }
    const QString deviceID = success->ack.deviceId;
    attachSyncSession(deviceID, success->ack.deviceName, success->ack.platform, endpoint.host,
                      success->ack.listenPort.value_or(endpoint.port), true, success->connection);
    if (auto it = m_sessions.find(deviceID); it != m_sessions.end() && it->second->connection == success->connection)
        it->second->dialledEndpoint = endpoint.formatted();
    processGossipPeers(success->peers);
}

void LiveClipboardSyncService::connectManuallyWithDiagnosis(const SyncEndpoint& endpoint, std::function<void(QString)> done)
{
    dialManually(endpoint, dialSeconds, false, std::move(done));
}

void LiveClipboardSyncService::dialManually(const SyncEndpoint& endpoint, double seconds, bool pairOnWrongGroup,
                                            std::function<void(QString)> done)
{
    if (!isRunning.value()) {
        MainQueue::async([done = std::move(done)] { done(L("跨设备剪贴板共享未开启")); });
        return;
    }
    std::weak_ptr<LiveClipboardSyncService*> weak = m_self;
    const std::uint64_t generation = m_keyGeneration;
    openAuthenticatedConnection(
        endpoint, HandshakeMode::sync, seconds,
        [weak, endpoint, generation, pairOnWrongGroup, done = std::move(done)](DialResult result) {
            auto self = weak.lock();
            if (auto* success = std::get_if<SyncHandshake::Outgoing::Success>(&result)) {
                if (!self || !(*self)->isRunning.value()) {
                    success->connection->close();
                    done(L("跨设备剪贴板共享未开启"));
                    return;
                }
                const QString name = success->ack.deviceName;
                (*self)->dialFinished(endpoint, std::move(result), generation);
                done(L("已连接到“%@”", name));
                return;
            }
            const auto& error = std::get<SyncHandshake::DialError>(result);
            const auto* connectionError = std::get_if<SyncConnection::ConnectionError>(&error);
            if (!connectionError) {
                done(L("无法连接到 %@，请确认对方在同一局域网/虚拟局域网且已开启共享", endpoint.formatted()));
                return;
            }
            // A device of another group: pairing with it is the way in.
            if (pairOnWrongGroup && connectionError->kind == SyncConnection::ConnectionError::rejected
                && connectionError->text == QLatin1String("wrong_group") && self) {
                (*self)->m_pairing->initiate(endpoint, [endpoint, done](std::optional<TransferError> failure) {
                    done(failure ? failure->errorDescription() : L("配对成功，已连接到 %@", endpoint.formatted()));
                });
                return;
            }
            done(describeConnectionError(*connectionError, endpoint));
        });
}

void LiveClipboardSyncService::broadcastPeerUpdate()
{
    PeerUpdateMessage update;
    update.deviceName = effectiveDeviceName();
    update.listenPort = listenPort.value();
    update.peers = sessionHints();
    for (const auto& [id, session] : m_sessions)
        session->connection->sendEncryptedJSON(update, [](std::optional<SyncConnection::SendError>) {});
}

void LiveClipboardSyncService::processGossipPeers(const std::vector<PeerHint>& peers)
{
    for (const PeerHint& hint : peers) {
        if (hint.deviceId.isEmpty() || hint.deviceId == m_identity.deviceID) continue;
        if (m_identity.revokedDeviceIDs.contains(hint.deviceId)) continue;
        if (hint.host.isEmpty() || hint.port == 0) continue;
        KnownSyncPeer peer;
        peer.deviceID = hint.deviceId;
        peer.deviceName = hint.deviceName;
        peer.platform = hint.platform;
        peer.lastHost = hint.host;
        peer.lastPort = hint.port;
        peer.lastSeen = std::chrono::time_point_cast<std::chrono::milliseconds>(m_scheduler.wallNow());
        auto& known = m_identity.knownPeers;
        auto same = std::find_if(known.begin(), known.end(), [&](const KnownSyncPeer& p) { return p.deviceID == hint.deviceId; });
        if (same != known.end())
            *same = std::move(peer);
        else
            known.push_back(std::move(peer));
        saveIdentityAndPublishKnownPeers();
        if (!m_sessions.count(hint.deviceId)) connectToEndpoint({hint.host, hint.port}, hint.deviceId);
    }
}

void LiveClipboardSyncService::handleDiscoveredPeer(const DiscoveredSyncPeer& peer)
{
    if (!isRunning.value() || peer.deviceID == m_identity.deviceID) return;
    m_peerDiscovery->noteSeen(peer);
    if (peer.groupID != VoskSyncCrypto::groupID(m_identity.groupKey)) return;
    if (m_identity.revokedDeviceIDs.contains(peer.deviceID)) return;
    // The group id is public: a beacon only refreshes a device met through an authenticated
    // session; an unknown one becomes known when its handshake succeeds.
    auto& known = m_identity.knownPeers;
    auto entry = std::find_if(known.begin(), known.end(), [&](const KnownSyncPeer& p) { return p.deviceID == peer.deviceID; });
    if (entry != known.end()) {
        KnownSyncPeer updated = *entry;
        updated.deviceName = peer.deviceName;
        updated.platform = peer.platform;
        if (!peer.host.isEmpty()) updated.lastHost = peer.host;
        if (peer.port != 0) updated.lastPort = peer.port;
        const WallTime now = std::chrono::time_point_cast<std::chrono::milliseconds>(m_scheduler.wallNow());
        const bool changed = updated.deviceName != entry->deviceName || !(updated.platform == entry->platform)
                             || updated.lastHost != entry->lastHost || updated.lastPort != entry->lastPort;
        const bool stale = now - entry->lastSeen > seconds(knownPeerRefreshSeconds);
        if (changed || stale) {
            updated.lastSeen = now;
            *entry = std::move(updated);
            saveIdentityAndPublishKnownPeers();
        }
    }
    if (m_sessions.count(peer.deviceID) || peer.host.isEmpty() || peer.port == 0) return;
    connectToEndpoint({peer.host, peer.port}, peer.deviceID);
}

// ---- sessions

void LiveClipboardSyncService::attachSyncSession(const QString& deviceID, const QString& deviceName, SyncPlatform platform,
                                                 const QString& host, std::uint16_t port, bool initiatedByLocal,
                                                 std::shared_ptr<SyncConnection> connection)
{
    const WallTime now = m_scheduler.wallNow();
    if (auto existing = m_sessions.find(deviceID); existing != m_sessions.end()) {
        if (now - existing->second->connectedAt < seconds(crossedConnectionSeconds)) {
            // Crossed dials: the connection dialled by the device whose id sorts first stays.
            const bool ownSortsFirst = m_identity.deviceID < deviceID;
            if (initiatedByLocal != ownSortsFirst) {
                connection->close();
                return;
            }
        }
        existing->second->cancel();
        m_sessions.erase(existing);
    }
    auto session = std::make_shared<PeerSession>();
    session->id = QUuid::createUuid();
    session->deviceID = deviceID;
    session->deviceName = deviceName;
    session->platform = platform;
    session->host = host;
    session->listenPort = port;
    session->initiatedByLocal = initiatedByLocal;
    session->connectedAt = now;
    session->connection = std::move(connection);
    session->scheduler = &m_scheduler;
    m_sessions[deviceID] = session;
    rememberPeer(deviceID, deviceName, platform, host, port);
    saveIdentityAndPublishKnownPeers();
    publishConnectedPeers();
    startSessionTasks(session);
    broadcastPeerUpdate();
}

void LiveClipboardSyncService::rememberPeer(const QString& deviceID, const QString& deviceName, SyncPlatform platform,
                                            const QString& host, std::uint16_t port)
{
    const WallTime now = std::chrono::time_point_cast<std::chrono::milliseconds>(m_scheduler.wallNow());
    auto& peers = m_identity.knownPeers;
    auto known = std::find_if(peers.begin(), peers.end(), [&](const KnownSyncPeer& p) { return p.deviceID == deviceID; });
    if (known == peers.end()) {
        KnownSyncPeer peer;
        peer.deviceID = deviceID;
        peer.deviceName = deviceName;
        peer.platform = platform;
        if (!host.isEmpty()) peer.lastHost = host;
        peer.lastPort = port;
        peer.lastSeen = now;
        peers.push_back(std::move(peer));
        return;
    }
    known->deviceName = deviceName;
    known->platform = platform;
    if (!host.isEmpty()) known->lastHost = host;
    if (port != 0) known->lastPort = port;
    known->lastSeen = now;
}

void LiveClipboardSyncService::saveIdentityAndPublishKnownPeers()
{
    knownPeers = m_identity.knownPeers;
    m_identityStore->save(m_identity);
}

void LiveClipboardSyncService::publishConnectedPeers()
{
    std::vector<ConnectedSyncPeer> peers;
    for (const auto& [id, session] : m_sessions)
        peers.push_back({session->deviceID, session->deviceName, session->platform, session->host, session->listenPort,
                         session->connectedAt});
    std::stable_sort(peers.begin(), peers.end(), [](const ConnectedSyncPeer& a, const ConnectedSyncPeer& b) {
        return Text::localizedStandardCompare(a.deviceName, b.deviceName) < 0;
    });
    connectedPeers = std::move(peers);
}

void LiveClipboardSyncService::startSessionTasks(const std::shared_ptr<PeerSession>& session)
{
    std::weak_ptr<LiveClipboardSyncService*> weak = m_self;
    std::weak_ptr<PeerSession> weakSession = session;
    const QString deviceID = session->deviceID;
    const QUuid sessionID = session->id;
    session->reader = std::make_shared<SyncSessionReader>(
        *m_netQueue, session->connection,
        [weak, weakSession](const SyncFrame& frame, std::function<void()> resume) {
            auto self = weak.lock();
            auto current = weakSession.lock();
            if (!self || !current) return true;
            return (*self)->handleIncomingSyncFrame(frame, current, std::move(resume));
        },
        [weak, deviceID, sessionID] {
            if (auto self = weak.lock()) (*self)->sessionReaderEnded(deviceID, sessionID);
        },
        // File chunks go to the session's mailbox from the network queue: the mailbox is safe from
        // any thread, and a pull over the session does not wait for the main thread per chunk.
        [mailbox = std::weak_ptr<InBandFileMailbox>(session->inBandFiles)](
            const SyncFrame& frame, const std::function<void()>& resume) -> std::optional<bool> {
            const auto* chunk = std::get_if<SyncFrame::fileChunk>(&frame.value);
            if (!chunk) return std::nullopt;
            const std::shared_ptr<InBandFileMailbox> files = mailbox.lock();
            if (!files) return true;
            return files->deliver(frame, chunk->transferID, resume);
        });
    session->reader->run();
    scheduleHeartbeat(session);
}

void LiveClipboardSyncService::scheduleHeartbeat(const std::shared_ptr<PeerSession>& session)
{
    std::weak_ptr<LiveClipboardSyncService*> weak = m_self;
    session->heartbeat = m_upkeep->scheduleHeartbeat([weak, deviceID = session->deviceID, sessionID = session->id] {
        if (auto self = weak.lock()) (*self)->heartbeat(deviceID, sessionID);
    });
}

void LiveClipboardSyncService::heartbeat(const QString& deviceID, const QUuid& sessionID)
{
    auto it = m_sessions.find(deviceID);
    if (it == m_sessions.end() || it->second->id != sessionID) return;  // ended or replaced: stop
    const std::shared_ptr<PeerSession> session = it->second;
    session->heartbeat.reset();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_scheduler.wallNow().time_since_epoch());
    std::shared_ptr<SyncConnection> connection = session->connection;
    std::weak_ptr<SyncConnection> weakConnection = connection;
    connection->sendEncryptedJSON(PingMessage{QStringLiteral("ping"), ms.count()},
                                  [weakConnection](std::optional<SyncConnection::SendError> error) {
                                      if (!error) return;
                                      if (auto failed = weakConnection.lock()) failed->close();
                                  });
    scheduleHeartbeat(session);
}

void LiveClipboardSyncService::sessionReaderEnded(const QString& deviceID, const QUuid& sessionID)
{
    auto it = m_sessions.find(deviceID);
    if (it == m_sessions.end() || it->second->id != sessionID) return;
    const std::shared_ptr<PeerSession> session = it->second;
    m_sessions.erase(it);
    session->cancel();
    publishConnectedPeers();
}

bool LiveClipboardSyncService::handleIncomingSyncFrame(const SyncFrame& frame, const std::shared_ptr<PeerSession>& session,
                                                       std::function<void()> resume)
{
    if (!resume) resume = [] {};
    if (const auto* chunk = std::get_if<SyncFrame::fileChunk>(&frame.value))
        return session->inBandFiles->deliver(frame, chunk->transferID, std::move(resume));
    if (const auto* image = std::get_if<SyncFrame::imageClip>(&frame.value)) {
        handleRemoteImage(image->meta, image->png, *session);
        return true;
    }
    const auto& bytes = std::get<SyncFrame::json>(frame.value).bytes;
    const auto envelope = SyncControlEnvelope::route(bytes);
    if (!envelope) return true;
    const SyncControlEnvelope& routed = envelope.value();
    if (routed.is(PingMessage::typeName)) {
        // Sends keep their order on the connection: the pong leaves before the next frame is read.
        if (const auto ping = SyncJson::decode<PingMessage>(bytes))
            session->connection->sendEncryptedJSON(PongMessage{QStringLiteral("pong"), ping.value().ts},
                                                   [](std::optional<SyncConnection::SendError>) {});
    } else if (routed.is(PeerUpdateMessage::typeName)) {
        if (const auto update = SyncJson::decode<PeerUpdateMessage>(bytes)) applyPeerUpdate(session, update.value());
    } else if (routed.is(ClipTextMessage::typeName)) {
        if (const auto text = SyncJson::decode<ClipTextMessage>(bytes)) handleRemoteText(text.value(), *session);
    } else if (routed.is(ClipFilesMessage::typeName)) {
        if (const auto files = SyncJson::decode<ClipFilesMessage>(bytes)) handleRemoteFiles(files.value(), *session);
    } else if (routed.is(FilePullRequestMessage::typeName)) {
        if (const auto request = SyncJson::decode<FilePullRequestMessage>(bytes))
            answerInSessionFileRequest(request.value(), session->connection);
    } else if (routed.is(FilePullDoneMessage::typeName)) {
        if (const auto done = SyncJson::decode<FilePullDoneMessage>(bytes))
            if (const auto id = SyncProtocol::parseUUID(done.value().transferId))
                return session->inBandFiles->deliver(frame, *id, std::move(resume));
    } else if (routed.is(FilePullErrorMessage::typeName)) {
        if (const auto failed = SyncJson::decode<FilePullErrorMessage>(bytes))
            if (const auto id = SyncProtocol::parseUUID(failed.value().transferId))
                return session->inBandFiles->deliver(frame, *id, std::move(resume));
    } else if (routed.is(GroupRotateMessage::typeName)) {
        if (const auto rotate = SyncJson::decode<GroupRotateMessage>(bytes)) applyGroupRotate(rotate.value());
    } else if (routed.is(ByeMessage::typeName)) {
        session->cancel();
    }
    return true;
}

void LiveClipboardSyncService::applyGroupRotate(const GroupRotateMessage& message)
{
    const auto decoded = QByteArray::fromBase64Encoding(message.newGroupKey.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32) return;
    if (message.revokedDeviceIds.contains(m_identity.deviceID)) return;
    adoptGroupKey(decoded.decoded, message.revokedDeviceIds, {});
}

void LiveClipboardSyncService::adoptGroupKey(const QByteArray& groupKey, const QStringList& revoked,
                                             const std::vector<PeerHint>& peerHints)
{
    ++m_keyGeneration;
    m_identity.groupKey = groupKey;
    m_identity.revokedDeviceIDs = revoked;
    for (const PeerHint& hint : peerHints) {
        if (hint.deviceId.isEmpty() || hint.deviceId == m_identity.deviceID) continue;
        rememberPeer(hint.deviceId, hint.deviceName, hint.platform, hint.host, hint.port);
        knownPeers = m_identity.knownPeers;
    }
    m_identityStore->save(m_identity);
    knownPeers = m_identity.knownPeers;
    // The old group's sessions end without a word, and so do the handshakes made under its key.
    endAllHandshakes(true);
    auto sessions = std::exchange(m_sessions, {});
    for (auto& [id, session] : sessions) session->cancel();
    connectedPeers.set({});
    updateBonjourService();
    m_peerDiscovery->triggerBroadcast();
    if (!isRunning.value()) return;
    for (const PeerHint& hint : peerHints) {
        if (hint.host.isEmpty() || hint.port == 0 || hint.deviceId == m_identity.deviceID) continue;
        connectToEndpoint({hint.host, hint.port}, hint.deviceId.isEmpty() ? std::nullopt : std::optional<QString>(hint.deviceId));
    }
    connectConfiguredPeers();
}

QString LiveClipboardSyncService::makeInviteCode() const
{
    // The group key goes out in the code: a fresh one is on disk first.
    m_identityStore->waitForPendingSave();
    std::optional<QString> hint;
    if (listenPort.value() != 0)
        if (const auto address = SyncDiscovery::preferredLocalIPv4())
            hint = *address + QLatin1Char(':') + QString::number(listenPort.value());
    return VoskSyncCrypto::encodeInviteCode(m_identity.groupKey, hint);
}

std::optional<QString> LiveClipboardSyncService::joinWithInviteCode(const QString& text)
{
    const std::optional<VoskSyncCrypto::InviteCode> code = VoskSyncCrypto::decodeInviteCode(text);
    if (!code) return std::nullopt;
    std::vector<PeerHint> hints;
    if (code->peerHint)
        if (const auto endpoint = SyncEndpoint::parse(*code->peerHint, SyncHandshake::defaultListenPort))
            hints.push_back({QString(), *code->peerHint, SyncPlatform::other, endpoint->host, endpoint->port});
    adoptGroupKey(code->groupKey, {}, hints);
    return code->peerHint;
}

void LiveClipboardSyncService::removeAndRotatePeer(const QString& deviceID)
{
    const std::optional<QByteArray> key = VoskSyncCrypto::randomBytes(32);
    if (!key) return;
    QStringList revoked = m_identity.revokedDeviceIDs;
    if (!revoked.contains(deviceID)) revoked.append(deviceID);
    GroupRotateMessage message;
    message.newGroupKey = QString::fromLatin1(key->toBase64());
    message.revokedDeviceIds = revoked;
    auto others = std::make_shared<std::vector<std::shared_ptr<PeerSession>>>();
    for (const auto& [id, session] : m_sessions)
        if (id != deviceID) others->push_back(session);
    if (auto removed = m_sessions.find(deviceID); removed != m_sessions.end()) {
        const std::shared_ptr<PeerSession> session = removed->second;
        m_sessions.erase(removed);
        session->cancel();
        publishConnectedPeers();
    }
    std::erase_if(m_identity.knownPeers, [&](const KnownSyncPeer& peer) { return peer.deviceID == deviceID; });
    knownPeers = m_identity.knownPeers;
    // The new key is on disk before any other device hears of it: a crash in between must not
    // leave this device outside the group it just rotated.
    SyncIdentity stored = m_identity;
    stored.groupKey = *key;
    stored.revokedDeviceIDs = revoked;
    m_identityStore->save(stored);
    std::reverse(others->begin(), others->end());  // taken from the back, in dictionary order
    sendRotation(std::move(others), std::move(message), *key);
}

void LiveClipboardSyncService::sendRotation(std::shared_ptr<std::vector<std::shared_ptr<PeerSession>>> remaining,
                                            GroupRotateMessage message, QByteArray groupKey)
{
    std::weak_ptr<LiveClipboardSyncService*> weak = m_self;
    if (remaining->empty()) {
        MainQueue::after(
            seconds(rotationPauseSeconds),
            [weak, message, groupKey] {
                if (auto self = weak.lock()) (*self)->adoptGroupKey(groupKey, message.revokedDeviceIds, {});
            },
            m_scheduler);
        return;
    }
    const std::shared_ptr<PeerSession> next = remaining->back();
    remaining->pop_back();
    // One after another; a failed send is skipped.
    next->connection->sendEncryptedJSON(message, [weak, remaining, message, groupKey](std::optional<SyncConnection::SendError>) {
        MainQueue::async([weak, remaining, message, groupKey] {
            if (auto self = weak.lock()) (*self)->sendRotation(remaining, message, groupKey);
        });
    });
}

void LiveClipboardSyncService::applyPeerUpdate(const std::shared_ptr<PeerSession>& session, const PeerUpdateMessage& update)
{
    session->deviceName = update.deviceName;
    if (update.listenPort != 0) session->listenPort = update.listenPort;
    rememberPeer(session->deviceID, session->deviceName, session->platform, session->host, session->listenPort);
    saveIdentityAndPublishKnownPeers();
    publishConnectedPeers();
    processGossipPeers(update.peers);
}

// ---- sending

std::vector<std::shared_ptr<LiveClipboardSyncService::PeerSession>>
LiveClipboardSyncService::targetSessions(const std::optional<QString>& deviceID) const
{
    std::vector<std::shared_ptr<PeerSession>> targets;
    if (deviceID && !deviceID->isEmpty()) {
        if (auto it = m_sessions.find(*deviceID); it != m_sessions.end()) targets.push_back(it->second);
        return targets;
    }
    for (const auto& [id, session] : m_sessions) targets.push_back(session);
    return targets;
}

void LiveClipboardSyncService::sendToSessions(const std::vector<std::shared_ptr<PeerSession>>& sessions, SendBody body)
{
    for (const std::shared_ptr<PeerSession>& session : sessions) {
        const std::shared_ptr<SyncConnection> connection = session->connection;
        std::weak_ptr<SyncConnection> weakConnection = connection;
        // A failed send ends that device's connection (its reader then ends the session) only.
        body(*connection, [weakConnection](std::optional<SyncConnection::SendError> error) {
            if (!error) return;
            if (auto failed = weakConnection.lock()) failed->close();
        });
    }
}

QString LiveClipboardSyncService::manifestFingerprint(const std::vector<SharedFileEntry>& entries)
{
    QStringList lines;
    lines.reserve(qsizetype(entries.size()));
    for (const SharedFileEntry& entry : entries)
        lines.append(entry.relativePath + QLatin1Char('|') + (entry.isDirectory ? QLatin1Char('d') : QLatin1Char('f'))
                     + QLatin1Char('|') + QString::number(entry.size) + QLatin1Char('|') + QString::number(entry.modifiedMs));
    return ClipboardStore::fingerprint({QByteArrayLiteral("remote-files"), lines.join(QLatin1Char('\n')).toUtf8()});
}

template <typename Message>
void LiveClipboardSyncService::fillLocalHeader(Message& message, const std::optional<QString>& targetDeviceID)
{
    const std::int64_t nowMs = SyncEventTracker::milliseconds(m_scheduler.wallNow());
    message.eventId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    message.timestampMs = m_eventTracker.stampLocalEvent(nowMs, m_identity.deviceID);
    message.originDeviceId = m_identity.deviceID;
    message.originDeviceName = effectiveDeviceName();
    message.originPlatform = m_localPlatform;
    message.targetDeviceId = targetDeviceID;
}

void LiveClipboardSyncService::broadcastLocalCapture(const ClipboardCapture& capture,
                                                     const std::optional<QString>& targetDeviceID, bool explicitSend)
{
    if (!isRunning.value()) return;
    const bool isExplicit = explicitSend || targetDeviceID.has_value();
    if (!isExplicit) {
        if (isPaused.value()) return;
        if (m_eventTracker.consumeLocalEchoIfMatches(capture.fingerprint, m_scheduler.wallNow())) return;
    }
    const auto targets = targetSessions(targetDeviceID);
    if (targets.empty()) return;
    // The clock moves for every capture that has a target, also one that is not sent below.
    ClipTextMessage header;
    fillLocalHeader(header, targetDeviceID);
    std::weak_ptr<LiveClipboardSyncService*> weak = m_self;
    switch (capture.kind) {
    case ClipboardItem::Kind::text: {
        if (!(isExplicit || m_config.syncText) || !capture.text) return;
        if (capture.text->toUtf8().size() > maxTextBytes) return;
        ClipTextMessage message = header;
        message.fingerprint = capture.fingerprint;
        message.text = *capture.text;
        sendToSessions(targets, [message](SyncConnection& connection, SyncConnection::SendCompletion done) {
            connection.sendEncryptedJSON(message, std::move(done));
        });
        return;
    }
    case ClipboardItem::Kind::image: {
        if (!(isExplicit || m_config.syncImages)) return;
        ClipImageMeta meta;
        meta.eventId = header.eventId;
        meta.timestampMs = header.timestampMs;
        meta.originDeviceId = header.originDeviceId;
        meta.originDeviceName = header.originDeviceName;
        meta.originPlatform = header.originPlatform;
        meta.targetDeviceId = header.targetDeviceId;
        m_workers.start([weak, meta, png = capture.png, tiff = capture.tiff, gif = capture.gif, size = capture.imageSize,
                         targetDeviceID]() mutable {
            if (weak.expired()) return;
            std::optional<QByteArray> data = png;
            if (!data && tiff)
                data = ClipboardImage::png(*tiff);
            else if (!data && gif)
                data = ClipboardImage::png(*gif);
            if (!data || data->size() > maxImageBytes) return;
            if (!size) size = ClipboardImage::size(*data);
            meta.width = size ? std::int64_t(size->width) : 0;
            meta.height = size ? std::int64_t(size->height) : 0;
            meta.fingerprint = ClipboardStore::fingerprint({QByteArrayLiteral("image"), *data});
            meta.byteSize = data->size();
            MainQueue::async([weak, meta = std::move(meta), data = std::move(*data), targetDeviceID]() mutable {
                if (auto self = weak.lock())
                    (*self)->sendPreparedImage(std::move(meta), std::move(data), std::move(targetDeviceID));
            });
        });
        return;
    }
    case ClipboardItem::Kind::files: {
        if (!(isExplicit || m_config.syncFiles) || !capture.fileURLs || capture.fileURLs->isEmpty()) return;
        ClipFilesMessage message;
        message.eventId = header.eventId;
        message.timestampMs = header.timestampMs;
        message.originDeviceId = header.originDeviceId;
        message.originDeviceName = header.originDeviceName;
        message.originPlatform = header.originPlatform;
        message.targetDeviceId = header.targetDeviceId;
        std::shared_ptr<SyncFileRegistry> registry = m_fileRegistry;
        m_workers.start([weak, registry, message, urls = *capture.fileURLs, targetDeviceID]() mutable {
            if (weak.expired()) return;
            const auto batch = registry->registerURLs(urls, QUuid::createUuid());
            if (!batch) return;
            message.fingerprint = manifestFingerprint(batch.value().entries);
            message.transferId = batch.value().transferID.toString(QUuid::WithoutBraces).toLower();
            message.totalBytes = batch.value().totalBytes;
            message.entries = batch.value().entries;
            MainQueue::async([weak, message = std::move(message), targetDeviceID]() mutable {
                if (auto self = weak.lock()) (*self)->sendPreparedFiles(std::move(message), std::move(targetDeviceID));
            });
        });
        return;
    }
    }
}

void LiveClipboardSyncService::sendPreparedImage(ClipImageMeta meta, QByteArray png, std::optional<QString> targetDeviceID)
{
    // Sessions are taken now: one that ended meanwhile is not sent to, one that began is.
    const SyncFrame frame{SyncFrame::imageClip{std::move(meta), std::move(png)}};
    sendToSessions(targetSessions(targetDeviceID), [frame](SyncConnection& connection, SyncConnection::SendCompletion done) {
        connection.sendEncryptedFrame(frame, std::move(done));
    });
}

void LiveClipboardSyncService::sendPreparedFiles(ClipFilesMessage message, std::optional<QString> targetDeviceID)
{
    sendToSessions(targetSessions(targetDeviceID), [message](SyncConnection& connection, SyncConnection::SendCompletion done) {
        connection.sendEncryptedJSON(message, std::move(done));
    });
}

void LiveClipboardSyncService::sendHistoryItem(const ClipboardItem& item, ClipboardStore& store,
                                               const std::optional<QString>& targetDeviceID)
{
    if (!isRunning.value()) return;
    ClipboardCapture capture;
    capture.kind = item.kind;
    capture.fingerprint = item.fingerprint.toString();
    switch (item.kind) {
    case ClipboardItem::Kind::text:
        if (!item.text) return;
        capture.text = item.text;
        break;
    case ClipboardItem::Kind::image: {
        const std::optional<QUrl> url = store.imageURL(item);
        if (!url) return;
        // Read as the store reads its files: a FIFO or a link in place of the image is not waited on
        // nor followed.
        const QString path = url->toLocalFile();
        const ClipboardStoreFiles::ReadResult file = store.files()->read(path);
        if (!file.data) return;
        const QByteArray& bytes = *file.data;
        const QString extension = QFileInfo(path).suffix().toLower();
        if (extension == QLatin1String("tiff"))
            capture.tiff = bytes;
        else if (extension == QLatin1String("gif"))
            capture.gif = bytes;
        else
            capture.png = bytes;
        if (item.imageWidth && item.imageHeight) capture.imageSize = Size{double(*item.imageWidth), double(*item.imageHeight)};
        break;
    }
    case ClipboardItem::Kind::files:
        if (!item.fileURLs || item.fileURLs->isEmpty()) return;
        capture.fileURLs = *item.fileURLs;
        break;
    }
    broadcastLocalCapture(capture, targetDeviceID, true);
}

// ---- receiving

bool LiveClipboardSyncService::effectiveAutoWrite(const QString& deviceID) const
{
    if (auto it = m_config.deviceAutoWriteOverrides.find(deviceID); it != m_config.deviceAutoWriteOverrides.end())
        return it->second;
    return m_config.autoWritePasteboard;
}

bool LiveClipboardSyncService::acceptsRemoteItem(const QString&, const QString& originDeviceID,
                                                 const std::optional<QString>& targetDeviceID, const PeerSession& session) const
{
    if (targetDeviceID && !targetDeviceID->isEmpty() && *targetDeviceID != m_identity.deviceID) return false;
    if (originDeviceID == m_identity.deviceID) return false;
    // Every item travels from its origin directly: a device speaks only for itself.
    return originDeviceID == session.deviceID;
}

bool LiveClipboardSyncService::decideWrite(std::int64_t timestampMs, const QString& originDeviceID)
{
    if (!effectiveAutoWrite(originDeviceID)) return false;
    const std::int64_t nowMs = SyncEventTracker::milliseconds(m_scheduler.wallNow());
    if (m_eventTracker.isOlder(timestampMs, originDeviceID, nowMs)) return false;
    m_eventTracker.adopt(timestampMs, originDeviceID, nowMs);
    return true;
}

void LiveClipboardSyncService::handleRemoteText(const ClipTextMessage& message, const PeerSession& session)
{
    if (isPaused.value() || !m_config.syncText) return;
    if (!acceptsRemoteItem(message.eventId, message.originDeviceId, message.targetDeviceId, session)) return;
    if (message.text.toUtf8().size() > maxTextBytes) return;
    if (!m_eventTracker.acceptEventID(message.eventId)) return;
    QString text = message.text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QString fingerprint = ClipboardStore::fingerprint({QByteArrayLiteral("text"), text.toUtf8()});
    const bool write = decideWrite(message.timestampMs, message.originDeviceId);
    if (write) m_eventTracker.suppress(fingerprint, m_scheduler.wallNow());
    if (!onRemoteClipboard) return;
    onRemoteClipboard(RemoteClipboard::Text{text, fingerprint, message.originDeviceId, message.originDeviceName,
                                            message.originPlatform, write});
}

void LiveClipboardSyncService::handleRemoteImage(const ClipImageMeta& meta, const QByteArray& png, const PeerSession& session)
{
    if (isPaused.value() || !m_config.syncImages) return;
    if (!acceptsRemoteItem(meta.eventId, meta.originDeviceId, meta.targetDeviceId, session)) return;
    if (png.isEmpty() || png.size() > maxImageBytes) return;
    if (!m_eventTracker.acceptEventID(meta.eventId)) return;
    std::int64_t width = meta.width;
    std::int64_t height = meta.height;
    if (const auto size = ClipboardImage::size(png)) {
        width = std::int64_t(size->width);
        height = std::int64_t(size->height);
    }
    const QString fingerprint = ClipboardStore::fingerprint({QByteArrayLiteral("image"), png});
    const bool write = decideWrite(meta.timestampMs, meta.originDeviceId);
    if (write) m_eventTracker.suppress(fingerprint, m_scheduler.wallNow());
    if (!onRemoteClipboard) return;
    onRemoteClipboard(RemoteClipboard::Image{png, width, height, fingerprint, meta.originDeviceId, meta.originDeviceName,
                                             meta.originPlatform, write});
}

namespace {

// Whether an announced manifest can be what a sender registers: sizes and indexes that a chunk
// can name, not more entries than a batch holds.
bool manifestIsPlausible(const ClipFilesMessage& message)
{
    if (message.totalBytes < 0 || message.entries.size() > LiveClipboardSyncService::maxManifestEntries) return false;
    return std::all_of(message.entries.begin(), message.entries.end(), [](const SharedFileEntry& entry) {
        return entry.size >= 0 && entry.index >= 0 && entry.index <= LiveClipboardSyncService::maxManifestIndex;
    });
}

// The larger of the announced total and the files' own sizes, saturating.
std::int64_t announcedManifestBytes(const ClipFilesMessage& message)
{
    std::int64_t sum = 0;
    for (const SharedFileEntry& entry : message.entries) {
        if (entry.isDirectory) continue;
        sum = entry.size > std::numeric_limits<std::int64_t>::max() - sum ? std::numeric_limits<std::int64_t>::max()
                                                                          : sum + entry.size;
    }
    return std::max(sum, message.totalBytes);
}

}  // namespace

void LiveClipboardSyncService::handleRemoteFiles(const ClipFilesMessage& message, const PeerSession& session)
{
    if (isPaused.value() || !m_config.syncFiles) return;
    if (!acceptsRemoteItem(message.eventId, message.originDeviceId, message.targetDeviceId, session)) return;
    const std::optional<QUuid> transferID = SyncProtocol::parseUUID(message.transferId);
    if (!transferID) return;
    if (message.entries.empty() || !manifestIsPlausible(message)) return;
    if (!m_eventTracker.acceptEventID(message.eventId)) return;
    RemoteFileInfo info;
    info.transferID = *transferID;
    info.originDeviceID = message.originDeviceId;
    info.originDeviceName = message.originDeviceName;
    info.totalBytes = message.totalBytes;
    info.entries = message.entries;
    if (onRemoteClipboard)
        onRemoteClipboard(RemoteClipboard::FilesManifest{info, manifestFingerprint(message.entries), message.originPlatform});
    const std::int64_t limit = std::int64_t(std::max(m_config.autoDownloadFileLimitMB, 0)) * 1'048'576;
    if (limit <= 0 || limit < announcedManifestBytes(message)) return;
    startAutoPrefetch(info, decideWrite(message.timestampMs, message.originDeviceId));
}

void LiveClipboardSyncService::forgetKnownPeers()
{
    m_identity.knownPeers.clear();
    saveIdentityAndPublishKnownPeers();
}

// ---- what this device shows

QString LiveClipboardSyncService::effectiveDeviceName() const
{
    const QString configured = m_config.deviceName.trimmed();
    if (!configured.isEmpty()) return configured;
    const QString computer = m_networkInterfaces.localizedHostName().trimmed();
    if (!computer.isEmpty()) return computer;
    return QStringLiteral("Mac");
}

std::optional<QString> LiveClipboardSyncService::localAddressDisplay() const
{
    if (listenPort.value() == 0) return std::nullopt;
    const auto address = SyncDiscovery::preferredLocalIPv4();
    if (!address) return std::nullopt;
    return *address + QLatin1Char(':') + QString::number(listenPort.value());
}

std::vector<PeerHint> LiveClipboardSyncService::sessionHints() const
{
    std::vector<PeerHint> hints;
    for (const auto& [id, session] : m_sessions)
        hints.push_back({session->deviceID, session->deviceName, session->platform, session->host, session->listenPort});
    return hints;
}

std::vector<PeerHint> LiveClipboardSyncService::currentPeerHintsIncludingSelf(const std::optional<QString>&) const
{
    std::vector<PeerHint> hints = sessionHints();
    if (listenPort.value() != 0) {
        if (const auto address = SyncDiscovery::preferredLocalIPv4())
            hints.push_back({m_identity.deviceID, effectiveDeviceName(), m_localPlatform, *address, listenPort.value()});
    }
    return hints;
}

// ---- the listener

void LiveClipboardSyncService::startListener(std::uint16_t port, bool allowFallback)
{
    auto created = m_openListener(*m_netQueue, port);
    if (!created) {
        Log::sync().error(QStringLiteral("剪贴板共享监听失败（端口 %1）：%2").arg(port).arg(created.error()));
        if (port != 0 && allowFallback)
            startListener(0, false);
        else
            statusMessage = L(listenerFailureText);
        return;
    }
    std::shared_ptr<SyncListener> listener = created.value();
    m_listener = listener;
    std::weak_ptr<LiveClipboardSyncService*> weak = m_self;
    std::weak_ptr<SyncListener> which = listener;
    listener->start(
        [weak, which, port, allowFallback](SyncListener::StateEvent event) {
            MainQueue::async([weak, which, port, allowFallback, event = std::move(event)] {
                if (auto self = weak.lock()) (*self)->listenerStateChanged(which, port, allowFallback, event);
            });
        },
        [weak](int socket, QString host) {
            MainQueue::async([weak, socket, host = std::move(host)] {
                auto self = weak.lock();
                if (!self || !(*self)->isRunning.value()) {
                    ::close(socket);
                    return;
                }
                (*self)->acceptConnection(socket, host);
            });
        });
}

void LiveClipboardSyncService::listenerStateChanged(const std::weak_ptr<SyncListener>& which, std::uint16_t requestedPort,
                                                    bool allowFallback, const SyncListener::StateEvent& event)
{
    if (!isRunning.value()) return;
    const std::shared_ptr<SyncListener> listener = which.lock();
    if (!listener || listener != m_listener) return;  // a replaced listener's late news
    if (event.kind == SyncListener::StateEvent::ready) {
        listenPort = event.port != 0 ? event.port : requestedPort;
        statusMessage = std::nullopt;
        refreshBeaconSnapshot();
        updateBonjourService();
        m_peerDiscovery->triggerBroadcast();
        Log::sync().notice(QStringLiteral("剪贴板共享监听已就绪，端口 %1").arg(listenPort.value()));
        return;
    }
    Log::sync().error(QStringLiteral("剪贴板共享监听失败（端口 %1）：%2").arg(requestedPort).arg(event.error));
    dropListener();
    if (allowFallback && requestedPort != 0)
        startListener(0, false);
    else
        statusMessage = L(listenerFailureText);
}

void LiveClipboardSyncService::dropListener()
{
    m_peerDiscovery->withdraw();
    if (m_listener) m_listener->cancel();
    m_listener.reset();
}

void LiveClipboardSyncService::acceptConnection(int socket, const QString& host)
{
    const int fromHost = m_handshakesPerHost.count(host) ? m_handshakesPerHost.at(host) : 0;
    if (fromHost >= maxHandshakesPerHost || m_handshakesInProgress >= maxHandshakes) {
        ::close(socket);
        noteRefusedConnection(host);
        return;
    }
    endRefusalBurst();
    handleIncomingConnection(SyncConnection::accepted(socket, *m_netQueue), host);
}

void LiveClipboardSyncService::noteRefusedConnection(const QString& host)
{
    // A flood of refusals is told once as it begins and once with its count as it ends: at the next
    // connection let in, or refusalBurstSeconds after it began. One timer while it lasts, none at rest.
    if (m_refusalBurst) {
        ++m_refusalBurst->more;
        return;
    }
    Log::sync().notice(QStringLiteral("剪贴板共享拒绝了来自 %1 的连接：握手中的连接过多").arg(host));
    const std::uint64_t generation = ++m_refusalBurstGeneration;
    std::weak_ptr<LiveClipboardSyncService*> weak = m_self;
    auto end = [weak, generation] {
        auto self = weak.lock();
        if (!self || (*self)->m_refusalBurstGeneration != generation || !(*self)->m_refusalBurst) return;
        (*self)->m_refusalBurst->timer.reset();
        (*self)->endRefusalBurst();
    };
    RefusalBurst burst;
    burst.timer = m_scheduler.schedule(seconds(refusalBurstSeconds), MainQueue::onMainThread(end));
    m_refusalBurst = burst;
}

void LiveClipboardSyncService::endRefusalBurst()
{
    if (!m_refusalBurst) return;
    const RefusalBurst burst = *std::exchange(m_refusalBurst, std::nullopt);
    ++m_refusalBurstGeneration;
    if (burst.timer) m_scheduler.cancel(*burst.timer);
    if (burst.more > 0) Log::sync().notice(QStringLiteral("剪贴板共享又拒绝了 %1 个连接：握手中的连接过多").arg(burst.more));
}

// ---- the handshake

std::optional<SyncHandshake::LocalSide> LiveClipboardSyncService::localSide() const
{
    SyncHandshake::LocalSide local;
    local.deviceID = m_identity.deviceID;
    local.groupKey = m_identity.groupKey;
    local.revokedDeviceIDs = m_identity.revokedDeviceIDs;
    local.deviceName = effectiveDeviceName();
    local.platform = m_localPlatform;
    local.listenPort = listenPort.value();
    return local;
}

void LiveClipboardSyncService::handleIncomingConnection(std::shared_ptr<SyncConnection> connection, const QString& host)
{
    std::weak_ptr<LiveClipboardSyncService*> weak = m_self;
    SyncHandshake::Incoming::Callbacks callbacks;
    callbacks.localSide = [weak]() -> std::optional<SyncHandshake::LocalSide> {
        auto self = weak.lock();
        if (!self || !(*self)->isRunning.value()) return std::nullopt;
        return (*self)->localSide();
    };
    callbacks.sessionHints = [weak] {
        auto self = weak.lock();
        return self ? (*self)->sessionHints() : std::vector<PeerHint>{};
    };
    callbacks.pairing = [weak](SyncHandshake::Incoming::Pairing pairing) {
        if (auto self = weak.lock()) (*self)->m_pairing->handleIncoming(std::move(pairing.hello), std::move(pairing.connection));
    };
    callbacks.authenticated = [weak, host](SyncHandshake::Incoming::Authenticated authenticated) {
        if (auto self = weak.lock()) (*self)->handOffAuthenticated(std::move(authenticated), host);
    };
    auto key = std::make_shared<SyncHandshake::Incoming*>(nullptr);
    callbacks.ended = [weak, key] {
        if (auto self = weak.lock()) (*self)->handshakeEnded(*key);
    };
    auto flow = std::make_shared<SyncHandshake::Incoming>(*m_netQueue, std::move(connection), host, std::move(callbacks));
    *key = flow.get();
    m_incoming.emplace(flow.get(), IncomingEntry{flow, host});
    ++m_handshakesPerHost[host];
    ++m_handshakesInProgress;
    flow->run();
}

void LiveClipboardSyncService::handshakeEnded(SyncHandshake::Incoming* flow)
{
    auto it = m_incoming.find(flow);
    if (it == m_incoming.end()) return;
    const QString host = it->second.host;
    m_incoming.erase(it);
    --m_handshakesInProgress;
    if (--m_handshakesPerHost[host] <= 0) m_handshakesPerHost.erase(host);
}

void LiveClipboardSyncService::handOffAuthenticated(SyncHandshake::Incoming::Authenticated authenticated, const QString& host)
{
    const SyncHelloMessage& hello = authenticated.hello;
    const std::uint16_t port = hello.listenPort != 0 ? hello.listenPort : SyncHandshake::defaultListenPort;
    if (authenticated.mode == HandshakeMode::file) {
        serveIncomingFileRequests(std::move(authenticated.connection));
        return;
    }
    attachSyncSession(hello.deviceId, hello.deviceName, hello.platform, host, port, false, std::move(authenticated.connection));
}

void LiveClipboardSyncService::openAuthenticatedConnection(const SyncEndpoint& endpoint, HandshakeMode mode,
                                                           double timeoutSeconds, std::function<void(DialResult)> done)
{
    std::weak_ptr<LiveClipboardSyncService*> weak = m_self;
    auto key = std::make_shared<SyncHandshake::Outgoing*>(nullptr);
    auto flow = std::make_shared<SyncHandshake::Outgoing>(*m_netQueue, endpoint, mode, timeoutSeconds, *localSide(),
                                                          [weak, key, done = std::move(done)](DialResult result) {
                                                              if (auto self = weak.lock()) (*self)->m_outgoing.erase(*key);
                                                              if (done) done(std::move(result));
                                                          });
    *key = flow.get();
    m_outgoing.emplace(flow.get(), flow);
    flow->run();
}

void LiveClipboardSyncService::endAllHandshakes(bool answerDiallers)
{
    endRefusalBurst();
    auto incoming = std::exchange(m_incoming, {});
    m_handshakesPerHost.clear();
    m_handshakesInProgress = 0;
    for (auto& [key, entry] : incoming) entry.flow->cancel();
    auto outgoing = std::exchange(m_outgoing, {});
    for (auto& [key, flow] : outgoing) {
        if (answerDiallers)
            flow->abandon();
        else
            flow->cancel();
    }
}

// ---- pairing, a collaborator of its own

void LiveClipboardSyncService::openPairingWindow(double durationSeconds) { m_pairing->openWindow(durationSeconds); }

void LiveClipboardSyncService::closePairingWindow() { m_pairing->closeWindow(); }

void LiveClipboardSyncService::cancelActivePairing() { m_pairing->cancelActive(); }

bool LiveClipboardSyncService::approve(const QUuid& pairingID) { return m_pairing->approve(pairingID); }

bool LiveClipboardSyncService::reject(const QUuid& pairingID, const QString& reason)
{
    return m_pairing->reject(pairingID, reason);
}

void LiveClipboardSyncService::initiatePairing(const SyncEndpoint& endpoint,
                                               std::function<void(std::optional<TransferError>)> done)
{
    m_pairing->initiate(endpoint, std::move(done));
}

void LiveClipboardSyncService::connectOrPair(const SyncEndpoint& endpoint, std::function<void(QString)> done)
{
    dialManually(endpoint, connectOrPairSeconds, true, std::move(done));
}

void LiveClipboardSyncService::saveIdentity() { m_identityStore->save(m_identity); }

void LiveClipboardSyncService::pairingWindowChanged(bool open)
{
    updateBonjourService();
    m_peerDiscovery->setHighFrequency(open);
    m_peerDiscovery->triggerBroadcast();
}

bool LiveClipboardSyncService::bringPairingRequestForward()
{
    if (!onIncomingPairing) return false;
    onIncomingPairing();
    return true;
}
