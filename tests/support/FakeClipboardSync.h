#pragma once

#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "ClipboardStore/ClipboardItem.h"
#include "ClipboardSync/ClipboardSyncService.h"
#include "ClipboardSync/SyncCacheManager.h"
#include "ClipboardSync/SyncFileToastController.h"
#include "Platform/CurrentScheduler.h"

#include <QDir>
#include <QString>
#include <QUuid>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// A sharing service the test scripts: peers, transfers with their progress and the results of
// pulls (each completion delivered on the main queue, as the real service delivers it), with
// every call recorded. Only for the tests of the clipboard front end, which link the sharing
// surfaces.
class FakeClipboardSyncService final : public ClipboardSyncService {
public:
    struct Broadcast {
        ClipboardCapture capture;
        std::optional<QString> targetDeviceID;
        bool explicitSend = false;
    };
    struct Sent {
        QUuid itemID;
        std::optional<QString> targetDeviceID;
    };
    struct Pull {
        RemoteFileInfo info;
        bool autoWritePasteboard = false;
        bool forceInBand = false;
        std::shared_ptr<PullRequest> request;
    };

    void apply(const ClipboardSyncConfig& config) override
    {
        applied.push_back(config);
        m_config = config;
    }
    ClipboardSyncConfig config() const override { return m_config; }
    void broadcastLocalCapture(const ClipboardCapture& capture, const std::optional<QString>& targetDeviceID,
                               bool explicitSend) override
    {
        broadcasts.push_back({capture, targetDeviceID, explicitSend});
    }
    void sendHistoryItem(const ClipboardItem& item, ClipboardStore&, const std::optional<QString>& targetDeviceID) override
    {
        sent.push_back({item.id, targetDeviceID});
    }
    // Takes the next scripted result (a failure "对方暂时无法提供该文件" when none is left).
    std::shared_ptr<PullRequest> pullRemoteFiles(const RemoteFileInfo& info, bool autoWritePasteboard, bool forceInBand,
                                                 PullCompletion completion) override
    {
        auto request = std::make_shared<PullRequest>();
        pulls.push_back({info, autoWritePasteboard, forceInBand, request});
        PullResult result = QStringLiteral("对方暂时无法提供该文件");
        if (!pullResults.empty()) {
            result = pullResults.front();
            pullResults.pop_front();
        }
        MainQueue::async([request, result, completion = std::move(completion)] {
            if (!completion) return;
            completion(request->isCancelled() ? PullResult(QStringLiteral("已取消接收文件")) : result);
        });
        return request;
    }
    void cancelTransfer(const QUuid& transferID) override
    {
        cancelled.push_back(transferID);
        auto transfers = activeTransfers.value();
        if (transfers.erase(transferID)) activeTransfers = transfers;
    }

    void forgetKnownPeers() override
    {
        ++forgetCalls;
        knownPeers = std::vector<KnownSyncPeer>{};
    }

    // Answers on the main queue with `clearCacheError` (nothing: done).
    void clearCache(ClearCompletion completion) override
    {
        ++clearCacheCalls;
        MainQueue::async([completion = std::move(completion), error = clearCacheError] {
            if (completion) completion(error);
        });
    }
    std::optional<QString> clearCacheError;
    int clearCacheCalls = 0;
    // Answers for the pairing the test published in `activePairing`.
    bool approve(const QUuid& pairingID) override
    {
        approvals.push_back(pairingID);
        return decide(pairingID);
    }
    bool reject(const QUuid& pairingID, const QString& reason) override
    {
        rejections.push_back({pairingID, reason});
        return decide(pairingID);
    }

    void cancelActivePairing() override
    {
        ++cancelPairingCalls;
        activePairing = std::nullopt;
    }
    // Records the call; the test answers through `connectDone` when it likes (at once with
    // `connectAnswer` when that is set).
    void connectOrPair(const SyncEndpoint& endpoint, std::function<void(QString)> done) override
    {
        connects.push_back(endpoint);
        if (connectAnswer) {
            MainQueue::async([done = std::move(done), text = *connectAnswer] { done(text); });
            return;
        }
        connectDone = std::move(done);
    }
    std::optional<QString> joinWithInviteCode(const QString& text) override
    {
        joins.push_back(text);
        const auto code = joinAnswers.find(text);
        return code == joinAnswers.end() ? std::nullopt : code->second;
    }
    QString makeInviteCode() const override { return inviteCode; }
    void removeAndRotatePeer(const QString& deviceID) override { removed.push_back(deviceID); }
    QByteArray groupKey() const override { return key; }
    // The window runs out on the host's clock, as the service's does.
    void openPairingWindow(double durationSeconds) override
    {
        if (!isRunning.value()) return;
        pairingWindowUntil = currentScheduler().wallNow()
                             + std::chrono::duration_cast<WallTime::duration>(seconds(durationSeconds));
    }
    void closePairingWindow() override { pairingWindowUntil = std::nullopt; }
    bool isPairingWindowOpen() const override
    {
        const auto& until = pairingWindowUntil.value();
        return until && *until > currentScheduler().wallNow();
    }
    void connectManuallyWithDiagnosis(const SyncEndpoint& endpoint, std::function<void(QString)> done) override
    {
        diagnoses.push_back(endpoint);
        MainQueue::async([done = std::move(done), text = diagnosisAnswer] { done(text); });
    }
    std::optional<QString> localAddressDisplay() const override { return address; }
    void adoptGroupKey(const QByteArray& groupKey, const QStringList& revoked, const std::vector<PeerHint>& peerHints) override
    {
        adoptions.push_back({groupKey, revoked, peerHints});
        key = groupKey;
    }
    void updateBonjourService() override { ++advertisementUpdates; }
    void triggerDiscoveryBroadcast() override { ++broadcastTriggers; }
    void connectConfiguredPeers() override { ++configuredDials; }
    const SyncCacheManager& cacheManager() const override { return *cache; }
    int advertisementUpdates = 0;
    int broadcastTriggers = 0;
    int configuredDials = 0;
    // Its folder is made only when asked for.
    std::shared_ptr<SyncCacheManager> cache = std::make_shared<SyncCacheManager>(QDir::tempPath()
                                                                                 + QStringLiteral("/tovrane-fake-sync-cache"));

    // Scripting.
    void connect(const QString& deviceID, const QString& deviceName)
    {
        auto peers = connectedPeers.value();
        ConnectedSyncPeer peer;
        peer.deviceID = deviceID;
        peer.deviceName = deviceName;
        peers.push_back(peer);
        connectedPeers = peers;
    }
    void progress(const SyncTransferProgress& transfer)
    {
        auto transfers = activeTransfers.value();
        transfers[transfer.transferID] = transfer;
        activeTransfers = transfers;
    }

    std::vector<ClipboardSyncConfig> applied;
    std::vector<Broadcast> broadcasts;
    std::vector<Sent> sent;
    std::vector<Pull> pulls;
    std::vector<QUuid> cancelled;
    std::deque<PullResult> pullResults;
    int forgetCalls = 0;
    std::vector<QUuid> approvals;
    int cancelPairingCalls = 0;
    std::vector<SyncEndpoint> connects;
    std::optional<QString> connectAnswer;
    std::function<void(QString)> connectDone;
    std::vector<QString> joins;
    std::map<QString, std::optional<QString>> joinAnswers;  // the hint each code answers
    QString inviteCode = QStringLiteral("vosksync://join?k=test");
    std::vector<QString> removed;
    QByteArray key = QByteArray(32, 'f');
    std::vector<SyncEndpoint> diagnoses;
    QString diagnosisAnswer = QStringLiteral("已连接到“Peer”");
    std::optional<QString> address;
    struct Adoption {
        QByteArray groupKey;
        QStringList revoked;
        std::vector<PeerHint> peerHints;
    };
    std::vector<Adoption> adoptions;
    std::vector<std::pair<QUuid, QString>> rejections;

private:
    bool decide(const QUuid& pairingID)
    {
        const auto& pairing = activePairing.value();
        if (!pairing || pairing->id != pairingID) return false;
        activePairing = std::nullopt;
        return true;
    }

    ClipboardSyncConfig m_config;
};

// The incoming-files notice, recording what it was asked to show.
class FakeSyncFileToast final : public SyncFileToastController {
public:
    void show(const RemoteFileInfo& info, SyncPlatform platform) override { shown.push_back({info, platform}); }
    void hide() override { ++hides; }

    std::vector<std::pair<RemoteFileInfo, SyncPlatform>> shown;
    int hides = 0;
};
