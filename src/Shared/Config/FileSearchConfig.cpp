#include "Shared/Config/FileSearchConfig.h"

#include "Shared/Config/ConfigJson.h"

#include <algorithm>

namespace {

bool samePlace(const FileSearchLocation& a, const FileSearchLocation& b)
{
    if (a.share && b.share)
        return a.share->server == b.share->server && a.share->name == b.share->name && a.share->subpath == b.share->subpath;
    if (!a.share && !b.share) return a.path == b.path;
    return false;
}

}  // namespace

void FileSearchConfig::addIndexedLocation(const FileSearchLocation& location)
{
    const bool known = std::any_of(indexedLocations.begin(), indexedLocations.end(),
                                   [&](const FileSearchLocation& l) { return samePlace(l, location); });
    if (!known) indexedLocations.push_back(location);
}

Json FileSearchConfig::toJson() const
{
    Json o = Json::object();
    o["enabled"] = enabled;
    o["activated"] = activated;
    o["includeExternalDrives"] = includeExternalDrives;
    Json locations = Json::array();
    for (const auto& l : indexedLocations) locations.push_back(l.toJson());
    o["indexedLocations"] = std::move(locations);
    o["searchContents"] = searchContents;
    o["searchImageText"] = searchImageText;
    return o;
}

FileSearchConfig FileSearchConfig::fromJson(const Json& o)
{
    FileSearchConfig c;
    if (!o.is_object()) return c;
    ConfigJson::read(o, "enabled", c.enabled);
    ConfigJson::read(o, "activated", c.activated);
    ConfigJson::read(o, "includeExternalDrives", c.includeExternalDrives);
    if (const auto list = JsonField::array(o, "indexedLocations"); list.ok()) {
        std::vector<FileSearchLocation> locations;
        bool valid = true;
        for (const Json& element : *list.value) {
            auto location = FileSearchLocation::fromJson(element);
            if (!location) {
                valid = false;
                break;
            }
            locations.push_back(std::move(*location));
        }
        if (valid) c.indexedLocations = std::move(locations);
    }
    ConfigJson::read(o, "searchContents", c.searchContents);
    ConfigJson::read(o, "searchImageText", c.searchImageText);
    return c;
}
