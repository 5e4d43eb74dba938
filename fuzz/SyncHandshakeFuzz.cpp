// What the answering side of a handshake reads before the peer has proved anything: any bytes
// decode as a hello or are refused, without a crash; a hello that passes the checks carries a
// 32-byte key and a 16-byte nonce, another device's id and protocol 1, and a hello of another
// group or of a removed device is refused by code.
#include "ClipboardSync/Protocol/SyncHandshakeMessages.h"
#include "ClipboardSync/Protocol/SyncJson.h"
#include "ClipboardSync/SyncCrypto.h"
#include "ClipboardSync/SyncHandshake.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString ownID = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
    const auto hello = SyncJson::decode<SyncHelloMessage>(bytes);
    if (hello) {
        const auto checked = SyncHandshake::checkHello(hello.value(), ownID);
        if (checked.has_value() == SyncHandshake::helloFault(hello.value(), ownID).has_value()) std::abort();
        if (checked) {
            if (checked->ephPub.size() != 32 || checked->nonce.size() != 16) std::abort();
            if (checked->hello.deviceId.isEmpty() || checked->hello.deviceId == ownID || checked->hello.proto != 1) std::abort();
        }
        SyncHandshake::LocalSide local;
        local.deviceID = ownID;
        local.groupKey = QByteArray(32, 'k');
        local.revokedDeviceIDs = {hello.value().deviceId};
        const auto refusal = SyncHandshake::groupRefusal(hello.value(), local);
        if (!refusal) std::abort();  // removed, or of another group: never let through
        const bool ourGroup = hello.value().groupId == VoskSyncCrypto::groupID(local.groupKey);
        if (*refusal != (ourGroup ? QLatin1String("revoked") : QLatin1String("wrong_group"))) std::abort();
    }
    (void)SyncJson::decode<SyncHelloAckMessage>(bytes);
    (void)SyncJson::decode<AuthFinishMessage>(bytes);
    return 0;
}
