#include "Shared/Config/ConfigJson.h"

#include <algorithm>
#include <limits>

namespace ConfigJson {

void read(const Json& object, std::string_view key, bool& field)
{
    if (const auto r = JsonField::boolean(object, key); r.ok()) field = *r.value;
}

void read(const Json& object, std::string_view key, QString& field)
{
    if (auto r = JsonField::string(object, key); r.ok()) field = std::move(*r.value);
}

void read(const Json& object, std::string_view key, QStringList& field)
{
    if (auto r = JsonField::stringList(object, key); r.ok()) field = std::move(*r.value);
}

std::optional<std::uint16_t> asUInt16(const Json* value)
{
    const auto r = JsonField::asInteger(value);
    if (!r.ok() || *r.value < 0 || *r.value > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
    return std::uint16_t(*r.value);
}

void read(const Json& object, std::string_view key, std::uint16_t& field)
{
    if (const auto v = asUInt16(JsonField::member(object, key))) field = *v;
}

void readClamped(const Json& object, std::string_view key, int& field, int low, int high)
{
    if (const auto r = JsonField::integer(object, key); r.ok()) field = int(std::clamp<std::int64_t>(*r.value, low, high));
}

void readClamped(const Json& object, std::string_view key, std::optional<double>& field, double low, double high)
{
    if (const auto r = JsonField::number(object, key); r.ok()) field = std::clamp(*r.value, low, high);
}

Json stringsToJson(const QStringList& list)
{
    Json array = Json::array();
    for (const QString& s : list) array.push_back(s);
    return array;
}

}  // namespace ConfigJson
