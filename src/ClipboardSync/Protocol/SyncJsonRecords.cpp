// SyncJson::encode and SyncJson::decode for every record of the protocol.
#include "Base/Json.h"
#include "ClipboardSync/Protocol/PeerHint.h"
#include "ClipboardSync/Protocol/SyncFrame.h"
#include "ClipboardSync/Protocol/SyncHandshakeMessages.h"
#include "ClipboardSync/Protocol/SyncJson.h"
#include "ClipboardSync/Protocol/SyncSessionMessages.h"

namespace SyncJson {

template <typename T>
QByteArray encode(const T& record)
{
    return dump(record.toJson());
}

template <typename T>
SyncDecoded<T> decode(const QByteArray& bytes)
{
    SyncDecoded<Json> document = parse(bytes);
    if (!document) return document.error();
    return T::fromJson(document.value());
}

#define TOVRANE_SYNC_JSON_RECORD(T)                                                                                              \
    template QByteArray encode<T>(const T& record);                                                                              \
    template SyncDecoded<T> decode<T>(const QByteArray& bytes);

TOVRANE_SYNC_JSON_RECORD(PeerHint)
TOVRANE_SYNC_JSON_RECORD(SyncControlEnvelope)
TOVRANE_SYNC_JSON_RECORD(SyncHelloMessage)
TOVRANE_SYNC_JSON_RECORD(SyncHelloAckMessage)
TOVRANE_SYNC_JSON_RECORD(AuthFinishMessage)
TOVRANE_SYNC_JSON_RECORD(AuthOkMessage)
TOVRANE_SYNC_JSON_RECORD(PairGrantMessage)
TOVRANE_SYNC_JSON_RECORD(PairRejectMessage)
TOVRANE_SYNC_JSON_RECORD(PairCancelMessage)
TOVRANE_SYNC_JSON_RECORD(PingMessage)
TOVRANE_SYNC_JSON_RECORD(PongMessage)
TOVRANE_SYNC_JSON_RECORD(PeerUpdateMessage)
TOVRANE_SYNC_JSON_RECORD(ClipTextMessage)
TOVRANE_SYNC_JSON_RECORD(ClipImageMeta)
TOVRANE_SYNC_JSON_RECORD(ClipFilesMessage)
TOVRANE_SYNC_JSON_RECORD(FilePullRequestMessage)
TOVRANE_SYNC_JSON_RECORD(FilePullDoneMessage)
TOVRANE_SYNC_JSON_RECORD(FilePullErrorMessage)
TOVRANE_SYNC_JSON_RECORD(GroupRotateMessage)
TOVRANE_SYNC_JSON_RECORD(ByeMessage)
TOVRANE_SYNC_JSON_RECORD(DiscoveryBeacon)

#undef TOVRANE_SYNC_JSON_RECORD

}  // namespace SyncJson
