#include "Platform/ServiceDiscovery.h"

ServiceDiscovery::~ServiceDiscovery() = default;
ServiceDiscovery::Browser::~Browser() = default;
ServiceDiscovery::Advertisement::~Advertisement() = default;

std::optional<QByteArray> ServiceDiscovery::Result::txtValue(const QString& key) const
{
    if (!txt) return std::nullopt;
    for (const auto& [k, v] : *txt)
        if (k == key) return v;
    return std::nullopt;
}

ServiceDiscovery::TXTEntries ServiceDiscovery::parseTXTStrings(const std::vector<QByteArray>& strings)
{
    TXTEntries entries;
    for (QByteArray s : strings) {
        if (s.size() > maxTXTEntryBytes) s.truncate(maxTXTEntryBytes);
        const qsizetype equals = s.indexOf('=');
        const QByteArray key = equals < 0 ? s : s.left(equals);
        if (key.isEmpty()) continue;
        // Keys are printable ASCII by the standard; anything else is shown replaced, not trusted.
        entries.emplace_back(QString::fromUtf8(key), equals < 0 ? QByteArray() : s.mid(equals + 1));
    }
    return entries;
}

std::vector<QByteArray> ServiceDiscovery::txtStrings(const TXTEntries& entries)
{
    std::vector<QByteArray> strings;
    strings.reserve(entries.size());
    for (const auto& [key, value] : entries) {
        QByteArray s = key.toUtf8() + '=' + value;
        if (s.size() > maxTXTEntryBytes) {
            // Cut where a UTF-8 sequence starts, so that a long text stays valid text.
            qsizetype end = maxTXTEntryBytes;
            while (end > 0 && (static_cast<unsigned char>(s.at(end)) & 0xC0) == 0x80) --end;
            s.truncate(end);
        }
        strings.push_back(std::move(s));
    }
    return strings;
}
