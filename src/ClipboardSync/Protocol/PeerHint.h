#pragma once

#include "Base/JsonFwd.h"
#include "ClipboardStore/SyncPlatform.h"
#include "ClipboardSync/Protocol/SyncJson.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// Where one device tells another that a third device of the group can be reached.
struct PeerHint {
    QString deviceId;
    QString deviceName;
    SyncPlatform platform = SyncPlatform::other;
    QString host;  // the host of the sender's session with it, or the sender's own address
    std::uint16_t port = 0;  // its listening port

    bool operator==(const PeerHint&) const = default;

    Json toJson() const;
    static SyncDecoded<PeerHint> fromJson(const Json& value);
};

std::size_t qHash(const PeerHint& hint, std::size_t seed = 0) noexcept;
