// The works page's user counts as the statistics endpoint answers them: any bytes decode to counts
// or to nothing without a crash, and no count is negative.
#include "Works/CorvelUserCounts.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto counts = CorvelUserCounts::decode(body))
        for (const auto& [slug, count] : *counts)
            if (count < 0) std::abort();
    return 0;
}
