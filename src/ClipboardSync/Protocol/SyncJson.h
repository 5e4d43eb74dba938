#pragma once

#include "Base/JsonFwd.h"
#include "ClipboardStore/SyncPlatform.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// Why a document or record from a peer did not decode. `reason` is short and technical, for logs
// and tests; no user sees it.
struct SyncJsonError {
    enum Kind {
        notJson,  // not a JSON document (syntax, invalid UTF-8, a number a double cannot hold)
        tooDeep,  // nested deeper than SyncJson::maxDepth
        tooManyValues,  // more values in one document, or members in one object, than SyncJson allows
        missingKey,  // a required key is not there
        nullValue,  // a required key is null
        wrongType,  // a value of the wrong JSON type (a fraction where an integer belongs)
        outOfRange,  // an integer outside its field's range
        badValue,  // a text that is not one of the values the field allows
    };
    Kind kind = notJson;
    std::string reason;

    bool operator==(const SyncJsonError&) const = default;
};

// A value or the reason there is none.
template <typename T, typename E>
class SyncExpected {
public:
    SyncExpected(T value) : m_value(std::in_place_index<0>, std::move(value)) { }
    SyncExpected(E error) : m_value(std::in_place_index<1>, std::move(error)) { }

    bool ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<0>(m_value); }
    T& value() { return std::get<0>(m_value); }
    const T& operator*() const { return value(); }
    const T* operator->() const { return &value(); }
    const E& error() const { return std::get<1>(m_value); }
    std::optional<T> toOptional() const { return ok() ? std::optional<T>(value()) : std::nullopt; }

private:
    std::variant<T, E> m_value;
};

template <typename T>
using SyncDecoded = SyncExpected<T, SyncJsonError>;

// The one reader of JSON that comes from peers, and the one writer of what goes to them.
namespace SyncJson {

// Limits on one document, checked before any value is built.
inline constexpr int maxDepth = 64;
inline constexpr std::int64_t maxValues = 262'144;
// Objects keep their members in order and find them by a linear search, so a document with a huge
// object would take quadratic time to build; no record of the protocol has more than a dozen.
inline constexpr int maxObjectMembers = 256;

// Parses a whole document strictly: valid JSON in valid UTF-8, at most maxDepth levels, maxValues
// values and maxObjectMembers members in any object. Never throws.
SyncDecoded<Json> parse(const QByteArray& bytes);
SyncDecoded<Json> parse(std::string_view text);

// Compact, keys in the order written; never throws: text UTF-8 cannot hold is written with the
// replacement character.
QByteArray dump(const Json& value);

// Standard Base64 with "=" padding and nothing else (no line breaks, no URL alphabet, no missing
// padding); nothing for any other text.
std::optional<QByteArray> base64Bytes(const QString& text);

// Reads the members of one JSON object and remembers the first failure; after a failure every read
// gives an empty value. Required keys must be present and not null; optional keys may be missing or
// null, both meaning absent; keys nobody asks for are ignored.
class Reader {
public:
    explicit Reader(const Json& object);

    bool failed() const { return m_error.has_value(); }
    const SyncJsonError& error() const { return *m_error; }

    QString string(std::string_view key);
    std::optional<QString> optionalString(std::string_view key);
    bool boolean(std::string_view key);
    std::int64_t int64(std::string_view key);
    std::uint16_t uint16(std::string_view key);
    std::optional<std::uint16_t> optionalUInt16(std::string_view key);
    // Any JSON number, integer or not.
    double number(std::string_view key);
    // Required key, any value: read leniently (anything unknown is `other`).
    SyncPlatform platform(std::string_view key);
    QStringList stringArray(std::string_view key);
    // A required array whose elements each decode with `element`; one that fails fails the whole.
    template <typename T>
    std::vector<T> array(std::string_view key, SyncDecoded<T> (*element)(const Json&))
    {
        std::vector<T> result;
        const Json* value = arrayValue(key);
        if (!value) return result;
        const std::size_t count = arraySize(*value);
        for (std::size_t i = 0; i < count; ++i) {
            SyncDecoded<T> decoded = element(arrayElement(*value, i));
            if (!decoded) {
                failElement(key, i, decoded.error());
                return {};
            }
            result.push_back(std::move(decoded.value()));
        }
        return result;
    }

    // Fails the record with this reason unless it failed already.
    void fail(SyncJsonError::Kind kind, std::string_view key, std::string_view what);

private:
    const Json* required(std::string_view key);
    const Json* optional(std::string_view key);
    const Json* arrayValue(std::string_view key);
    static std::size_t arraySize(const Json& array);
    static const Json& arrayElement(const Json& array, std::size_t index);
    void failElement(std::string_view key, std::size_t index, const SyncJsonError& inner);
    std::optional<std::int64_t> integer(const Json& value, std::string_view key, std::int64_t min, std::int64_t max);

    const Json& m_object;
    std::optional<SyncJsonError> m_error;
};

// Writes an optional field only when it has a value (never null).
template <typename Document, typename T>
void putOptional(Document& object, const char* key, const std::optional<T>& value)
{
    if (value) object[key] = *value;
}

// A record's document as bytes: `record.toJson()` dumped.
template <typename T>
QByteArray encode(const T& record);

// Parses the bytes and decodes the document with `T::fromJson`. Both are instantiated for every
// record of the protocol in SyncJsonRecords.cpp, so that their callers need not see the JSON
// library.
template <typename T>
SyncDecoded<T> decode(const QByteArray& bytes);

// Decodes a finished record: the reader's failure, or the record.
template <typename T>
SyncDecoded<T> finish(const Reader& reader, T record)
{
    if (reader.failed()) return reader.error();
    return record;
}

}  // namespace SyncJson
