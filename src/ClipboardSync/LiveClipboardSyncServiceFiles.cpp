// The sharing service's file transfers: pulls of other devices' files over a file connection or
// in-band, their progress and cancellation, serving this device's files, and the cache's upkeep.
#include "ClipboardSync/LiveClipboardSyncService.h"

#include "Base/Log.h"
#include "Base/SerialQueue.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Shared/Localization.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <algorithm>

#include <filesystem>
#include <system_error>
#include <utility>

struct LiveClipboardSyncService::Transfer {
    RemoteFileInfo info;
    bool autoWritePasteboard = false;
    // cancelTransfer(), or the request of the call that started it.
    CancellationFlag cancel;
    std::shared_ptr<PullRequest> owner;
    std::vector<std::pair<std::shared_ptr<PullRequest>, PullCompletion>> waiters;
    bool ended = false;
};

namespace {

QString describePullError(const FilePullError& error, const std::optional<SyncEndpoint>& endpoint)
{
    if (const TransferError* transfer = error.transferError()) return transfer->errorDescription();
    if (const auto* connection = std::get_if<SyncConnection::ConnectionError>(&error.value))
        return endpoint ? LiveClipboardSyncService::describeConnectionError(*connection, *endpoint)
                        : TransferError::makePeerOffline().errorDescription();
    return std::get<FilePullError::Other>(error.value).description;
}

void deliverPull(
    std::vector<std::pair<std::shared_ptr<ClipboardSyncService::PullRequest>, ClipboardSyncService::PullCompletion>> waiters,
    const ClipboardSyncService::PullResult& result)
{
    for (auto& [request, completion] : waiters) {
        if (!completion) continue;
        if (request && request->isCancelled())
            completion(TransferError::makeCancelled().errorDescription());
        else
            completion(result);
    }
}

// Empties the cache's root; the description of the first thing that could not be removed.
std::optional<QString> emptyCacheRoot(const SyncCacheManager& cache)
{
    cache.clearAll();
    const QString root = cache.rootDirectory();
    if (root.isEmpty()) return std::nullopt;
    const QStringList left = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : left) {
        std::error_code error;
        std::filesystem::remove_all(QFile::encodeName(root + QLatin1Char('/') + name).toStdString(), error);
        if (error) return QString::fromLocal8Bit(error.message().c_str());
    }
    return std::nullopt;
}

}  // namespace

PullCancelCheck LiveClipboardSyncService::pullCancelCheck(const std::shared_ptr<Transfer>& transfer,
                                                          const CancellationFlag& stopping)
{
    return [transfer, stopping] {
        return transfer->cancel.isCancelled() || transfer->owner->isCancelled() || stopping.isCancelled();
    };
}

std::optional<SyncEndpoint> LiveClipboardSyncService::endpointForDevice(const QString& deviceID) const
{
    if (const auto it = m_sessions.find(deviceID); it != m_sessions.end())
        if (!it->second->host.isEmpty() && it->second->listenPort != 0)
            return SyncEndpoint{it->second->host, it->second->listenPort};
    for (const DiscoveredSyncPeer& peer : discoveredPeers.value())
        if (peer.deviceID == deviceID) return SyncEndpoint{peer.host, peer.port};
    for (const KnownSyncPeer& peer : knownPeers.value()) {
        if (peer.deviceID != deviceID) continue;
        if (peer.lastHost && !peer.lastHost->isEmpty() && peer.lastPort != 0) return SyncEndpoint{*peer.lastHost, peer.lastPort};
        return std::nullopt;
    }
    return std::nullopt;
}

std::shared_ptr<ClipboardSyncService::PullRequest> LiveClipboardSyncService::pullRemoteFiles(const RemoteFileInfo& info,
                                                                                             bool autoWritePasteboard,
                                                                                             bool forceInBand,
                                                                                             PullCompletion completion)
{
    auto request = std::make_shared<PullRequest>();
    auto failNow = [&](const TransferError& error) {
        MainQueue::async([completion, text = error.errorDescription()] {
            if (completion) completion(PullResult(text));
        });
    };
    if (!isRunning.value()) {
        failNow(TransferError::makeSyncDisabled());
        return request;
    }
    const QUuid id = info.transferID;
    // A pull of this transfer under way, opening included, is joined.
    if (const auto running = m_transferTasks.find(id); running != m_transferTasks.end()) {
        running->second->waiters.emplace_back(request, std::move(completion));
        return request;
    }
    std::shared_ptr<PeerSession> session;
    if (const auto it = m_sessions.find(info.originDeviceID); it != m_sessions.end()) session = it->second;
    const std::optional<SyncEndpoint> endpoint = endpointForDevice(info.originDeviceID);
    if ((!session && !endpoint) || (forceInBand && !session)) {
        failNow(TransferError::makePeerOffline());
        return request;
    }

    auto transfer = std::make_shared<Transfer>();
    transfer->info = info;
    transfer->autoWritePasteboard = autoWritePasteboard;
    transfer->owner = request;
    transfer->waiters.emplace_back(request, std::move(completion));
    m_transferTasks[id] = transfer;

    if (!endpoint || forceInBand) {
        startPull(transfer, SyncFileTransfer::makeInBandChannel(session->connection, session->inBandFiles, id,
                                                                pullCancelCheck(transfer, m_fileWorkers->stopping())));
        return request;
    }
    std::weak_ptr<LiveClipboardSyncService*> weak = m_self;
    openAuthenticatedConnection(
        *endpoint, HandshakeMode::file, session ? fileDialWithSessionSeconds : fileDialSeconds,
        [weak, transfer, session, endpoint = *endpoint](DialResult result) {
            auto* success = std::get_if<SyncHandshake::Outgoing::Success>(&result);
            auto self = weak.lock();
            const bool cancelled = transfer->cancel.isCancelled() || transfer->owner->isCancelled();
            if (!self || cancelled) {
                if (success) success->connection->close();
                if (self)
                    (*self)->endTransfer(transfer, FilePullError(TransferError::makeCancelled()));
                else
                    deliverPull(transfer->waiters, TransferError::makeCancelled().errorDescription());
                return;
            }
            LiveClipboardSyncService& service = **self;
            if (success) {
                service.startPull(transfer,
                                  SyncFileTransfer::makeConnectionChannel(
                                      success->connection, pullCancelCheck(transfer, service.m_fileWorkers->stopping())));
            } else if (session) {
                // The session found at the start, even when it has ended since: the request then fails.
                service.startPull(transfer, SyncFileTransfer::makeInBandChannel(
                                                session->connection, session->inBandFiles, transfer->info.transferID,
                                                pullCancelCheck(transfer, service.m_fileWorkers->stopping())));
            } else {
                const SyncHandshake::DialError& error = std::get<SyncHandshake::DialError>(result);
                if (const auto* connection = std::get_if<SyncConnection::ConnectionError>(&error))
                    service.endTransfer(transfer,
                                        FilePullError(FilePullError::Other{describeConnectionError(*connection, endpoint)}));
                else
                    service.endTransfer(transfer, FilePullError(FilePullError::Other{describeConnectionError(
                                                      SyncConnection::ConnectionError::makeClosed(), endpoint)}));
            }
        });
    return request;
}

bool LiveClipboardSyncService::isCurrentTransfer(const std::shared_ptr<Transfer>& transfer) const
{
    const auto it = m_transferTasks.find(transfer->info.transferID);
    return it != m_transferTasks.end() && it->second == transfer;
}

void LiveClipboardSyncService::startPull(const std::shared_ptr<Transfer>& transfer, std::shared_ptr<FilePullChannel> channel)
{
    const RemoteFileInfo& info = transfer->info;
    SyncTransferProgress first;
    first.transferID = info.transferID;
    first.originDeviceName = info.originDeviceName;
    first.totalBytes = info.totalBytes < 2 ? 1 : info.totalBytes;
    first.totalFiles = int(
        std::count_if(info.entries.begin(), info.entries.end(), [](const SharedFileEntry& entry) { return !entry.isDirectory; }));
    if (first.totalFiles == 0) first.totalFiles = 1;
    auto transfers = activeTransfers.value();
    transfers[info.transferID] = first;
    activeTransfers = std::move(transfers);

    std::weak_ptr<LiveClipboardSyncService*> weak = m_self;
    const CancellationFlag stopping = m_fileWorkers->stopping();
    std::shared_ptr<SyncCacheManager> cache = m_cacheManager;
    Scheduler* clock = &m_scheduler;
    m_fileWorkers->start(QualityOfService::userInitiated, [weak, transfer, channel, stopping, cache, clock] {
        const PullCancelCheck cancelled = pullCancelCheck(transfer, stopping);
        // Progress reaches the service only while this pull is its transfer's current one.
        auto onProgress = [weak, transfer](const SyncTransferProgress& progress) {
            MainQueue::async([weak, transfer, progress] {
                auto self = weak.lock();
                if (!self || transfer->ended || !(*self)->isCurrentTransfer(transfer)) return;
                auto transfers = (*self)->activeTransfers.value();
                transfers[progress.transferID] = progress;
                (*self)->activeTransfers = std::move(transfers);
            });
        };
        auto result = SyncFileTransfer::executeFilePull(transfer->info, *channel, *cache, onProgress, cancelled, *clock);
        channel->finish();
        MainQueue::async([weak, transfer, result = std::move(result)] {
            if (auto self = weak.lock())
                (*self)->endTransfer(transfer, result);
            else if (result)
                deliverPull(transfer->waiters, result.value());
            else
                deliverPull(transfer->waiters, describePullError(result.error(), std::nullopt));
        });
    });
}

void LiveClipboardSyncService::endTransfer(const std::shared_ptr<Transfer>& transfer,
                                           const SyncExpected<QList<QUrl>, FilePullError>& result)
{
    transfer->ended = true;
    const QUuid id = transfer->info.transferID;
    if (isCurrentTransfer(transfer)) {
        m_transferTasks.erase(id);
        auto transfers = activeTransfers.value();
        if (transfers.erase(id)) activeTransfers = std::move(transfers);
    }
    if (!result) {
        deliverPull(std::move(transfer->waiters), describePullError(result.error(), std::nullopt));
        pruneCacheAsync();
        return;
    }
    const QList<QUrl>& urls = result.value();
    QStringList paths;
    for (const QUrl& url : urls) paths.append(url.toLocalFile());
    const QString fingerprint = ClipboardStore::fingerprint({QByteArrayLiteral("files"), paths.join(QChar(u'\0')).toUtf8()});
    // The echo window is open before anyone hears of the files.
    if (transfer->autoWritePasteboard) m_eventTracker.suppress(fingerprint, m_scheduler.wallNow());
    if (onRemoteClipboard)
        onRemoteClipboard(RemoteClipboard::FilesReady{id, urls, transfer->info.originDeviceID, transfer->autoWritePasteboard});
    deliverPull(std::move(transfer->waiters), urls);
    pruneCacheAsync();
}

void LiveClipboardSyncService::cancelTransfer(const QUuid& transferID)
{
    if (const auto it = m_transferTasks.find(transferID); it != m_transferTasks.end()) {
        it->second->cancel.cancel();
        m_transferTasks.erase(it);
    }
    auto transfers = activeTransfers.value();
    if (transfers.erase(transferID)) activeTransfers = std::move(transfers);
}

void LiveClipboardSyncService::cancelAllTransfers()
{
    for (auto& [id, transfer] : m_transferTasks) transfer->cancel.cancel();
    m_transferTasks.clear();
}

void LiveClipboardSyncService::startAutoPrefetch(const RemoteFileInfo& info, bool autoWritePasteboard)
{
    std::weak_ptr<LiveClipboardSyncService*> weak = m_self;
    pullRemoteFiles(info, autoWritePasteboard, false, [weak](const PullResult& result) {
        if (weak.expired()) return;
        if (const auto* failure = std::get_if<QString>(&result))
            Log::sync().notice(QStringLiteral("自动预取文件未完成：%1").arg(*failure));
    });
}

void LiveClipboardSyncService::serveIncomingFileRequests(std::shared_ptr<SyncConnection> connection)
{
    if (!connection) return;
    std::shared_ptr<SyncFileRegistry> registry = m_fileRegistry;
    const CancellationFlag stopping = m_fileWorkers->stopping();
    m_fileWorkers->serve(
        [connection, registry, stopping] { SyncFileTransfer::serveIncomingFileRequests(connection, *registry, stopping); });
}

void LiveClipboardSyncService::answerInSessionFileRequest(const FilePullRequestMessage& request,
                                                          std::shared_ptr<SyncConnection> connection)
{
    std::shared_ptr<SyncFileRegistry> registry = m_fileRegistry;
    const CancellationFlag stopping = m_fileWorkers->stopping();
    m_fileWorkers->serve([request, connection, registry, stopping] {
        if (!stopping.isCancelled()) SyncFileTransfer::answerRequest(request, *registry, *connection, stopping);
    });
}

// ---- cache upkeep

void LiveClipboardSyncService::pruneCacheAsync()
{
    const std::int64_t limit = std::max<std::int64_t>(m_config.maxCacheMB, minimumCacheMB) * 1'048'576;
    std::weak_ptr<LiveClipboardSyncService*> weak = m_self;
    std::shared_ptr<SyncCacheManager> cache = m_cacheManager;
    m_workers.start([weak, cache, limit] {
        cache->prune(limit, cachePruneDays);
        const std::int64_t bytes = cache->currentCacheBytes();
        MainQueue::async([weak, bytes] {
            if (auto self = weak.lock()) (*self)->cacheBytes = bytes;
        });
    });
}

void LiveClipboardSyncService::refreshCacheSizeAsync()
{
    std::weak_ptr<LiveClipboardSyncService*> weak = m_self;
    std::shared_ptr<SyncCacheManager> cache = m_cacheManager;
    m_workers.start([weak, cache] {
        const std::int64_t bytes = cache->currentCacheBytes();
        MainQueue::async([weak, bytes] {
            if (auto self = weak.lock()) (*self)->cacheBytes = bytes;
        });
    });
}

void LiveClipboardSyncService::clearCache(ClearCompletion completion)
{
    std::weak_ptr<LiveClipboardSyncService*> weak = m_self;
    std::shared_ptr<SyncCacheManager> cache = m_cacheManager;
    m_workers.start([weak, cache, completion = std::move(completion)] {
        const std::optional<QString> failure = emptyCacheRoot(*cache);
        const std::int64_t bytes = cache->currentCacheBytes();
        MainQueue::async([weak, bytes, failure, completion] {
            auto self = weak.lock();
            if (!self) return;
            (*self)->cacheBytes = bytes;
            if (completion) completion(failure);
        });
    });
}
