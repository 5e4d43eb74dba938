#include "Base/Json.h"

#include "Base/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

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

namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where each element of a list lies in `text`, by one pass over it; nullopt when the text is no
// well-formed list at that level (the elements themselves are checked by their parser).
std::optional<std::vector<std::string_view>> listElements(std::string_view text)
{
    std::size_t i = 0;
    const auto skipSpace = [&] {
        while (i < text.size() && isJsonSpace(text[i])) ++i;
    };
    skipSpace();
    if (i == text.size() || text[i] != '[') return std::nullopt;
    ++i;
    std::vector<std::string_view> elements;
    skipSpace();
    if (i < text.size() && text[i] == ']') {
        ++i;
    } else {
        for (;;) {
            const std::size_t start = i;
            int depth = 0;
            for (; i < text.size(); ++i) {
                const char c = text[i];
                if (c == '"') {
                    for (++i; i < text.size() && text[i] != '"'; ++i)
                        if (text[i] == '\\') ++i;
                    if (i >= text.size()) return std::nullopt;
                } else if (c == '[' || c == '{') {
                    ++depth;
                } else if (c == ']' || c == '}') {
                    if (depth == 0) break;
                    --depth;
                } else if (c == ',' && depth == 0) {
                    break;
                }
            }
            if (i == text.size()) return std::nullopt;
            elements.push_back(text.substr(start, i - start));
            if (text[i++] == ',') continue;
            if (text[i - 1] != ']') return std::nullopt;
            break;
        }
    }
    skipSpace();
    if (i != text.size()) return std::nullopt;
    return elements;
}

} // namespace

ElementsResult parseElementsInParallel(std::string_view text, int workers,
                                       const std::function<void(std::size_t index, Json& element)>& element)
{
    std::string rewritten;
    if (!screen(text, rewritten)) return ElementsResult::notJson;
    const std::string_view screened = rewritten.empty() ? text : std::string_view(rewritten);
    std::optional<std::vector<std::string_view>> elements = listElements(screened);
    if (!elements) {
        // Not a plain list: the sequential reader tells which of its answers fits.
        std::size_t index = 0;
        return parseElements(text, [&](Json& value) { element(index++, value); });
    }
    const std::size_t count = elements->size();
    const int runs = int(std::clamp<std::size_t>(count, 1, std::size_t(std::max(1, workers))));
    // Runs of about equal bytes.
    std::vector<std::size_t> bounds{0};
    const std::size_t total = screened.size();
    std::size_t bytes = 0;
    for (std::size_t k = 0; k < count; ++k) {
        bytes += (*elements)[k].size();
        if (bounds.size() < std::size_t(runs) && bytes * std::size_t(runs) >= total * bounds.size()) bounds.push_back(k + 1);
    }
    while (bounds.size() <= std::size_t(runs)) bounds.push_back(count);
    std::atomic<bool> failed{false};
    ParallelFor::run(runs, [&](int run) {
        for (std::size_t k = bounds[std::size_t(run)]; k < bounds[std::size_t(run) + 1] && !failed; ++k) {
            const std::string_view slice = (*elements)[k];
            Json value = Json::parse(slice.begin(), slice.end(), nullptr, /*allow_exceptions=*/false);
            if (value.is_discarded()) {
                failed = true;
                return;
            }
            element(k, value);
        }
    });
    return failed ? ElementsResult::notJson : ElementsResult::ok;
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
