#pragma once

#include "Base/Published.h"
#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "ClipboardStore/ClipboardCapture.h"
#include "ClipboardStore/RemoteFileInfo.h"
#include "ClipboardStore/SyncPlatform.h"
#include "ClipboardSync/DiscoveredSyncPeer.h"
#include "ClipboardSync/Protocol/PeerHint.h"
#include "ClipboardSync/Protocol/SyncEndpoint.h"
#include "ClipboardSync/SyncIdentity.h"
#include "Shared/Config/ClipboardSyncConfig.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class ClipboardStore;
class SyncCacheManager;
struct ClipboardItem;

// A peer with an open sharing session.
struct ConnectedSyncPeer {
    QString deviceID;
    QString deviceName;
    SyncPlatform platform = SyncPlatform::other;
    QString host;
    std::uint16_t port = 0;
    WallTime connectedAt;
    bool operator==(const ConnectedSyncPeer&) const = default;
};

// The pairing in progress, with the code both screens show.
struct ActivePairingSession {
    enum class Direction { incoming, outgoing };
    QUuid id;
    Direction direction = Direction::incoming;
    QString peerDeviceID;
    QString peerDeviceName;
    SyncPlatform peerPlatform = SyncPlatform::other;
    QString sasCode;
    WallTime expiresAt;
    bool operator==(const ActivePairingSession&) const = default;
};

// The progress of one file transfer from a peer.
struct SyncTransferProgress {
    QUuid transferID;
    QString originDeviceName;
    std::int64_t bytesReceived = 0;
    std::int64_t totalBytes = 0;
    int completedFiles = 0;
    int totalFiles = 0;
    bool operator==(const SyncTransferProgress&) const = default;
};

// What arrives from a peer, handed to the service's owner on the main thread.
namespace RemoteClipboard {
struct Text {
    QString text;
    QString fingerprint;
    QString originDeviceID;
    QString originDeviceName;
    SyncPlatform originPlatform = SyncPlatform::other;
    bool shouldWritePasteboard = false;
    bool operator==(const Text&) const = default;
};
struct Image {
    QByteArray png;
    std::int64_t width = 0;
    std::int64_t height = 0;
    QString fingerprint;
    QString originDeviceID;
    QString originDeviceName;
    SyncPlatform originPlatform = SyncPlatform::other;
    bool shouldWritePasteboard = false;
    bool operator==(const Image&) const = default;
};
struct FilesManifest {
    RemoteFileInfo info;
    QString fingerprint;
    SyncPlatform originPlatform = SyncPlatform::other;
    bool operator==(const FilesManifest&) const = default;
};
struct FilesReady {
    QUuid transferID;
    QList<QUrl> localURLs;
    QString originDeviceID;
    bool shouldWritePasteboard = false;
    bool operator==(const FilesReady&) const = default;
};
}  // namespace RemoteClipboard
using RemoteClipboardEvent = std::variant<RemoteClipboard::Text, RemoteClipboard::Image, RemoteClipboard::FilesManifest,
                                          RemoteClipboard::FilesReady>;

// Clipboard sharing as its owner (the clipboard controller) and the panel use it. Everything here
// is used on the main thread.
class ClipboardSyncService {
public:
    // The local copies of a pull, or why it failed (a description the user may see).
    using PullResult = std::variant<QList<QUrl>, QString>;
    using PullCompletion = std::function<void(const PullResult&)>;

    // A pull in flight. Cancelling it makes it fail as cancelled; its completion runs once, on the
    // main thread, whatever happens.
    class PullRequest {
    public:
        void cancel() const { m_flag.cancel(); }
        bool isCancelled() const { return m_flag.isCancelled(); }

    private:
        CancellationFlag m_flag;
    };

    virtual ~ClipboardSyncService();

    // Adopts the section: starts, restarts or stops sharing (stops it when `enabled` is false).
    virtual void apply(const ClipboardSyncConfig& config) = 0;
    virtual ClipboardSyncConfig config() const = 0;

    // Sends a local capture to the connected peers when the configuration allows it.
    virtual void broadcastLocalCapture(const ClipboardCapture& capture, const std::optional<QString>& targetDeviceID,
                                       bool explicitSend)
        = 0;
    // Sends a history item to every connected peer, or to that device.
    virtual void sendHistoryItem(const ClipboardItem& item, ClipboardStore& store, const std::optional<QString>& targetDeviceID)
        = 0;
    // Fetches the files of a manifest into the received-file cache; `completion` gets their local
    // URLs or the failure's description.
    virtual std::shared_ptr<PullRequest>
    pullRemoteFiles(const RemoteFileInfo& info, bool autoWritePasteboard, bool forceInBand, PullCompletion completion) = 0;
    // Cancels the transfer's prefetch and pull and forgets its progress.
    virtual void cancelTransfer(const QUuid& transferID) = 0;
    // Forgets every known device: the identity's list and the published one together, saved once.
    virtual void forgetKnownPeers() = 0;
    // Empties the received-files cache in the background; `completion` runs on the main thread
    // (only while the service exists) with nothing, or the failure's description.
    using ClearCompletion = std::function<void(const std::optional<QString>& error)>;
    virtual void clearCache(ClearCompletion completion) = 0;
    // The user's answer to the incoming pairing the interface showed (`activePairing`'s id): acts
    // only while that pairing still waits, and answers whether it did.
    virtual bool approve(const QUuid& pairingID) = 0;
    virtual bool reject(const QUuid& pairingID, const QString& reason) = 0;
    // Abandons the pairing in progress, either way.
    virtual void cancelActivePairing() = 0;
    // Connects to a typed address, pairing with a device of another group; `done` gets the text
    // to show, on the main thread.
    virtual void connectOrPair(const SyncEndpoint& endpoint, std::function<void(QString)> done) = 0;
    // Joins the group of an invite code and answers the address it carried (none for a text that
    // is not a code, which changes nothing); this group's invite code.
    virtual std::optional<QString> joinWithInviteCode(const QString& text) = 0;
    virtual QString makeInviteCode() const = 0;
    // Removes a device from the group by rotating the group key.
    virtual void removeAndRotatePeer(const QString& deviceID) = 0;
    // The group key in force (the settings show and filter by its group id).
    virtual QByteArray groupKey() const = 0;
    // For the advanced settings: the pairing window; testing an address without pairing (`done`
    // gets the text to show); this device's address and port when it has both; taking a new group
    // key (the group reset).
    virtual void openPairingWindow(double durationSeconds) = 0;
    virtual void closePairingWindow() = 0;
    virtual bool isPairingWindowOpen() const = 0;
    virtual void connectManuallyWithDiagnosis(const SyncEndpoint& endpoint, std::function<void(QString)> done) = 0;
    virtual std::optional<QString> localAddressDisplay() const = 0;
    virtual void adoptGroupKey(const QByteArray& groupKey, const QStringList& revoked, const std::vector<PeerHint>& peerHints)
        = 0;
    // Scanning the network again: the advertisement renewed, a beacon sent at once (when discovery
    // runs) and the saved addresses dialled.
    virtual void updateBonjourService() = 0;
    virtual void triggerDiscoveryBroadcast() = 0;
    virtual void connectConfiguredPeers() = 0;
    // The received-files cache (the settings open its folder).
    virtual const SyncCacheManager& cacheManager() const = 0;

    // Observable state: subscribers hear each assignment (and the current value at once).
    Published<bool> isRunning{false};
    // Written by the user's pause command.
    Published<bool> isPaused{false};
    // The port the listener is bound to; 0 while none is ready.
    Published<std::uint16_t> listenPort{0};
    Published<std::vector<ConnectedSyncPeer>> connectedPeers;
    // Devices discovery has seen lately, of any group.
    Published<std::vector<DiscoveredSyncPeer>> discoveredPeers;
    // The devices of the group this device remembers.
    Published<std::vector<KnownSyncPeer>> knownPeers;
    Published<std::optional<ActivePairingSession>> activePairing;
    Published<std::optional<WallTime>> pairingWindowUntil;
    Published<std::map<QUuid, SyncTransferProgress>> activeTransfers;
    // Bytes held in the received-files cache.
    Published<std::int64_t> cacheBytes{0};
    // A status line for the sharing settings (a listener that cannot listen); none when all is well.
    Published<std::optional<QString>> statusMessage;

    // Every event from a peer, on the main thread.
    std::function<void(const RemoteClipboardEvent&)> onRemoteClipboard;
};
