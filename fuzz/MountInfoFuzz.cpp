// The kernel's mount table as the volumes facility parses it: any text parses without a crash, and
// every field it gives back is bounded.
#include "Platform/Volumes.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    int skipped = 0;
    for (const Volumes::Mount& m : Volumes::parseMountInfo(text, &skipped)) {
        if (m.mountPoint.isEmpty() || m.mountPoint.size() > 4096 || m.type.size() > 4096 || m.source.size() > 4096
            || m.options.size() > 2 * 4096 + 1)
            std::abort();
        (void)Volumes::userSpaceShare(m.mountPoint.section(QLatin1Char('/'), -1));
    }
    return 0;
}
