// The sharing identity file as found on disk: any bytes read or are refused without a crash, and an
// identity that reads is written back to a file that reads as an equal identity.
#include "ClipboardSync/SyncIdentity.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const SyncDecoded<SyncIdentity> identity = SyncIdentity::fromFileBytes(bytes);
    if (!identity.ok()) return 0;
    const QByteArray written = identity.value().toFileBytes();
    if (written.contains('\n')) std::abort();
    const SyncDecoded<SyncIdentity> again = SyncIdentity::fromFileBytes(written);
    if (!again.ok() || !(again.value() == identity.value())) std::abort();
    return 0;
}
