#pragma once

#include "Base/Scheduler.h"
#include "ClipboardStore/SyncPlatform.h"

#include <QString>

#include <cstdint>

// One sighting of a device that speaks the sharing protocol.
struct DiscoveredSyncPeer {
    QString deviceID;
    QString deviceName;
    SyncPlatform platform = SyncPlatform::other;
    QString groupID;
    QString host;
    std::uint16_t port = 0;
    bool pairingOpen = false;
    WallTime lastSeen;

    bool operator==(const DiscoveredSyncPeer&) const = default;
};
