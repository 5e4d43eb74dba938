#pragma once

#include "Base/JsonFwd.h"
#include "Base/Scheduler.h"
#include "ClipboardStore/SyncPlatform.h"
#include "ClipboardSync/Protocol/SyncJson.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// A device of the sharing group that this device has met.
struct KnownSyncPeer {
    QString deviceID;
    QString deviceName;
    SyncPlatform platform = SyncPlatform::other;
    std::optional<QString> lastHost;  // where it was last reached or seen; absent when not known
    std::uint16_t lastPort = 0;  // its listener's port at that address
    WallTime lastSeen;

    bool operator==(const KnownSyncPeer&) const = default;

    Json toJson() const;
    static SyncDecoded<KnownSyncPeer> fromJson(const Json& value);
};

// This device's sharing identity: its id, the group key of its sharing group, the devices removed
// from the group and the devices of the group it knows.
struct SyncIdentity {
    QString deviceID;
    QByteArray groupKey;
    QStringList revokedDeviceIDs;
    std::vector<KnownSyncPeer> knownPeers;

    // The group key is wiped when the record goes.
    SyncIdentity() = default;
    SyncIdentity(const SyncIdentity&) = default;
    SyncIdentity(SyncIdentity&&) = default;
    SyncIdentity& operator=(const SyncIdentity&) = default;
    SyncIdentity& operator=(SyncIdentity&&) = default;
    ~SyncIdentity();
    bool operator==(const SyncIdentity&) const = default;

    // A non-empty device id and a 32-byte group key.
    bool isUsable() const;

    // The identity file: one compact JSON object in UTF-8 with the keys of every object in
    // alphabetical order. "lastSeen" is seconds since 2001-01-01 00:00:00 UTC; times are kept to
    // the millisecond, which the number written reads back as exactly.
    QByteArray toFileBytes() const;
    // Strict: every required key present with its JSON type, ports 0…65535, the group key in
    // standard Base64; "lastHost" may be missing or null; the platform is read leniently; unknown
    // keys are ignored. Says nothing about whether the identity is usable.
    static SyncDecoded<SyncIdentity> fromFileBytes(const QByteArray& bytes);

    Json toJson() const;
    static SyncDecoded<SyncIdentity> fromJson(const Json& value);
};
