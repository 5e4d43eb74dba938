#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

struct OperatingSystemVersion;

// Where the update feed is and which addresses may be fetched at all.
namespace UpdateFeed {

// The hosts to which plain http is allowed, as written in feed addresses.
inline const QStringList loopbackHosts{QStringLiteral("127.0.0.1"), QStringLiteral("localhost"), QStringLiteral("[::1]"),
                                       QStringLiteral("::1")};

// The query items that feed requests under "/updates/" carry, in this order, with the two fixed
// values; "osVersion" is the running system's version.
inline const QStringList reservedQueryNames{QStringLiteral("platform"), QStringLiteral("arch"), QStringLiteral("osVersion")};
inline const QString platformValue = QStringLiteral("macos");
inline const QString archValue = QStringLiteral("x64");

// The update host the build names (a release build sets it).
QString updateHost();
// https://<update host>/updates/tovrane/stable.json
QUrl defaultURL();
// Tests only: the scheme, host and port of the built-in addresses in place of https and the
// build's update host (a loopback test server); none restores them. Main thread.
void setDefaultOriginForTesting(std::optional<QUrl> origin);
// https://<update host>/projects/tovrane#downloads
QUrl projectURL();

// The request URL for a feed address text, or none when it does not parse or may not be fetched.
std::optional<QUrl> url(const QString& text);
// The same with the system version given (the running one in url(text)).
std::optional<QUrl> url(const QString& text, const OperatingSystemVersion& system);
// No user name or password, a host, and https, or http to a loopback host.
bool isWebURL(const QUrl& url);
// "major.minor.patch" in decimal.
QString systemVersionString(const OperatingSystemVersion& version);

}  // namespace UpdateFeed
