#pragma once

#include "Base/Published.h"
#include "Base/Scheduler.h"
#include "ClipboardSync/ClipboardSyncService.h"
#include "ClipboardSync/SyncConnection.h"
#include "ClipboardSync/SyncHandshake.h"
#include "ClipboardSync/SyncIdentity.h"
#include "ClipboardSync/TransferError.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class SyncNetQueue;

// Pairing for the sharing service: the window in which this device takes requests, answering a
// request with the code both screens show and the user's decision, and pairing outward with a
// device of another group. A main-thread object; what it learns from its connections comes back to
// the main thread before it acts. It publishes the pairing in progress and the window's end on the
// service's properties, and asks the service (its owner) for the identity and the group.
class SyncPairing {
public:
    // What pairing needs of the service it works for; called on the main thread.
    class Owner {
    public:
        virtual bool sharingRunning() const = 0;
        // The configuration's switch that takes requests without a window.
        virtual bool pairingRequestsAllowed() const = 0;
        virtual SyncHandshake::LocalSide pairingLocalSide() const = 0;
        virtual SyncIdentity& pairingIdentity() = 0;
        virtual void saveIdentity() = 0;
        virtual void saveIdentityAndPublishKnownPeers() = 0;
        virtual std::vector<PeerHint> peerHintsIncludingSelf(const std::optional<QString>& remoteHost) const = 0;
        virtual void adoptGroupKey(const QByteArray& groupKey, const QStringList& revoked, const std::vector<PeerHint>& peerHints)
            = 0;
        // The window opened or closed: the advertisement and the beacons say so.
        virtual void pairingWindowChanged(bool open) = 0;
        // Brings a request just shown to the front; false when nobody does that.
        virtual bool bringPairingRequestForward() = 0;

    protected:
        ~Owner() = default;
    };

    // The outcome of waiting for the user on an incoming pairing request.
    struct Decision {
        enum Kind { rejected, approved, cancelled };
        Kind kind = cancelled;
        QString reason;  // rejected
        bool operator==(const Decision&) const = default;
    };

    static constexpr double replySeconds = 10.0;
    static constexpr double decisionSeconds = 60.0;
    static constexpr double rateLimitSeconds = 8.0;
    static constexpr double attemptMemorySeconds = 60.0;

    SyncPairing(Scheduler& scheduler, SyncNetQueue& queue, Owner& owner,
                Published<std::optional<ActivePairingSession>>& activePairing, Published<std::optional<WallTime>>& windowUntil);
    // Closes the pending pairing's connection and cancels the window's timer; no step of a pairing
    // runs after it.
    ~SyncPairing();
    SyncPairing(const SyncPairing&) = delete;
    SyncPairing& operator=(const SyncPairing&) = delete;

    // The window: requests are accepted while it is open (besides the configuration's switch).
    void openWindow(double durationSeconds);
    void closeWindow();
    bool windowOpen() const;
    // Abandons the pairing in progress, either way.
    void cancelActive();
    // The user's answer to the request shown; acts only while that request still waits.
    bool approve(const QUuid& pairingID);
    bool reject(const QUuid& pairingID, const QString& reason);

    // The answering side, for a hello in mode pair that passed the handshake's checks.
    void handleIncoming(SyncHandshake::CheckedHello hello, std::shared_ptr<SyncConnection> connection);
    // Pairs with a device of another group: `done` gets nothing when this device joined its group,
    // else the failure.
    void initiate(const SyncEndpoint& endpoint, std::function<void(std::optional<TransferError>)> done);

private:
    struct Outgoing;
    // A pairing that waits for a local action.
    struct Pending {
        QUuid id;
        std::shared_ptr<SyncConnection> connection;
        std::function<void()> approve;
        std::function<void(QString)> reject;
        std::function<void()> cancel;
    };

    void refuse(const std::shared_ptr<SyncConnection>& connection, const QString& code);
    void answer(SyncHandshake::CheckedHello hello, std::shared_ptr<SyncConnection> connection);
    void answerSent(SyncHandshake::CheckedHello hello, std::shared_ptr<SyncConnection> connection,
                    VoskSyncCrypto::PairingSessionKeys keys);
    // Publishes the pending pairing and calls `decided` once with the first decision: the user's,
    // the peer's packet or hang-up (cancelled), or the time-out (rejected "timeout").
    void waitForDecision(const QUuid& sessionID, std::shared_ptr<SyncConnection> connection,
                         std::function<void(Decision)> decided);
    void finishIncoming(const SyncHandshake::CheckedHello& hello, const std::shared_ptr<SyncConnection>& connection,
                        const QUuid& sessionID, const Decision& decision);
    void endFailedIncoming(const QString& peerDeviceID, const std::shared_ptr<SyncConnection>& connection);
    void recordPairedPeer(const SyncHelloMessage& hello, const std::optional<QString>& remoteHost);
    void outgoingReady(std::shared_ptr<Outgoing> pairing);
    void outgoingAnswered(std::shared_ptr<Outgoing> pairing, SyncExpected<QByteArray, SyncConnection::ConnectionError> packet);
    void outgoingReplied(std::shared_ptr<Outgoing> pairing, SyncExpected<QByteArray, SyncConnection::ConnectionError> packet);
    void finishOutgoing(const std::shared_ptr<Outgoing>& pairing, std::optional<TransferError> failure);

    Scheduler& m_scheduler;
    SyncNetQueue& m_queue;
    Owner& m_owner;
    Published<std::optional<ActivePairingSession>>& m_activePairing;
    Published<std::optional<WallTime>>& m_windowUntil;
    std::optional<Pending> m_pending;
    // By "device <id>" and "host <address>".
    std::map<QString, WallTime> m_lastAttempt;
    // An incoming request was brought to the front and the user has not answered one since.
    bool m_requestBroughtForward = false;
    std::optional<Scheduler::TimerId> m_windowTimer;
    std::uint64_t m_windowGeneration = 0;
    // Every callback holds this weakly.
    std::shared_ptr<SyncPairing*> m_self;
};
