#pragma once

#include <QString>
#include <QUuid>

#include <cstdint>

// How far one running pull of another device's files has come, as the service publishes it.
struct SyncTransferProgress {
    QUuid transferID;
    QString originDeviceName;
    std::int64_t bytesReceived = 0;
    std::int64_t totalBytes = 0;
    int completedFiles = 0;
    int totalFiles = 0;

    bool operator==(const SyncTransferProgress&) const = default;
};
