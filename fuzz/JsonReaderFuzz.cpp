// JSON documents: the program's reader (its quick path for plain documents, the general parser for
// the rest) reads whatever the general parser reads the same, types and member order included,
// refuses what it refuses, and hands a list's elements over one by one exactly as it reads the
// whole list.
#include "Base/Json.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace {

bool same(const Json& a, const Json& b)
{
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto i = a.items().begin(), j = b.items().begin(); i != a.items().end(); ++i, ++j)
            if (i.key() != j.key() || !same(i.value(), j.value())) return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}

int depth(const Json& value)
{
    int deepest = 0;
    if (value.is_structured())
        for (const Json& element : value) deepest = std::max(deepest, depth(element));
    return value.is_structured() ? deepest + 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<Json> read = JsonIO::parse(text);
    const Json general = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!general.is_discarded() && JsonIO::isFinite(general) && depth(general) <= JsonIO::maxDepth) {
        if (!read || !same(*read, general)) std::abort();
    }
    // The general parser refuses such a number; the program reads it as null. Only a number with
    // an exponent or of more than 308 digits is one.
    std::size_t digits = 0, longestDigits = 0;
    for (const char c : text) {
        digits = c >= '0' && c <= '9' ? digits + 1 : 0;
        longestDigits = std::max(longestDigits, digits);
    }
    const bool mayOverflow = text.find_first_of("eE") != std::string_view::npos || longestDigits > 308;
    if (general.is_discarded() && read && !mayOverflow) std::abort();

    std::vector<Json> elements;
    const JsonIO::ElementsResult result = JsonIO::parseElements(text, [&](Json& element) { elements.push_back(element); });
    if (read && read->is_array()) {
        if (result != JsonIO::ElementsResult::ok || !same(Json(elements), *read)) std::abort();
    } else if (read) {
        if (result != JsonIO::ElementsResult::notArray) std::abort();
    } else if (result == JsonIO::ElementsResult::ok) {
        std::abort();
    }
    return 0;
}
