// The stored configuration document ("config.v1"): any bytes read as a valid configuration or are
// refused whole, and what was read writes and reads back to the same value.
#include "Base/Log.h"
#include "Shared/Config/AppConfig.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        Log::setSink([](const Log::Record&) {});
        return true;
    }();
    (void)quiet;
    const auto read = AppConfig::decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!read) return 0;
    const auto encoded = read->encode();
    if (!encoded) std::abort();  // a value read from JSON can always be written again
    const auto again = AppConfig::decode(*encoded);
    if (!again || !(*again == *read)) std::abort();
    return 0;
}
