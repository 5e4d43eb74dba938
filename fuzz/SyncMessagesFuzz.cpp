// Sharing messages and records as JSON text from a peer: every decoder takes any text without a
// crash, and whatever decodes encodes to a document that decodes to an equal value.
#include "ClipboardSync/Protocol/PeerHint.h"
#include "ClipboardSync/Protocol/SyncFrame.h"
#include "ClipboardSync/Protocol/SyncHandshakeMessages.h"
#include "ClipboardSync/Protocol/SyncSessionMessages.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

template <typename T>
void roundTrip(const QByteArray& text)
{
    const SyncDecoded<T> decoded = SyncJson::decode<T>(text);
    if (!decoded.ok()) return;
    const SyncDecoded<T> again = SyncJson::decode<T>(SyncJson::encode(decoded.value()));
    if (!again.ok() || !(again.value() == decoded.value())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    roundTrip<SyncControlEnvelope>(text);
    roundTrip<PeerHint>(text);
    roundTrip<SyncHelloMessage>(text);
    roundTrip<SyncHelloAckMessage>(text);
    roundTrip<AuthFinishMessage>(text);
    roundTrip<AuthOkMessage>(text);
    roundTrip<PairGrantMessage>(text);
    roundTrip<PairRejectMessage>(text);
    roundTrip<PairCancelMessage>(text);
    roundTrip<PingMessage>(text);
    roundTrip<PongMessage>(text);
    roundTrip<PeerUpdateMessage>(text);
    roundTrip<ClipTextMessage>(text);
    roundTrip<ClipImageMeta>(text);
    roundTrip<ClipFilesMessage>(text);
    roundTrip<FilePullRequestMessage>(text);
    roundTrip<FilePullDoneMessage>(text);
    roundTrip<FilePullErrorMessage>(text);
    roundTrip<GroupRotateMessage>(text);
    roundTrip<ByeMessage>(text);
    roundTrip<DiscoveryBeacon>(text);
    return 0;
}
