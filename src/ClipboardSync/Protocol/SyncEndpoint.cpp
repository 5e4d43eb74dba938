#include "ClipboardSync/Protocol/SyncEndpoint.h"

#include <QStringList>

namespace {

std::optional<std::uint16_t> parseEndpointPort(const QString& text)
{
    qsizetype i = text.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (i == text.size()) return std::nullopt;
    std::uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 65535) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return std::uint16_t(value);
}

}  // namespace

std::optional<SyncEndpoint> SyncEndpoint::parse(const QString& text, std::uint16_t defaultPort)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;

    if (trimmed.startsWith(QLatin1Char('['))) {
        const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
        if (close < 0) return std::nullopt;
        const QString host = trimmed.mid(1, close - 1);
        if (host.isEmpty()) return std::nullopt;
        const QString rest = trimmed.mid(close + 1);
        if (rest.isEmpty()) return SyncEndpoint{host, defaultPort};
        if (!rest.startsWith(QLatin1Char(':'))) return std::nullopt;
        const QString portText = rest.mid(1);
        if (portText.isEmpty()) return std::nullopt;
        const auto port = parseEndpointPort(portText);
        if (!port) return std::nullopt;
        return SyncEndpoint{host, *port};
    }

    const QStringList pieces = trimmed.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (pieces.size() != 2) return SyncEndpoint{trimmed, defaultPort};
    if (pieces[0].isEmpty() || pieces[1].isEmpty()) return std::nullopt;
    const auto port = parseEndpointPort(pieces[1]);
    if (!port) return std::nullopt;
    return SyncEndpoint{pieces[0], *port};
}

QString SyncEndpoint::formatted() const
{
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        return QLatin1Char('[') + host + QStringLiteral("]:") + QString::number(port);
    return host + QLatin1Char(':') + QString::number(port);
}
