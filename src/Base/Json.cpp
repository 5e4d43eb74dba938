#include "Base/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace JsonIO {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view t)
{
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < t.size() && isDigit(t[i])) ++i;
        return i > from;
    };
    if (i < t.size() && t[i] == '-') ++i;
    if (i < t.size() && t[i] == '0')
        ++i;
    else if (!digits())
        return false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == t.size();
}

// Whether a number token that a double cannot hold lies beyond its largest value (rather than
// below its smallest, which reads as zero): its decimal magnitude is positive.
bool overflowsDouble(std::string_view token)
{
    if (!isJsonNumber(token)) return false;  // left for the parser to refuse
    double ignored = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), ignored);
    if (ec != std::errc::result_out_of_range) return false;
    std::size_t i = token.empty() || token[0] != '-' ? 0 : 1;
    long long magnitude = 0;  // digits before the point, or minus the zeros right after it
    while (i < token.size() && token[i] == '0') ++i;
    bool integral = false;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') {
        integral = true;
        ++magnitude;
        ++i;
    }
    if (i < token.size() && token[i] == '.') {
        ++i;
        while (i < token.size() && token[i] == '0') {
            if (!integral) --magnitude;
            ++i;
        }
        while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
    }
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        const bool negative = i < token.size() && token[i] == '-';
        if (i < token.size() && (token[i] == '-' || token[i] == '+')) ++i;
        long long exponent = 0;
        while (i < token.size() && token[i] >= '0' && token[i] <= '9') {
            exponent = std::min<long long>(exponent * 10 + (token[i] - '0'), 1'000'000'000);
            ++i;
        }
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude > 0;
}

// Walks the text outside strings once: refuses nesting deeper than maxDepth, and writes the
// numbers a double cannot hold as null (into `rewritten`, left empty when there are none).
bool screen(std::string_view text, std::string& rewritten)
{
    int depth = 0;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t end = i;
            while (end < text.size() && std::strchr("0123456789+-.eE", text[end]) && text[end] != '\0') ++end;
            if (overflowsDouble(text.substr(i, end - i))) {
                rewritten.append(text.substr(copied, i - copied));
                rewritten.append("null");
                copied = end;
            }
            i = end - 1;
        }
    }
    if (copied > 0) rewritten.append(text.substr(copied));
    return true;
}

} // namespace

std::optional<Json> parse(std::string_view text)
{
    std::string rewritten;
    if (!screen(text, rewritten)) return std::nullopt;
    if (!rewritten.empty()) text = rewritten;
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

ElementsResult parseElements(std::string_view text, const std::function<void(Json& element)>& element)
{
    std::string rewritten;
    if (!screen(text, rewritten)) return ElementsResult::notJson;
    if (!rewritten.empty()) text = rewritten;
    bool array = false;
    const Json::parser_callback_t callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth == 0) {
            if (event == Json::parse_event_t::array_start) array = true;
            return array;  // anything else at the top is dropped unread
        }
        if (depth != 1) return true;
        const bool complete = event == Json::parse_event_t::value || event == Json::parse_event_t::object_end
                              || event == Json::parse_event_t::array_end;
        if (!complete) return true;
        element(parsed);
        return false;  // not kept in the list
    };
    const Json value = Json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/false);
    if (value.is_discarded() && array) return ElementsResult::notJson;
    if (!array) {
        // Tell a document of another kind from broken text, without building it.
        return Json::accept(text.begin(), text.end()) ? ElementsResult::notArray : ElementsResult::notJson;
    }
    return ElementsResult::ok;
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
