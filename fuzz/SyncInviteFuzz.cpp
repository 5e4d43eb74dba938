// Invite codes as users paste them: any text decodes or is refused without a crash, a decoded code
// holds a 32-byte key, and the code written back from it decodes to the same key and hint.
#include "ClipboardSync/SyncCrypto.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto code = VoskSyncCrypto::decodeInviteCode(text);
    if (!code) return 0;
    if (code->groupKey.size() != 32) std::abort();
    if (code->peerHint && (code->peerHint->isEmpty() || code->peerHint->trimmed() != *code->peerHint)) std::abort();
    if (VoskSyncCrypto::decodeInviteCode(VoskSyncCrypto::encodeInviteCode(code->groupKey, code->peerHint)) != code) std::abort();
    return 0;
}
