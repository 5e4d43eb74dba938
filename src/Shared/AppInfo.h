#pragma once

#include <QIcon>
#include <QString>

#include <optional>

// What the interface shows of an application named by its bundle identifier: its display name
// and its icon. The workspace is asked at most once per identifier on a host; the answers,
// misses included, are kept for the life of the process (main thread).
namespace AppInfo {

// The display name of the installed application, without a trailing ".app"; the identifier
// itself when no application is found.
QString name(const QString& bundleIdentifier);
// The icon of the installed application; a null icon when none is found or no identifier is
// given (which is not remembered).
QIcon icon(const std::optional<QString>& bundleIdentifier);

}  // namespace AppInfo
