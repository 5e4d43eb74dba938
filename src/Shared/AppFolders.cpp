#include "Shared/AppFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace AppFolders {
namespace {

std::optional<QString> below(QStandardPaths::StandardLocation location, const char* xdgVariable)
{
    // Qt falls back to "/" for a missing home folder; that is no folder of the user's.
    const QString xdg = qEnvironmentVariable(xdgVariable);
    const QString home = qEnvironmentVariable("HOME");
    if (!QDir::isAbsolutePath(xdg) && !QDir::isAbsolutePath(home)) return std::nullopt;
    const QString base = QStandardPaths::writableLocation(location);
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) return std::nullopt;
    return QDir::cleanPath(base + QStringLiteral("/Tovrane"));
}

}  // namespace

std::optional<QString> applicationSupport() { return below(QStandardPaths::GenericDataLocation, "XDG_DATA_HOME"); }

std::optional<QString> caches() { return below(QStandardPaths::GenericCacheLocation, "XDG_CACHE_HOME"); }

}  // namespace AppFolders
