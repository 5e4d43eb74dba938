#include "ClipboardSync/IdleClipboardSyncService.h"

#include "Shared/Localization.h"

IdleClipboardSyncService::IdleClipboardSyncService(std::shared_ptr<SyncIdentityStore> identityStore,
                                                   std::shared_ptr<SyncCacheManager> cacheManager,
                                                   bool enableDiscovery, SyncPlatform localPlatform)
    : m_identityStore(std::move(identityStore)),
      m_cacheManager(std::move(cacheManager)),
      m_enableDiscovery(enableDiscovery),
      m_localPlatform(localPlatform)
{
}

std::shared_ptr<ClipboardSyncService::PullRequest> IdleClipboardSyncService::pullRemoteFiles(
    const RemoteFileInfo&, bool, bool, PullCompletion completion)
{
    auto request = std::make_shared<PullRequest>();
    // The completion never runs inside the call, as it would not for a real pull.
    MainQueue::async([completion = std::move(completion)] {
        if (completion) completion(PullResult(L("跨设备剪贴板共享未开启")));
    });
    return request;
}
