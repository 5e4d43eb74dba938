#pragma once

#include "Base/JsonFwd.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>

// The clipboard sharing section, nested in the clipboard section as `sync`.
struct ClipboardSyncConfig {
    bool enabled = false;
    // Empty: the computer's own name is shown to peers.
    QString deviceName;
    bool syncText = true;
    bool syncImages = true;
    bool syncFiles = true;
    bool autoWritePasteboard = true;
    bool notifyIncomingFiles = true;
    bool allowPairingRequests = true;
    // Files announced by peers are fetched automatically up to this size; 0 … 500, 0: by hand only.
    int autoDownloadFileLimitMB = 0;
    // Size limit of the cache of received files, 128 … 20480.
    int maxCacheMB = 2048;
    std::uint16_t listenPort = 37219;
    // Addresses of peers entered by hand.
    QStringList manualPeers;
    // Per-peer override of `autoWritePasteboard`, by device identifier.
    std::map<QString, bool> deviceAutoWriteOverrides;

    bool operator==(const ClipboardSyncConfig&) const = default;

    Json toJson() const;
    // Lenient, as a configuration section.
    static ClipboardSyncConfig fromJson(const Json& value);
};
