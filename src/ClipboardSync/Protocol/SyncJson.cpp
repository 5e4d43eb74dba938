#include "ClipboardSync/Protocol/SyncJson.h"

#include "Base/Json.h"
#include "ClipboardStore/ClipboardJson.h"

#include <array>
#include <limits>
#include <string>

namespace SyncJson {
namespace {

// A first pass over the text that builds nothing: it checks the syntax, the depth and the number
// of values, so that a hostile document is refused before any memory is spent on it.
class Screening {
public:
    enum class Outcome { ok, notJson, tooDeep, tooManyValues, tooManyMembers };
    Outcome outcome = Outcome::ok;
    std::string message;

    bool null() { return value(); }
    bool boolean(bool) { return value(); }
    bool number_integer(std::int64_t) { return value(); }
    bool number_unsigned(std::uint64_t) { return value(); }
    bool number_float(double, const std::string&) { return value(); }
    bool string(std::string&) { return value(); }
    bool binary(Json::binary_t&) { return value(); }
    bool start_object(std::size_t) { return open(); }
    bool key(std::string&)
    {
        // The object's members are counted at its own depth.
        if (++m_members[std::size_t(m_depth)] <= maxObjectMembers) return true;
        outcome = Outcome::tooManyMembers;
        return false;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e)
    {
        outcome = Outcome::notJson;
        message = e.what();
        return false;
    }

private:
    bool value()
    {
        if (++m_values <= maxValues) return true;
        outcome = Outcome::tooManyValues;
        return false;
    }
    bool open()
    {
        if (++m_depth > maxDepth) {
            outcome = Outcome::tooDeep;
            return false;
        }
        m_members[std::size_t(m_depth)] = 0;
        return value();
    }
    bool close()
    {
        --m_depth;
        return true;
    }

    int m_depth = 0;
    std::int64_t m_values = 0;
    std::array<int, maxDepth + 1> m_members{};
};

std::string keyText(std::string_view key) { return std::string(key); }

}  // namespace

SyncDecoded<Json> parse(std::string_view text)
{
    Screening screening;
    try {
        Json::sax_parse(text.begin(), text.end(), &screening, nlohmann::detail::input_format_t::json, true);
    } catch (const std::exception& e) {
        return SyncJsonError{SyncJsonError::notJson, e.what()};
    }
    switch (screening.outcome) {
    case Screening::Outcome::ok: break;
    case Screening::Outcome::notJson: return SyncJsonError{SyncJsonError::notJson, screening.message};
    case Screening::Outcome::tooDeep:
        return SyncJsonError{SyncJsonError::tooDeep, "nested deeper than " + std::to_string(maxDepth) + " levels"};
    case Screening::Outcome::tooManyValues:
        return SyncJsonError{SyncJsonError::tooManyValues, "more than " + std::to_string(maxValues) + " values"};
    case Screening::Outcome::tooManyMembers:
        return SyncJsonError{SyncJsonError::tooManyValues,
                             "an object with more than " + std::to_string(maxObjectMembers) + " members"};
    }
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return SyncJsonError{SyncJsonError::notJson, "not a JSON document"};
    return value;
}

SyncDecoded<Json> parse(const QByteArray& bytes) { return parse(std::string_view(bytes.constData(), std::size_t(bytes.size()))); }

QByteArray dump(const Json& value)
{
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::optional<QByteArray> base64Bytes(const QString& text)
{
    const qsizetype n = text.size();
    if (n % 4 != 0) return std::nullopt;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        // "=" only as the last one or two characters.
        const bool padding = c == '=' && i >= n - 2 && (i == n - 1 || text.at(n - 1) == QLatin1Char('='));
        if (!alphabet && !padding) return std::nullopt;
    }
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

Reader::Reader(const Json& object) : m_object(object)
{
    if (!object.is_object()) m_error = SyncJsonError{SyncJsonError::wrongType, "not an object"};
}

void Reader::fail(SyncJsonError::Kind kind, std::string_view key, std::string_view what)
{
    if (m_error) return;
    m_error = SyncJsonError{kind, "\"" + keyText(key) + "\" " + std::string(what)};
}

void Reader::failElement(std::string_view key, std::size_t index, const SyncJsonError& inner)
{
    if (m_error) return;
    m_error = SyncJsonError{inner.kind, "\"" + keyText(key) + "\"[" + std::to_string(index) + "]: " + inner.reason};
}

const Json* Reader::required(std::string_view key)
{
    if (m_error) return nullptr;
    const Json* value = JsonField::member(m_object, key);
    if (!value) {
        fail(SyncJsonError::missingKey, key, "missing");
        return nullptr;
    }
    if (value->is_null()) {
        fail(SyncJsonError::nullValue, key, "is null");
        return nullptr;
    }
    return value;
}

const Json* Reader::optional(std::string_view key)
{
    if (m_error) return nullptr;
    const Json* value = JsonField::member(m_object, key);
    return value && !value->is_null() ? value : nullptr;
}

QString Reader::string(std::string_view key)
{
    const Json* value = required(key);
    if (!value) return {};
    if (!value->is_string()) {
        fail(SyncJsonError::wrongType, key, "is not a string");
        return {};
    }
    return value->get<QString>();
}

std::optional<QString> Reader::optionalString(std::string_view key)
{
    const Json* value = optional(key);
    if (!value) return std::nullopt;
    if (!value->is_string()) {
        fail(SyncJsonError::wrongType, key, "is not a string");
        return std::nullopt;
    }
    return value->get<QString>();
}

bool Reader::boolean(std::string_view key)
{
    const Json* value = required(key);
    if (!value) return false;
    if (!value->is_boolean()) {
        fail(SyncJsonError::wrongType, key, "is not a boolean");
        return false;
    }
    return value->get<bool>();
}

std::optional<std::int64_t> Reader::integer(const Json& value, std::string_view key, std::int64_t min, std::int64_t max)
{
    // Only JSON integers: 1.5, 1e3 and 3.0 are numbers of another kind.
    if (!value.is_number_integer()) {
        fail(SyncJsonError::wrongType, key, "is not an integer");
        return std::nullopt;
    }
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(max)) {
            fail(SyncJsonError::outOfRange, key, "is out of range");
            return std::nullopt;
        }
        return std::int64_t(u);
    }
    const auto i = value.get<std::int64_t>();
    if (i < min || i > max) {
        fail(SyncJsonError::outOfRange, key, "is out of range");
        return std::nullopt;
    }
    return i;
}

std::int64_t Reader::int64(std::string_view key)
{
    const Json* value = required(key);
    if (!value) return 0;
    return integer(*value, key, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()).value_or(0);
}

std::uint16_t Reader::uint16(std::string_view key)
{
    const Json* value = required(key);
    if (!value) return 0;
    return std::uint16_t(integer(*value, key, 0, 65535).value_or(0));
}

std::optional<std::uint16_t> Reader::optionalUInt16(std::string_view key)
{
    const Json* value = optional(key);
    if (!value) return std::nullopt;
    const auto i = integer(*value, key, 0, 65535);
    if (!i) return std::nullopt;
    return std::uint16_t(*i);
}

double Reader::number(std::string_view key)
{
    const Json* value = required(key);
    if (!value) return 0;
    if (!value->is_number()) {
        fail(SyncJsonError::wrongType, key, "is not a number");
        return 0;
    }
    return value->get<double>();
}

SyncPlatform Reader::platform(std::string_view key)
{
    if (m_error) return SyncPlatform::other;
    const Json* value = JsonField::member(m_object, key);
    if (!value) {
        fail(SyncJsonError::missingKey, key, "missing");
        return SyncPlatform::other;
    }
    return ClipboardJson::decodeSyncPlatform(*value);
}

QStringList Reader::stringArray(std::string_view key)
{
    const Json* value = arrayValue(key);
    if (!value) return {};
    QStringList result;
    result.reserve(qsizetype(value->size()));
    for (std::size_t i = 0; i < value->size(); ++i) {
        const Json& element = (*value)[i];
        if (!element.is_string()) {
            failElement(key, i, SyncJsonError{SyncJsonError::wrongType, "is not a string"});
            return {};
        }
        result.append(element.get<QString>());
    }
    return result;
}

const Json* Reader::arrayValue(std::string_view key)
{
    const Json* value = required(key);
    if (!value) return nullptr;
    if (!value->is_array()) {
        fail(SyncJsonError::wrongType, key, "is not an array");
        return nullptr;
    }
    return value;
}

std::size_t Reader::arraySize(const Json& array) { return array.size(); }

const Json& Reader::arrayElement(const Json& array, std::size_t index) { return array[index]; }

}  // namespace SyncJson
