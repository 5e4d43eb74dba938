#include "Base/Json.h"

#include <cmath>
#include <limits>

namespace JsonIO {

std::optional<Json> parse(std::string_view text)
{
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::optional<Json> parse(const QByteArray& bytes)
{
    return parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

bool isFinite(const Json& value)
{
    if (value.is_number_float()) return std::isfinite(value.get<double>());
    if (value.is_structured()) {
        for (const auto& element : value)
            if (!isFinite(element)) return false;
    }
    return true;
}

std::optional<QByteArray> dump(const Json& value)
{
    if (!isFinite(value)) return std::nullopt;
    try {
        const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::strict);
        return QByteArray(text.data(), qsizetype(text.size()));
    } catch (const Json::exception&) {
        return std::nullopt;  // invalid UTF-8 in a string
    }
}

} // namespace JsonIO

namespace JsonField {

const Json* member(const Json& object, std::string_view key)
{
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

template <typename T>
static Read<T> status(const Json* value)
{
    Read<T> r;
    r.status = !value ? Status::missing : value->is_null() ? Status::null : Status::wrongType;
    return r;
}

template <typename T>
static Read<T> okay(T v)
{
    return Read<T>{Status::ok, std::move(v)};
}

Read<bool> asBoolean(const Json* value)
{
    if (value && value->is_boolean()) return okay(value->get<bool>());
    return status<bool>(value);
}

Read<std::int64_t> asInteger(const Json* value)
{
    if (value && value->is_number_integer() && !value->is_number_unsigned())
        return okay(value->get<std::int64_t>());
    if (value && value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        if (u <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) return okay(std::int64_t(u));
    }
    if (value && value->is_number_float()) {
        const double d = value->get<double>();
        // 2^63 is the first double past the int64 range.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return okay(std::int64_t(d));
    }
    return status<std::int64_t>(value);
}

Read<double> asNumber(const Json* value)
{
    if (value && value->is_number()) {
        const double d = value->get<double>();
        if (std::isfinite(d)) return okay(d);
    }
    return status<double>(value);
}

Read<QString> asString(const Json* value)
{
    if (value && value->is_string()) return okay(value->get<QString>());
    return status<QString>(value);
}

Read<bool> boolean(const Json& o, std::string_view key) { return asBoolean(member(o, key)); }
Read<std::int64_t> integer(const Json& o, std::string_view key) { return asInteger(member(o, key)); }
Read<double> number(const Json& o, std::string_view key) { return asNumber(member(o, key)); }
Read<QString> string(const Json& o, std::string_view key) { return asString(member(o, key)); }

Read<QStringList> stringList(const Json& o, std::string_view key)
{
    const Json* value = member(o, key);
    if (!value || !value->is_array()) return status<QStringList>(value);
    QStringList list;
    list.reserve(qsizetype(value->size()));
    for (const auto& element : *value) {
        if (!element.is_string()) return Read<QStringList>{Status::wrongType, std::nullopt};
        list.append(element.get<QString>());
    }
    return okay(std::move(list));
}

Read<Json> object(const Json& o, std::string_view key)
{
    const Json* value = member(o, key);
    if (value && value->is_object()) return okay(*value);
    return status<Json>(value);
}

Read<Json> array(const Json& o, std::string_view key)
{
    const Json* value = member(o, key);
    if (value && value->is_array()) return okay(*value);
    return status<Json>(value);
}

} // namespace JsonField
