#pragma once

#include "Base/JsonFwd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

// JSON documents (`Json`, Base/JsonFwd.h) keep their members in the order written, hold 64-bit
// integers exactly and keep their types strictly. QString converts to and from JSON strings.

namespace nlohmann {
template <>
struct adl_serializer<QString> {
    static void to_json(ordered_json& j, const QString& s) { j = s.toStdString(); }
    static void from_json(const ordered_json& j, QString& s) { s = QString::fromStdString(j.get_ref<const std::string&>()); }
};
}  // namespace nlohmann

namespace JsonIO {

// Parses a document; nullopt (and no exception) for anything that is not valid JSON, and for
// documents nested deeper than maxDepth (so that nothing recursing over a parsed value can run out
// of stack). A number too large for a double reads as null, so that one such value does not make
// the whole document unreadable.
inline constexpr int maxDepth = 256;
std::optional<Json> parse(const QByteArray& bytes);
std::optional<Json> parse(std::string_view text);

// Parses a document that should be a list, handing each element to `element` as soon as it has
// been read and keeping none of them, so that memory holds one element at a time however long the
// list is. Depth and numbers as for parse(). Elements already handed over stay handed over when
// the document later proves not to be valid JSON or too deep.
enum class ElementsResult { ok, notJson, notArray };
ElementsResult parseElements(std::string_view text, const std::function<void(Json& element)>& element);

// Compact UTF-8 form. Fails (nullopt) for a value that JSON cannot hold, such as a non-finite
// number, instead of writing it as null.
std::optional<QByteArray> dump(const Json& value);

// Whether every number in the value is finite.
bool isFinite(const Json& value);

}  // namespace JsonIO

// Reading one member of an object, telling apart why a value is not there.
namespace JsonField {

enum class Status { ok, missing, null, wrongType };

template <typename T>
struct Read {
    Status status = Status::missing;
    std::optional<T> value;

    bool ok() const { return status == Status::ok; }
    T valueOr(T fallback) const { return value ? *value : std::move(fallback); }
};

// The member `key` of `object` (missing when `object` is not an object).
const Json* member(const Json& object, std::string_view key);

// Booleans come only from true/false.
Read<bool> boolean(const Json& object, std::string_view key);
// Integers come from integral numbers that fit exactly (3 and 3.0, not 3.5 nor 1e30).
Read<std::int64_t> integer(const Json& object, std::string_view key);
// Any finite number.
Read<double> number(const Json& object, std::string_view key);
Read<QString> string(const Json& object, std::string_view key);
// A list all of whose elements are strings; one element of another type makes it wrongType.
Read<QStringList> stringList(const Json& object, std::string_view key);
// Any object.
Read<Json> object(const Json& object, std::string_view key);
// Any array.
Read<Json> array(const Json& object, std::string_view key);

// The same readers for a value standing on its own (an element of a list, say).
Read<bool> asBoolean(const Json* value);
Read<std::int64_t> asInteger(const Json* value);
Read<double> asNumber(const Json* value);
Read<QString> asString(const Json* value);

}  // namespace JsonField
