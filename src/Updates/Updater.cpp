#include "Updates/Updater.h"

#include "Updates/UpdateFeed.h"

bool Updater::allowedRedirect(const std::optional<QUrl>& from, const std::optional<QUrl>& to)
{
    if (!to || !UpdateFeed::isWebURL(*to)) return false;
    if (!from || from->scheme().isEmpty() || from->scheme() != QLatin1String("https")) return true;
    return to->scheme() == QLatin1String("https");
}
