// Addresses and identifiers as typed or received: any text parses or is refused without a crash,
// and an endpoint shown back reads as itself (for hosts a user can type: no brackets inside and no
// blanks at either end, which the shown form cannot tell apart).
#include "ClipboardSync/Protocol/SyncEndpoint.h"
#include "ClipboardSync/Protocol/SyncProtocol.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto uuid = SyncProtocol::parseUUID(text)) {
        if (SyncProtocol::parseUUID(SyncProtocol::uuidText(*uuid)) != uuid) std::abort();
    }
    const auto endpoint = SyncEndpoint::parse(text, 37219);
    if (!endpoint) return 0;
    if (endpoint->host.isEmpty() || endpoint->port == 0) std::abort();
    const QString& host = endpoint->host;
    const bool showable = !host.contains(QLatin1Char('[')) && !host.contains(QLatin1Char(']')) && host.trimmed() == host;
    if (showable && SyncEndpoint::parse(endpoint->formatted(), 1) != endpoint) std::abort();
    return 0;
}
