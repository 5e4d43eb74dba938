// Sharing frames as they arrive from a peer: any bytes decode to a frame or an error without a
// crash; a json frame routes and decodes as every message without a crash; and every frame that
// decodes encodes back to a frame equal to it.
#include "ClipboardSync/Protocol/SyncFrame.h"
#include "ClipboardSync/Protocol/SyncHandshakeMessages.h"
#include "ClipboardSync/Protocol/SyncSessionMessages.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <variant>

namespace {

template <typename T>
void decodeFrameMessage(const QByteArray& bytes)
{
    const SyncDecoded<T> decoded = SyncJson::decode<T>(bytes);
    if (!decoded.ok() && decoded.error().reason.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto frame = SyncFrame::decode(bytes);
    if (!frame.ok()) return 0;

    if (const auto* json = std::get_if<SyncFrame::json>(&frame.value().value)) {
        (void)SyncControlEnvelope::route(json->bytes);
        decodeFrameMessage<SyncHelloMessage>(json->bytes);
        decodeFrameMessage<SyncHelloAckMessage>(json->bytes);
        decodeFrameMessage<AuthFinishMessage>(json->bytes);
        decodeFrameMessage<AuthOkMessage>(json->bytes);
        decodeFrameMessage<PairGrantMessage>(json->bytes);
        decodeFrameMessage<PairRejectMessage>(json->bytes);
        decodeFrameMessage<PairCancelMessage>(json->bytes);
        decodeFrameMessage<PingMessage>(json->bytes);
        decodeFrameMessage<PongMessage>(json->bytes);
        decodeFrameMessage<PeerUpdateMessage>(json->bytes);
        decodeFrameMessage<ClipTextMessage>(json->bytes);
        decodeFrameMessage<ClipImageMeta>(json->bytes);
        decodeFrameMessage<ClipFilesMessage>(json->bytes);
        decodeFrameMessage<FilePullRequestMessage>(json->bytes);
        decodeFrameMessage<FilePullDoneMessage>(json->bytes);
        decodeFrameMessage<FilePullErrorMessage>(json->bytes);
        decodeFrameMessage<GroupRotateMessage>(json->bytes);
        decodeFrameMessage<ByeMessage>(json->bytes);
        decodeFrameMessage<DiscoveryBeacon>(json->bytes);
    }

    const auto encoded = SyncFrame::encode(frame.value());
    if (!encoded.ok()) {
        // Only an image whose metadata grew on re-encoding can pass the limit.
        if (!std::holds_alternative<SyncFrame::imageClip>(frame.value().value)) std::abort();
        return 0;
    }
    const auto again = SyncFrame::decode(encoded.value());
    if (!again.ok() || !(again.value() == frame.value())) std::abort();
    return 0;
}
