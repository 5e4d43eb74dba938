#pragma once

#include <QString>

// Why a file pull, the in-band file channel or an outgoing pairing failed, with the text the user
// sees for it.
struct TransferError {
    enum Kind { remoteError, ioFailed, syncDisabled, peerOffline, cancelled, invalidPath, integrityMismatch };
    Kind kind = cancelled;
    QString text;  // remoteError: the sender's message or the pairing failure; ioFailed: the failure

    static TransferError makeRemoteError(QString message) { return {remoteError, std::move(message)}; }
    static TransferError makeIOFailed(QString description) { return {ioFailed, std::move(description)}; }
    static TransferError makeSyncDisabled() { return {syncDisabled, {}}; }
    static TransferError makePeerOffline() { return {peerOffline, {}}; }
    static TransferError makeCancelled() { return {cancelled, {}}; }
    static TransferError makeInvalidPath() { return {invalidPath, {}}; }
    static TransferError makeIntegrityMismatch() { return {integrityMismatch, {}}; }

    // The localised description.
    QString errorDescription() const;
    bool operator==(const TransferError&) const = default;
};
