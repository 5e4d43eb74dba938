#pragma once

#include "ClipboardSync/ClipboardSyncService.h"
#include "ClipboardSync/SyncCacheManager.h"
#include "ClipboardSync/SyncIdentityStore.h"

#include <memory>

// The sharing service the program runs until sharing is built: it never runs, keeps the section it
// is given, sends nothing and fails every pull at once as "sharing is not enabled".
class IdleClipboardSyncService final : public ClipboardSyncService {
public:
    IdleClipboardSyncService(std::shared_ptr<SyncIdentityStore> identityStore,
                             std::shared_ptr<SyncCacheManager> cacheManager, bool enableDiscovery,
                             SyncPlatform localPlatform);

    void apply(const ClipboardSyncConfig& config) override { m_config = config; }
    ClipboardSyncConfig config() const override { return m_config; }
    void broadcastLocalCapture(const ClipboardCapture&, const std::optional<QString>&, bool) override {}
    void sendHistoryItem(const ClipboardItem&, ClipboardStore&, const std::optional<QString>&) override {}
    std::shared_ptr<PullRequest> pullRemoteFiles(const RemoteFileInfo& info, bool autoWritePasteboard,
                                                 bool forceInBand, PullCompletion completion) override;
    void cancelTransfer(const QUuid&) override {}

    const SyncIdentityStore& identityStore() const { return *m_identityStore; }
    const SyncCacheManager& cacheManager() const { return *m_cacheManager; }
    bool discoveryEnabled() const { return m_enableDiscovery; }
    SyncPlatform localPlatform() const { return m_localPlatform; }

private:
    std::shared_ptr<SyncIdentityStore> m_identityStore;
    std::shared_ptr<SyncCacheManager> m_cacheManager;
    bool m_enableDiscovery;
    SyncPlatform m_localPlatform;
    ClipboardSyncConfig m_config;
};
