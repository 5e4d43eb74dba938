#pragma once

#include <string_view>

// The fixed ASCII labels that the key schedule mixes into its hashes, one per use, so that no hash
// of one step can stand in for another. Every device that speaks the protocol must use exactly these
// bytes; their lengths are part of the wire contract.
namespace SyncLabels {

// First input of the group-id hash.
inline constexpr std::string_view groupID = std::string_view("TVSYNC-GROUP1");
// First input of the transcript hash, followed directly by the mode's text.
inline constexpr std::string_view transcript = std::string_view("TVSYNC-HS-V1");
// Start of the HMAC message of the server's and of the client's proof.
inline constexpr std::string_view serverProof = std::string_view("TV-SRV1");
inline constexpr std::string_view clientProof = std::string_view("TV-CLI1");
// HKDF info of the two keys in modes sync and file.
inline constexpr std::string_view syncClientToServer = std::string_view("TVSYNC-SYNC-C2S");
inline constexpr std::string_view syncServerToClient = std::string_view("TVSYNC-SYNC-S2C");
// HKDF info of the two keys in mode pair.
inline constexpr std::string_view pairingClientToServer = std::string_view("TVSYNC-PAIRING-C2S-1");
inline constexpr std::string_view pairingServerToClient = std::string_view("TVSYNC-PAIRING-S2C-1");

static_assert(groupID.size() == 13);
static_assert(transcript.size() == 12);
static_assert(serverProof.size() == 7);
static_assert(clientProof.size() == 7);
static_assert(syncClientToServer.size() == 15);
static_assert(syncServerToClient.size() == 15);
static_assert(pairingClientToServer.size() == 20);
static_assert(pairingServerToClient.size() == 20);

}  // namespace SyncLabels
