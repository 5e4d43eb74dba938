// The kernel's processor and memory files as the host statistics parse them: any bytes parse
// without a crash, and a memory reading never has more available than installed.
#include "Platform/Linux/ProcHostStatistics.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    (void)ProcHostStatistics::parseStat(text, size);
    if (const auto memory = ProcHostStatistics::parseMemInfo(text, size)) {
        if (memory->totalBytes == 0 || memory->availableBytes > memory->totalBytes) std::abort();
    }
    return 0;
}
