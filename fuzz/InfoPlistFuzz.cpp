// The Info.plist of the bundle and of an update package as the program reads it: any text, nested
// however deep, gives a dictionary without a crash.
#include "Shared/AppBundle.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)AppBundle::parseInfo(text);
    return 0;
}
