#include "Base/Json.h"
#include "Base/JsonQuickWrite.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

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

// Walks the text outside strings once, up to a NUL byte: refuses nesting deeper than `depthLimit`,
// and writes the numbers a double cannot hold as null (into `rewritten`, left empty when there are
// none).
bool screen(std::string_view text, std::string& rewritten, int depthLimit = maxDepth)
{
    int depth = 0;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == '\0') {
            break;  // the general parser takes it for the end of the text
        } else if (c == '[' || c == '{') {
            if (++depth > depthLimit) return false;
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

// Reads the plain JSON that the program's own files hold several times quicker than the general
// parser, mostly by copying runs of string bytes at once. It gives up (false) on whatever it is
// not sure of: bad syntax, a duplicate key, an escape for half a surrogate pair, an integer
// beyond 64 bits, a number that does not read exactly, text that is not well-formed UTF-8,
// nesting deeper than maxDepth. The caller then screens the same text and hands it to the
// general parser, which decides; so what this reader accepts, it reads exactly as the general
// parser does (numbers and their types included), and it needs no screening: every number it
// accepts fits a double.
class QuickReader {
public:
    // `depth`: how deep the reading position already is.
    explicit QuickReader(std::string_view text, std::size_t from = 0, int depth = 0) : m_text(text), m_pos(from), m_depth(depth)
    {
    }

    std::size_t position() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return m_text[m_pos]; }
    void advance() { ++m_pos; }

    void skipSpace()
    {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
            ++m_pos;
        }
    }

    bool value(Json& out)
    {
        if (atEnd()) return false;
        switch (peek()) {
        case '{': return object(out);
        case '[': return array(out);
        case '"': {
            std::string text;
            if (!string(text)) return false;
            out = Json(std::move(text));
            return true;
        }
        case 't': return literal("true", Json(true), out);
        case 'f': return literal("false", Json(false), out);
        case 'n': return literal("null", Json(nullptr), out);
        default: return number(out);
        }
    }

private:
    bool literal(std::string_view word, Json value, Json& out)
    {
        if (m_text.substr(m_pos, word.size()) != word) return false;
        m_pos += word.size();
        out = std::move(value);
        return true;
    }

    bool object(Json& out)
    {
        if (++m_depth > maxDepth) return false;
        ++m_pos;  // {
        out = Json::object();
        Json::object_t& members = out.get_ref<Json::object_t&>();
        skipSpace();
        if (!atEnd() && peek() == '}') {
            ++m_pos;
            --m_depth;
            return true;
        }
        members.reserve(16);  // records hold a dozen members or so: no growing step by step
        for (;;) {
            if (atEnd() || peek() != '"') return false;
            std::string key;
            if (!string(key)) return false;
            skipSpace();
            if (atEnd() || peek() != ':') return false;
            ++m_pos;
            skipSpace();
            Json member;
            if (!value(member)) return false;
            if (!members.emplace(std::move(key), std::move(member)).second) return false;  // a duplicate key
            skipSpace();
            if (atEnd()) return false;
            const char c = m_text[m_pos++];
            if (c == '}') {
                --m_depth;
                return true;
            }
            if (c != ',') return false;
            skipSpace();
        }
    }

    bool array(Json& out)
    {
        if (++m_depth > maxDepth) return false;
        ++m_pos;  // [
        out = Json::array();
        Json::array_t& elements = out.get_ref<Json::array_t&>();
        skipSpace();
        if (!atEnd() && peek() == ']') {
            ++m_pos;
            --m_depth;
            return true;
        }
        for (;;) {
            elements.emplace_back();
            if (!value(elements.back())) return false;
            skipSpace();
            if (atEnd()) return false;
            const char c = m_text[m_pos++];
            if (c == ']') {
                --m_depth;
                return true;
            }
            if (c != ',') return false;
            skipSpace();
        }
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // The four hexadecimal digits after "\u" at the reading position; -1 when they are not.
    int escapedUnit()
    {
        if (m_text.size() - m_pos < 6 || m_text[m_pos] != '\\' || m_text[m_pos + 1] != 'u') return -1;
        int unit = 0;
        for (std::size_t i = 2; i < 6; ++i) {
            const int digit = hexDigit(m_text[m_pos + i]);
            if (digit < 0) return -1;
            unit = unit * 16 + digit;
        }
        m_pos += 6;
        return unit;
    }

    static void appendUtf8(std::string& out, char32_t c)
    {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }

    // The length of the well-formed UTF-8 sequence of more than one byte at `i`; 0 when it is not.
    std::size_t sequenceLength(std::size_t i) const
    {
        const auto byte = [&](std::size_t at) { return at < m_text.size() ? static_cast<unsigned char>(m_text[at]) : 0u; };
        const auto in = [](unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; };
        const unsigned lead = byte(i);
        if (in(lead, 0xC2, 0xDF)) return in(byte(i + 1), 0x80, 0xBF) ? 2 : 0;
        if (in(lead, 0xE0, 0xEF)) {
            const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
            const unsigned high = lead == 0xED ? 0x9F : 0xBF;
            return in(byte(i + 1), low, high) && in(byte(i + 2), 0x80, 0xBF) ? 3 : 0;
        }
        if (in(lead, 0xF0, 0xF4)) {
            const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
            return in(byte(i + 1), low, high) && in(byte(i + 2), 0x80, 0xBF) && in(byte(i + 3), 0x80, 0xBF) ? 4 : 0;
        }
        return 0;
    }

    bool string(std::string& out)
    {
        ++m_pos;  // "
        for (;;) {
            const std::size_t run = m_pos;
            while (m_pos < m_text.size()) {
                const auto c = static_cast<unsigned char>(m_text[m_pos]);
                if (c >= 0x80) {
                    const std::size_t length = sequenceLength(m_pos);
                    if (length == 0) return false;
                    m_pos += length;
                } else if (c < 0x20 || c == '"' || c == '\\') {
                    break;
                } else {
                    ++m_pos;
                }
            }
            out.append(m_text.data() + run, m_pos - run);
            if (atEnd() || static_cast<unsigned char>(peek()) < 0x20) return false;
            if (peek() == '"') {
                ++m_pos;
                return true;
            }
            if (m_pos + 1 >= m_text.size()) return false;
            const char escaped = m_text[m_pos + 1];
            const char* plain = std::strchr("\"\\/bfnrt", escaped);
            if (escaped != '\0' && plain) {
                out += "\"\\/\b\f\n\r\t"[plain - "\"\\/bfnrt"];
                m_pos += 2;
                continue;
            }
            const int unit = escapedUnit();
            if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                const int low = escapedUnit();
                if (low < 0xDC00 || low > 0xDFFF) return false;
                appendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
            } else {
                appendUtf8(out, char32_t(unit));
            }
        }
    }

    bool number(Json& out)
    {
        const std::size_t start = m_pos;
        const auto digits = [&] {
            const std::size_t from = m_pos;
            while (!atEnd() && isDigit(peek())) ++m_pos;
            return m_pos > from;
        };
        const bool negative = !atEnd() && peek() == '-';
        if (negative) ++m_pos;
        if (!atEnd() && peek() == '0')
            ++m_pos;
        else if (!digits())
            return false;
        bool integral = true;
        if (!atEnd() && peek() == '.') {
            ++m_pos;
            integral = false;
            if (!digits()) return false;
        }
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            ++m_pos;
            integral = false;
            if (!atEnd() && (peek() == '+' || peek() == '-')) ++m_pos;
            if (!digits()) return false;
        }
        const char* first = m_text.data() + start;
        const char* last = m_text.data() + m_pos;
        if (integral && negative) {
            std::int64_t value = 0;
            const auto [end, ec] = std::from_chars(first, last, value);
            if (ec != std::errc() || end != last) return false;
            out = Json(value);
        } else if (integral) {
            std::uint64_t value = 0;
            const auto [end, ec] = std::from_chars(first, last, value);
            if (ec != std::errc() || end != last) return false;
            out = Json(value);
        } else {
            double value = 0;
            const auto [end, ec] = std::from_chars(first, last, value);
            if (ec != std::errc() || end != last || !std::isfinite(value)) return false;
            out = Json(value);
        }
        return true;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_depth = 0;
};

// Where the list element that starts at `from` ends: the first comma or closing bracket outside
// its strings and brackets, or a NUL byte outside strings (or the end of the text).
std::size_t elementEnd(std::string_view text, std::size_t from)
{
    int depth = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (depth-- == 0) return i;
        } else if ((c == ',' && depth == 0) || c == '\0') {
            return i;
        }
    }
    return text.size();
}

// The elements of the list that `text` holds, each read by the quick reader or, where it gives
// up, screened and read by the general parser from the element's own text.
ElementsResult quickElements(std::string_view text, const std::function<void(Json& element)>& element)
{
    QuickReader reader(text, 0, /*depth=*/1);  // the list's own
    reader.skipSpace();
    reader.advance();  // [
    reader.skipSpace();
    if (!reader.atEnd() && reader.peek() == ']') {
        reader.advance();
    } else {
        for (;;) {
            const std::size_t start = reader.position();
            Json value;
            if (!reader.value(value)) {
                const std::size_t end = elementEnd(text, start);
                std::string_view elementText = text.substr(start, end - start);
                std::string rewritten;
                if (!screen(elementText, rewritten, maxDepth - 1)) return ElementsResult::notJson;
                if (!rewritten.empty()) elementText = rewritten;
                value = Json::parse(elementText.begin(), elementText.end(), nullptr, /*allow_exceptions=*/false);
                if (value.is_discarded()) return ElementsResult::notJson;
                reader = QuickReader(text, end, 1);
            }
            element(value);
            reader.skipSpace();
            if (reader.atEnd()) return ElementsResult::notJson;
            const char separator = reader.peek();
            reader.advance();
            if (separator == ']') break;
            if (separator != ',') return ElementsResult::notJson;
            reader.skipSpace();
        }
    }
    reader.skipSpace();
    // The general parser takes a NUL byte outside strings for the end of the text.
    return reader.atEnd() || reader.peek() == '\0' ? ElementsResult::ok : ElementsResult::notJson;
}

}  // namespace

std::optional<Json> parse(std::string_view text)
{
    QuickReader reader(text);
    reader.skipSpace();
    if (Json quick; reader.value(quick)) {
        reader.skipSpace();
        if (reader.atEnd() || reader.peek() == '\0') return quick;
    }
    std::string rewritten;
    if (!screen(text, rewritten)) return std::nullopt;
    if (!rewritten.empty()) text = rewritten;
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

ElementsResult parseElements(std::string_view text, const std::function<void(Json& element)>& element)
{
    QuickReader reader(text);
    reader.skipSpace();
    if (!reader.atEnd() && reader.peek() == '[') return quickElements(text, element);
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

namespace {

// Whether `text` is well-formed UTF-8: the table of the Unicode standard (no overlong forms, no
// surrogates, nothing past U+10FFFF), which is what the serializer's own decoder accepts.
bool wellFormedUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();
    while (p < end) {
        // Eight ASCII bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull) break;
            p += 8;
        }
        if (p == end) break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            length = 2;
        else if (c == 0xE0)
            length = 3, low = 0xA0;
        else if (c == 0xED)
            length = 3, high = 0x9F;
        else if (c >= 0xE1 && c <= 0xEF)
            length = 3;
        else if (c == 0xF0)
            length = 4, low = 0x90;
        else if (c == 0xF4)
            length = 4, high = 0x8F;
        else if (c >= 0xF1 && c <= 0xF3)
            length = 4;
        else
            return false;
        if (end - p < length) return false;
        if (p[1] < low || p[1] > high) return false;
        for (int i = 2; i < length; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF) return false;
        p += length;
    }
    return true;
}

// A string as the serializer writes it (quotes included): the escapes it uses for a quote, a
// backslash and the control characters, every other byte as it is.
void appendString(const std::string& text, QByteArray& out)
{
    if (!wellFormedUtf8(text)) {
        const std::string written = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
        out.append(written.data(), qsizetype(written.size()));
        return;
    }
    static constexpr char hex[] = "0123456789abcdef";
    out.append('"');
    const char* run = text.data();
    const char* const end = run + text.size();
    for (const char* p = run; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(run, qsizetype(p - run));
        run = p + 1;
        switch (c) {
        case '"': out.append("\\\"", 2); break;
        case '\\': out.append("\\\\", 2); break;
        case '\b': out.append("\\b", 2); break;
        case '\t': out.append("\\t", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\f': out.append("\\f", 2); break;
        case '\r': out.append("\\r", 2); break;
        default: {
            const char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(escaped, 6);
        }
        }
    }
    out.append(run, qsizetype(end - run));
    out.append('"');
}

void appendValue(const Json& value, QByteArray& out)
{
    switch (value.type()) {
    case Json::value_t::object: {
        out.append('{');
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out.append(',');
            first = false;
            appendString(it.key(), out);
            out.append(':');
            appendValue(it.value(), out);
        }
        out.append('}');
        break;
    }
    case Json::value_t::array: {
        out.append('[');
        bool first = true;
        for (const Json& element : value) {
            if (!first) out.append(',');
            first = false;
            appendValue(element, out);
        }
        out.append(']');
        break;
    }
    case Json::value_t::string: appendString(value.get_ref<const std::string&>(), out); break;
    default: {
        // Numbers, booleans and null are short; the serializer writes them as it always has.
        const std::string written = value.dump(-1, ' ', false, Json::error_handler_t::replace);
        out.append(written.data(), qsizetype(written.size()));
    }
    }
}

// What the value's strings hold, in bytes: most of what it writes, reserved at once so that a
// document of hundreds of megabytes is not copied again each time its buffer grows.
std::size_t stringBytes(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::object: {
        std::size_t total = 0;
        for (auto it = value.begin(); it != value.end(); ++it) total += it.key().size() + 4 + stringBytes(it.value());
        return total;
    }
    case Json::value_t::array: {
        std::size_t total = 0;
        for (const Json& element : value) total += 1 + stringBytes(element);
        return total;
    }
    case Json::value_t::string: return value.get_ref<const std::string&>().size() + 2;
    default: return 8;
    }
}

}  // namespace

QByteArray dumpReplacing(const Json& value)
{
    QByteArray out;
    const std::size_t expected = stringBytes(value);
    out.reserve(
        qsizetype(std::min<std::size_t>(expected + expected / 64 + 64, std::size_t(std::numeric_limits<qsizetype>::max() / 2))));
    appendValue(value, out);
    return out;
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

}  // namespace JsonIO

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
    if (value && value->is_number_integer() && !value->is_number_unsigned()) return okay(value->get<std::int64_t>());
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

}  // namespace JsonField
