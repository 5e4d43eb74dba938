#include "Shared/AppInfo.h"

#include "Platform/HostServices.h"
#include "Platform/Workspace.h"
#include "Shared/AppBundle.h"
#include "Shared/Localization.h"

#include <QHash>

namespace {

struct AppInfoCaches {
    QHash<QString, QString> names;
    QHash<QString, QIcon> icons;  // a null icon: the application was not found
};

AppInfoCaches& appInfoCaches() { return *HostServices::current().service<AppInfoCaches>(); }

}  // namespace

QString AppInfo::name(const QString& bundleIdentifier)
{
    auto& names = appInfoCaches().names;
    if (const auto it = names.constFind(bundleIdentifier); it != names.constEnd()) return *it;
    const Workspace& workspace = Workspace::current();
    QString name = bundleIdentifier;
    if (const auto location = workspace.applicationLocation(bundleIdentifier)) {
        name = workspace.displayName(*location, AppLanguage::uiLocale());
        if (name.endsWith(QLatin1String(".app"), Qt::CaseSensitive)) name.chop(4);
    } else if (bundleIdentifier == QLatin1String(TOVRANE_BUNDLE_ID)) {
        // The program's own captures (an edited image, say): no desktop entry need name it, its
        // bundle does.
        const AppBundle& bundle = AppBundle::main();
        name = bundle.infoString(QStringLiteral("CFBundleDisplayName"))
                   .value_or(bundle.infoString(QStringLiteral("CFBundleName")).value_or(QStringLiteral("Tovrane")));
        if (name.isEmpty()) name = QStringLiteral("Tovrane");
    }
    names.insert(bundleIdentifier, name);
    return name;
}

QIcon AppInfo::icon(const std::optional<QString>& bundleIdentifier)
{
    if (!bundleIdentifier) return {};
    auto& icons = appInfoCaches().icons;
    if (const auto it = icons.constFind(*bundleIdentifier); it != icons.constEnd()) return *it;
    const Workspace& workspace = Workspace::current();
    QIcon icon;
    if (const auto location = workspace.applicationLocation(*bundleIdentifier)) icon = workspace.icon(*location);
    icons.insert(*bundleIdentifier, icon);
    return icon;
}
