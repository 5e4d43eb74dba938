// What discovery reads from others and from the kernel: TXT record strings from any device on the
// network (each entry bounded, no crash, written back within the limit), and the routing table.
#include "Platform/Linux/LinuxNetworkInterfaces.h"
#include "Platform/ServiceDiscovery.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The strings of a record, as a length-prefixed list would give them: here split at NUL.
    std::vector<QByteArray> strings;
    for (const QByteArray& s : bytes.split('\0')) strings.push_back(s);
    const ServiceDiscovery::TXTEntries entries = ServiceDiscovery::parseTXTStrings(strings);
    for (const auto& [key, value] : entries)
        if (key.isEmpty() || value.size() > ServiceDiscovery::maxTXTEntryBytes) std::abort();
    for (const QByteArray& s : ServiceDiscovery::txtStrings(entries))
        if (s.size() > ServiceDiscovery::maxTXTEntryBytes) std::abort();
    (void)LinuxNetworkInterfaces::defaultRouteInTable(bytes);
    return 0;
}
