#include "Shared/Config/FileSearchLocation.h"

#include "Shared/Config/ConfigJson.h"

Json FileSearchLocation::Share::toJson() const
{
    return Json::object({{"server", server}, {"name", name}, {"subpath", subpath}});
}

std::optional<FileSearchLocation::Share> FileSearchLocation::Share::fromJson(const Json& value)
{
    auto server = JsonField::string(value, "server");
    auto name = JsonField::string(value, "name");
    auto subpath = JsonField::string(value, "subpath");
    if (!server.ok() || !name.ok() || !subpath.ok()) return std::nullopt;
    return Share{*server.value, *name.value, *subpath.value};
}

Json FileSearchLocation::toJson() const
{
    Json o = Json::object();
    o["id"] = id.toString(QUuid::WithoutBraces).toUpper();
    o["path"] = path;
    ConfigJson::putIfPresent(o, "share", share);
    return o;
}

std::optional<FileSearchLocation> FileSearchLocation::fromJson(const Json& value)
{
    const auto idText = JsonField::string(value, "id");
    auto path = JsonField::string(value, "path");
    if (!idText.ok() || !path.ok() || idText.value->size() != 36) return std::nullopt;
    const QUuid id = QUuid::fromString(*idText.value);
    if (id.isNull() && *idText.value != QUuid().toString(QUuid::WithoutBraces)) return std::nullopt;
    FileSearchLocation location{id, *path.value, std::nullopt};
    if (const Json* s = JsonField::member(value, "share"); s && !s->is_null()) {
        location.share = Share::fromJson(*s);
        if (!location.share) return std::nullopt;
    }
    return location;
}
