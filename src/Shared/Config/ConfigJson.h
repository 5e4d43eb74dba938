#pragma once

#include "Base/Json.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

// The lenient reading shared by the configuration sections: each reader leaves `field` as it is
// (its default) when the member is missing, null or of the wrong type, and replaces it otherwise.
// Numbers are clamped into their range after reading.
namespace ConfigJson {

void read(const Json& object, std::string_view key, bool& field);
void read(const Json& object, std::string_view key, QString& field);
void read(const Json& object, std::string_view key, QStringList& field);
void read(const Json& object, std::string_view key, std::uint16_t& field);
void readClamped(const Json& object, std::string_view key, int& field, int low, int high);
void readClamped(const Json& object, std::string_view key, std::optional<double>& field, double low, double high);

// An integer that fits 16 bits without sign; none for anything else.
std::optional<std::uint16_t> asUInt16(const Json* value);

// An enumeration stored as its raw string: an unknown string counts as the wrong type.
template <typename E>
void readEnum(const Json& object, std::string_view key, E& field)
{
    const auto raw = JsonField::string(object, key);
    if (!raw.ok()) return;
    if (const auto value = E::fromRawValue(*raw.value)) field = *value;
}

// A map is one value: it is replaced only when the member is an object all of whose members
// `element` accepts (element returns an optional).
template <typename V, typename F>
void readMap(const Json& object, std::string_view key, std::map<QString, V>& field, F element)
{
    const auto read = JsonField::object(object, key);
    if (!read.ok()) return;
    std::map<QString, V> map;
    for (auto it = read.value->begin(); it != read.value->end(); ++it) {
        std::optional<V> value = element(it.value());
        if (!value) return;
        map.emplace(QString::fromStdString(it.key()), std::move(*value));
    }
    field = std::move(map);
}

// Writes `value` under `key` unless it is absent.
template <typename T>
void putIfPresent(Json& object, const char* key, const std::optional<T>& value)
{
    if (!value) return;
    if constexpr (requires { value->toJson(); })
        object[key] = value->toJson();
    else
        object[key] = *value;
}

template <typename V, typename F>
Json mapToJson(const std::map<QString, V>& map, F element)
{
    Json object = Json::object();
    for (const auto& [key, value] : map) object[key.toStdString()] = element(value);
    return object;
}

Json stringsToJson(const QStringList& list);

}  // namespace ConfigJson
