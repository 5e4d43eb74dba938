#include "Updates/UpdateFeed.h"

#include "Platform/Permissions.h"

#include <QUrlQuery>

#include <utility>

QString UpdateFeed::updateHost() { return QStringLiteral(TOVRANE_UPDATE_HOST); }

namespace {

std::optional<QUrl>& defaultOriginOverride()
{
    static std::optional<QUrl> origin;
    return origin;
}

// The build's update host over https, or the test's origin, with this path (and fragment).
QUrl onUpdateHost(const QString& pathAndFragment)
{
    if (const auto& origin = defaultOriginOverride())
        return QUrl(origin->adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString() + pathAndFragment);
    return QUrl(QStringLiteral("https://") + UpdateFeed::updateHost() + pathAndFragment);
}

}  // namespace

void UpdateFeed::setDefaultOriginForTesting(std::optional<QUrl> origin) { defaultOriginOverride() = std::move(origin); }

QUrl UpdateFeed::defaultURL() { return onUpdateHost(QStringLiteral("/updates/tovrane/stable.json")); }

QUrl UpdateFeed::projectURL() { return onUpdateHost(QStringLiteral("/projects/tovrane#downloads")); }

std::optional<QUrl> UpdateFeed::url(const QString& text)
{
    return url(text, SystemPermissions::current().operatingSystemVersion());
}

std::optional<QUrl> UpdateFeed::url(const QString& text, const OperatingSystemVersion& system)
{
    QUrl parsed(text, QUrl::StrictMode);
    if (text.isEmpty() || !parsed.isValid() || !isWebURL(parsed)) return std::nullopt;
    if (!parsed.path().startsWith(QLatin1String("/updates/"))) return parsed;

    const QUrlQuery query(parsed);
    QUrlQuery rebuilt;
    for (const auto& [name, value] : query.queryItems(QUrl::FullyEncoded)) {
        const QString decodedName = QUrl::fromPercentEncoding(name.toUtf8());
        if (!reservedQueryNames.contains(decodedName)) rebuilt.addQueryItem(name, value);
    }
    rebuilt.addQueryItem(reservedQueryNames[0], platformValue);
    rebuilt.addQueryItem(reservedQueryNames[1], archValue);
    rebuilt.addQueryItem(reservedQueryNames[2], systemVersionString(system));
    parsed.setQuery(rebuilt);
    if (!parsed.isValid()) return std::nullopt;
    return parsed;
}

bool UpdateFeed::isWebURL(const QUrl& url)
{
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    // QUrl gives an IPv6 host without its brackets; both spellings are in the list.
    return loopbackHosts.contains(url.host());
}

QString UpdateFeed::systemVersionString(const OperatingSystemVersion& version)
{
    return QStringLiteral("%1.%2.%3").arg(version.majorVersion).arg(version.minorVersion).arg(version.patchVersion);
}
