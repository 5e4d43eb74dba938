// A message on the single-instance socket as the running instance reads it: any body decodes to an
// argument list or to nothing without a crash, and what decodes encodes back to the same list.
#include "Base/InstanceMessage.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QStringList> arguments = InstanceMessage::decode(body);
    if (!arguments) return 0;
    const QByteArray again = InstanceMessage::encode(*arguments);
    if (again.size() < 4 || InstanceMessage::decode(again.mid(4)) != arguments) std::abort();
    return 0;
}
