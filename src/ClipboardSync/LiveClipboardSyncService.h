#pragma once

#include "Base/Locked.h"
#include "Base/Scheduler.h"
#include "ClipboardSync/ClipboardSyncService.h"
#include "ClipboardSync/Protocol/SyncEventTracker.h"
#include "ClipboardSync/SyncCacheManager.h"
#include "ClipboardSync/SyncConnection.h"
#include "ClipboardSync/SyncDiscovery.h"
#include "ClipboardSync/InBandFileMailbox.h"
#include "ClipboardSync/SyncFileRegistry.h"
#include "ClipboardSync/SyncFileTransfer.h"
#include "ClipboardSync/SyncHandshake.h"
#include "ClipboardSync/SyncIdentityStore.h"
#include "ClipboardSync/SyncListener.h"
#include "ClipboardSync/SyncNetQueue.h"
#include "ClipboardSync/SyncPairing.h"
#include "ClipboardSync/SyncPeerDiscovery.h"
#include "ClipboardSync/SyncSessionReader.h"
#include "ClipboardSync/SyncSessionUpkeep.h"
#include "ClipboardSync/TransferError.h"
#include "Platform/NetworkInterfaces.h"
#include "Platform/ServiceDiscovery.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// Clipboard sharing on this computer: it follows the sharing section of the configuration, listens
// for the devices of its group, advertises itself and sends beacons, keeps its list of devices seen
// fresh, and authenticates every connection in both directions with the four-message handshake.
// A main-thread object: the listener, every connection and discovery run on its network queue, and
// everything they learn comes back to the main thread before it touches the service. Every callback
// holds the service weakly; destroying the service ends its work (see the destructor). Pairing,
// discovery and session upkeep are collaborators of their own (SyncPairing, SyncPeerDiscovery,
// SyncSessionUpkeep); the service composes them with the sessions, the listener and the transfers.
class LiveClipboardSyncService final : public ClipboardSyncService, private SyncPairing::Owner {
public:
    // What the service uses of the system: time and timers, DNS-SD, the computer's name, and the
    // network queue its listener, connections and discovery run on.
    struct Facilities {
        Scheduler& scheduler;
        ServiceDiscovery& serviceDiscovery;
        NetworkInterfaces& networkInterfaces;
        // Whoever else holds it keeps the thread, never the service's sockets: the service lets go
        // of every one before its destructor returns. None: the service makes its own.
        std::shared_ptr<SyncNetQueue> netQueue = nullptr;
        // Opens the listening socket on a port (0: one the system chooses), or answers the system's
        // reason for refusing it. None: SyncListener::create.
        std::function<SyncExpected<std::shared_ptr<SyncListener>, QString>(SyncNetQueue&, std::uint16_t port)> openListener;
        // The installed host's, with a new network queue on its scheduler.
        static Facilities ofHost();
    };

    // One live, authenticated session with a device.
    class PeerSession {
    public:
        QUuid id;
        QString deviceID;
        QString deviceName;
        SyncPlatform platform = SyncPlatform::other;
        QString host;
        std::uint16_t listenPort = 0;
        bool initiatedByLocal = false;
        // The address this device dialled for it (SyncEndpoint::formatted); empty when accepted.
        QString dialledEndpoint;
        WallTime connectedAt;
        std::shared_ptr<SyncConnection> connection;
        // Waiters for the file frames of pulls that run over this session.
        std::shared_ptr<InBandFileMailbox> inBandFiles = std::make_shared<InBandFileMailbox>();
        std::shared_ptr<SyncSessionReader> reader;
        std::optional<Scheduler::TimerId> heartbeat;
        Scheduler* scheduler = nullptr;
        // Fails the in-band waiters with peerOffline, stops the heartbeat and closes the connection,
        // which ends the reader; again does nothing more.
        void cancel();
    };

    using DialResult = SyncHandshake::Outgoing::Result;

    static constexpr std::uint16_t beaconPort = SyncDiscovery::beaconPort;
    static constexpr double maintenanceSeconds = SyncSessionUpkeep::passSeconds;
    static constexpr double discoveredPeerLifetimeSeconds = SyncPeerDiscovery::peerLifetimeSeconds;
    // Handshakes in progress: per remote host and in all.
    static constexpr int maxHandshakesPerHost = 8;
    static constexpr int maxHandshakes = 64;
    // Connections refused over those caps are logged once as a burst begins and once with their
    // count when it ends: at the next connection let in, or this long after it began.
    static constexpr double refusalBurstSeconds = 5.0;
    static constexpr std::int64_t minimumCacheMB = 64;
    static constexpr int cachePruneDays = 7;
    // Two connections of one device attached within this are crossed dials: one of them stays.
    static constexpr double crossedConnectionSeconds = 5.0;
    static constexpr double heartbeatSeconds = SyncSessionUpkeep::heartbeatSeconds;
    // The largest text and PNG sent or taken.
    static constexpr std::int64_t maxTextBytes = 2'097'152;
    static constexpr std::int64_t maxImageBytes = 15'728'640;
    // The most entries an announced manifest may list, and the largest file index a chunk can name.
    static constexpr std::size_t maxManifestEntries = 10'000;
    static constexpr std::int64_t maxManifestIndex = 4'294'967'295;
    // Dialling: the time-outs, the most automatic dials at once, the most devices listed as seen,
    // and how old a known device's sighting may grow before a beacon writes it to the identity file.
    static constexpr double dialSeconds = 8.0;
    static constexpr std::size_t maxAutomaticDials = SyncSessionUpkeep::maxAutomaticDials;
    static constexpr std::size_t maxDiscoveredPeers = SyncPeerDiscovery::maxPeers;
    static constexpr double knownPeerRefreshSeconds = 60.0;

    // Loads the identity once and publishes its known peers; the cache's size follows from a
    // background thread. Opens no socket and schedules nothing. `discoveryPort` is the beacons' UDP
    // port; background work (preparing images and manifests, the cache's upkeep) runs on `workers`.
    LiveClipboardSyncService(Facilities facilities, std::shared_ptr<SyncIdentityStore> identityStore,
                             std::shared_ptr<SyncCacheManager> cacheManager, bool enableDiscovery, SyncPlatform localPlatform,
                             std::uint16_t discoveryPort = beaconPort, QThreadPool* workers = nullptr);
    // Stops like stop(), ends every handshake and waits (bounded) until the network queue has let go
    // of every socket: no callback of the service runs after it returns.
    ~LiveClipboardSyncService() override;

    void apply(const ClipboardSyncConfig& config) override;
    ClipboardSyncConfig config() const override { return m_config; }
    void broadcastLocalCapture(const ClipboardCapture& capture, const std::optional<QString>& targetDeviceID,
                               bool explicitSend) override;
    void sendHistoryItem(const ClipboardItem& item, ClipboardStore& store, const std::optional<QString>& targetDeviceID) override;
    std::shared_ptr<PullRequest> pullRemoteFiles(const RemoteFileInfo& info, bool autoWritePasteboard, bool forceInBand,
                                                 PullCompletion completion) override;
    void cancelTransfer(const QUuid& transferID) override;
    void forgetKnownPeers() override;
    void clearCache(ClearCompletion completion) override;

    // File transfer: where a device's dedicated file connection is opened, the time-outs for
    // opening it (with and without a session to fall back on), and the cache's size read afresh.
    std::optional<SyncEndpoint> endpointForDevice(const QString& deviceID) const;
    static constexpr double fileDialWithSessionSeconds = 2.5;
    static constexpr double fileDialSeconds = 8.0;
    void refreshCacheSizeAsync();
    bool approve(const QUuid& pairingID) override;
    bool reject(const QUuid& pairingID, const QString& reason) override;

    // Lifecycle.
    void start();
    void stop();
    void handleWillSleep();
    bool asleep() const { return m_asleep; }
    void setAsleep(bool asleep) { m_asleep = asleep; }
    // On wake: starts the discovery object kept through sleep, when there is one.
    void startDiscovery();
    void refreshBeaconSnapshot();
    void updateBonjourService() override;
    void triggerDiscoveryBroadcast() override;
    // On wake: the maintenance loop again.
    void startMaintenanceLoop() { m_upkeep->startLoop(); }

    // Calls into the parts that dial, gossip and keep the cache.
    void connectConfiguredPeers() override;
    // Dials an address in the background unless it, or the expected device, is being dialled, that
    // device is connected, or the automatic dials are at their limit; success attaches the session.
    void connectToEndpoint(const SyncEndpoint& endpoint, const std::optional<QString>& expectedDeviceID);
    // Tests one address for the user (no pairing); `done` gets the text to show.
    void connectManuallyWithDiagnosis(const SyncEndpoint& endpoint, std::function<void(QString)> done) override;
    // Connects to an address the user typed, pairing with it when it belongs to another group;
    // `done` gets the text to show.
    void connectOrPair(const SyncEndpoint& endpoint, std::function<void(QString)> done) override;
    void broadcastPeerUpdate();
    void pruneCacheAsync();
    void handleDiscoveredPeer(const DiscoveredSyncPeer& peer);
    // The pairing window: requests are accepted while it is open (besides the configuration's switch).
    void openPairingWindow(double durationSeconds) override;
    void closePairingWindow() override;
    void cancelActivePairing() override;
    bool isPairingWindowOpen() const override;
    // Pairs with a device of another group: `done` gets nothing when this device joined its group,
    // else the failure.
    void initiatePairing(const SyncEndpoint& endpoint, std::function<void(std::optional<TransferError>)> done);
    static constexpr double pairingRateLimitSeconds = SyncPairing::rateLimitSeconds;
    static constexpr double connectOrPairSeconds = 5.0;
    // Dials a typed address and words the outcome; with `pairOnWrongGroup`, a device of another
    // group is paired with instead.
    void dialManually(const SyncEndpoint& endpoint, double seconds, bool pairOnWrongGroup, std::function<void(QString)> done);

    // The listener and the handshake.
    void startListener(std::uint16_t port, bool allowFallback);
    // The answering side for a connection not started yet; `host` is the peer's address.
    void handleIncomingConnection(std::shared_ptr<SyncConnection> connection, const QString& host);
    // The dialling side; `done` runs once on the main thread with the authenticated connection (both
    // ciphers active), the peer's hello_ack and the hints of its auth_ok, or the failure.
    void openAuthenticatedConnection(const SyncEndpoint& endpoint, HandshakeMode mode, double timeoutSeconds,
                                     std::function<void(DialResult)> done);
    // Where each authenticated answering connection goes.
    void attachSyncSession(const QString& deviceID, const QString& deviceName, SyncPlatform platform, const QString& host,
                           std::uint16_t listenPort, bool initiatedByLocal, std::shared_ptr<SyncConnection> connection);
    void serveIncomingFileRequests(std::shared_ptr<SyncConnection> connection);
    // Sessions. The dispatch answers false when the session's reader must wait for `resume` (an
    // in-band stream is full) before it reads on.
    bool handleIncomingSyncFrame(const SyncFrame& frame, const std::shared_ptr<PeerSession>& session,
                                 std::function<void()> resume = {});
    void publishConnectedPeers();
    void processGossipPeers(const std::vector<PeerHint>& peers);
    // Takes the group key and revocation list (every session ends), saves the identity, and dials
    // the hints and the configured devices anew.
    void adoptGroupKey(const QByteArray& groupKey, const QStringList& revoked, const std::vector<PeerHint>& peerHints) override;
    // Invite codes: this group's key with this device's address when it has one; joining adopts a
    // code's key and answers the address hint it carried (none for an undecodable text).
    QString makeInviteCode() const override;
    std::optional<QString> joinWithInviteCode(const QString& text) override;
    // Removes a device from the group: a new key, saved at once, goes to the other devices, and is
    // adopted here 150 ms after the last of them was sent it.
    void removeAndRotatePeer(const QString& deviceID) override;
    static constexpr double rotationPauseSeconds = 0.15;

    // Sending: the sessions for a target (one device, or all when none or empty), and one send per
    // session, each closing its own connection when it fails.
    using SendBody = std::function<void(SyncConnection& connection, SyncConnection::SendCompletion done)>;
    std::vector<std::shared_ptr<PeerSession>> targetSessions(const std::optional<QString>& deviceID) const;
    void sendToSessions(const std::vector<std::shared_ptr<PeerSession>>& sessions, SendBody body);
    static QString manifestFingerprint(const std::vector<SharedFileEntry>& entries);

    // Receiving, from a session's dispatch: an item counts only when its origin is the session's
    // own device.
    void handleRemoteText(const ClipTextMessage& message, const PeerSession& session);
    void handleRemoteImage(const ClipImageMeta& meta, const QByteArray& png, const PeerSession& session);
    void handleRemoteFiles(const ClipFilesMessage& message, const PeerSession& session);
    bool effectiveAutoWrite(const QString& deviceID) const;
    // Downloads an announced manifest at once (file transfer builds it; until then it does nothing).
    void startAutoPrefetch(const RemoteFileInfo& info, bool autoWritePasteboard);
    const SyncEventTracker& eventTracker() const { return m_eventTracker; }

    // What this device shows.
    QString effectiveDeviceName() const;
    std::optional<QString> localAddressDisplay() const override;
    std::vector<PeerHint> currentPeerHintsIncludingSelf(const std::optional<QString>& remoteSeenHost) const;
    static QString describeConnectionError(const SyncConnection::ConnectionError& error, const SyncEndpoint& endpoint)
    {
        return describeSyncConnectionError(error, endpoint);
    }

    const SyncIdentity& identity() const { return m_identity; }
    QByteArray groupKey() const override { return m_identity.groupKey; }
    const SyncIdentityStore& identityStore() const { return *m_identityStore; }
    const SyncCacheManager& cacheManager() const override { return *m_cacheManager; }
    SyncFileRegistry& fileRegistry() { return *m_fileRegistry; }
    SyncPlatform localPlatform() const { return m_localPlatform; }
    bool discoveryEnabled() const { return m_enableDiscovery; }
    std::optional<DiscoveryBeacon> beaconSnapshot() const { return m_peerDiscovery->beacon(); }
    const std::map<QString, std::shared_ptr<PeerSession>>& sessions() const { return m_sessions; }
    // The collaborators, for what they show of their state.
    const SyncPeerDiscovery& peerDiscovery() const { return *m_peerDiscovery; }
    const SyncSessionUpkeep& sessionUpkeep() const { return *m_upkeep; }

    // Called right after an incoming pairing request is shown, on the main thread, to bring it to
    // the front: not again until the user has answered a request or opened the pairing window.
    std::function<void()> onIncomingPairing;

private:
    // One pull, registered under its transfer id before its connection is opened.
    struct Transfer;
    void startPull(const std::shared_ptr<Transfer>& transfer, std::shared_ptr<FilePullChannel> channel);
    void endTransfer(const std::shared_ptr<Transfer>& transfer, const SyncExpected<QList<QUrl>, FilePullError>& result);
    bool isCurrentTransfer(const std::shared_ptr<Transfer>& transfer) const;
    // Cancels every pull and prefetch and forgets them.
    void cancelAllTransfers();
    static PullCancelCheck pullCancelCheck(const std::shared_ptr<Transfer>& transfer, const CancellationFlag& stopping);
    // Streams a file a session asked for, off the main thread.
    void answerInSessionFileRequest(const FilePullRequestMessage& request, std::shared_ptr<SyncConnection> connection);
    struct IncomingEntry {
        std::shared_ptr<SyncHandshake::Incoming> flow;
        QString host;
    };
    void listenerStateChanged(const std::weak_ptr<SyncListener>& which, std::uint16_t requestedPort, bool allowFallback,
                              const SyncListener::StateEvent& event);
    void acceptConnection(int socket, const QString& host);
    void noteRefusedConnection(const QString& host);
    void endRefusalBurst();
    void handshakeEnded(SyncHandshake::Incoming* flow);
    void handOffAuthenticated(SyncHandshake::Incoming::Authenticated authenticated, const QString& host);
    void dropListener();
    // One maintenance pass; answers whether sharing still runs.
    bool maintenancePass();
    void endAllHandshakes(bool answerDiallers);
    void rememberPeer(const QString& deviceID, const QString& deviceName, SyncPlatform platform, const QString& host,
                      std::uint16_t port);
    void saveIdentityAndPublishKnownPeers() override;
    void startSessionTasks(const std::shared_ptr<PeerSession>& session);
    void scheduleHeartbeat(const std::shared_ptr<PeerSession>& session);
    void heartbeat(const QString& deviceID, const QUuid& sessionID);
    void sessionReaderEnded(const QString& deviceID, const QUuid& sessionID);
    void applyPeerUpdate(const std::shared_ptr<PeerSession>& session, const PeerUpdateMessage& update);
    void applyGroupRotate(const GroupRotateMessage& message);
    void sendRotation(std::shared_ptr<std::vector<std::shared_ptr<PeerSession>>> remaining, GroupRotateMessage message,
                      QByteArray groupKey);
    void startDial(const SyncEndpoint& endpoint, const std::optional<QString>& expectedDeviceID);
    void dialFinished(const SyncEndpoint& endpoint, DialResult result, std::uint64_t keyGeneration);
    // Whether a live session reached the device behind a saved address.
    bool savedAddressConnected(const QString& key) const;
    // The header of a local event; stamps the clock.
    template <typename Message>
    void fillLocalHeader(Message& message, const std::optional<QString>& targetDeviceID);
    // The drop rules every received item shares (pause and kind switch are the caller's).
    bool acceptsRemoteItem(const QString& eventID, const QString& originDeviceID, const std::optional<QString>& targetDeviceID,
                           const PeerSession& session) const;
    // Whether a received item may replace the pasteboard; a winner moves the clock.
    bool decideWrite(std::int64_t timestampMs, const QString& originDeviceID);
    void sendPreparedImage(ClipImageMeta meta, QByteArray png, std::optional<QString> targetDeviceID);
    void sendPreparedFiles(ClipFilesMessage message, std::optional<QString> targetDeviceID);
    std::optional<SyncHandshake::LocalSide> localSide() const;
    std::vector<PeerHint> sessionHints() const;
    // What pairing asks of the service.
    bool sharingRunning() const override { return isRunning.value(); }
    bool pairingRequestsAllowed() const override { return m_config.allowPairingRequests; }
    SyncHandshake::LocalSide pairingLocalSide() const override { return *localSide(); }
    SyncIdentity& pairingIdentity() override { return m_identity; }
    void saveIdentity() override;
    std::vector<PeerHint> peerHintsIncludingSelf(const std::optional<QString>& remoteHost) const override
    {
        return currentPeerHintsIncludingSelf(remoteHost);
    }
    void pairingWindowChanged(bool open) override;
    bool bringPairingRequestForward() override;

    // The network queue outlives everything that uses it: declared first, let go of last.
    std::shared_ptr<SyncNetQueue> m_netQueue;
    Scheduler& m_scheduler;
    NetworkInterfaces& m_networkInterfaces;
    const std::function<SyncExpected<std::shared_ptr<SyncListener>, QString>(SyncNetQueue&, std::uint16_t)> m_openListener;
    QThreadPool& m_workers;
    std::shared_ptr<SyncIdentityStore> m_identityStore;
    std::shared_ptr<SyncCacheManager> m_cacheManager;
    // Shared with the background tasks that register files; stamps them on the service's clock.
    std::shared_ptr<SyncFileRegistry> m_fileRegistry = std::make_shared<SyncFileRegistry>(m_scheduler);
    const SyncPlatform m_localPlatform;
    const bool m_enableDiscovery;
    SyncIdentity m_identity;
    ClipboardSyncConfig m_config;
    std::shared_ptr<SyncListener> m_listener;
    SyncEventTracker m_eventTracker;
    std::map<QString, std::shared_ptr<PeerSession>> m_sessions;
    bool m_asleep = false;

    // Handshakes in progress, and the unauthenticated connections they hold per host.
    std::map<SyncHandshake::Incoming*, IncomingEntry> m_incoming;
    std::map<QString, int> m_handshakesPerHost;
    int m_handshakesInProgress = 0;
    // Refusals since the first one of a burst was logged, and the timer that ends it.
    struct RefusalBurst {
        int more = 0;
        std::optional<Scheduler::TimerId> timer;
    };
    std::optional<RefusalBurst> m_refusalBurst;
    std::uint64_t m_refusalBurstGeneration = 0;
    std::map<SyncHandshake::Outgoing*, std::shared_ptr<SyncHandshake::Outgoing>> m_outgoing;

    // Moves with every adopted group key: a connection authenticated under an older key is dropped.
    std::uint64_t m_keyGeneration = 0;
    std::map<QUuid, std::shared_ptr<Transfer>> m_transferTasks;
    // Serving files and running pulls; stopped before the network queue goes.
    std::unique_ptr<SyncFileWorkers> m_fileWorkers = std::make_unique<SyncFileWorkers>();

    // The collaborators; each holds itself weakly in its callbacks and ends its work when destroyed.
    std::unique_ptr<SyncPairing> m_pairing;
    std::unique_ptr<SyncPeerDiscovery> m_peerDiscovery;
    std::unique_ptr<SyncSessionUpkeep> m_upkeep;

    // Every callback holds this weakly; it goes first in the destructor.
    std::shared_ptr<LiveClipboardSyncService*> m_self;
};
