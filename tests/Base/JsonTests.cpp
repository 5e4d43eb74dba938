#include "Base/Json.h"
#include "Base/JsonQuickWrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

using JsonField::Status;

namespace {
Json doc(const char* text) { return *JsonIO::parse(std::string_view(text)); }
}  // namespace

TEST(Json, KeepsMemberOrderAndExactIntegers)
{
    Json j = Json::object();
    j["zeta"] = 1;
    j["alpha"] = std::int64_t(9007199254740993);  // not representable as a double
    j["mid"] = QStringLiteral("中文");
    const auto bytes = JsonIO::dump(j);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, QByteArray(R"({"zeta":1,"alpha":9007199254740993,"mid":"中文"})"));
    const Json back = *JsonIO::parse(*bytes);
    EXPECT_EQ(JsonField::integer(back, "alpha").value, 9007199254740993);
    EXPECT_EQ(JsonField::string(back, "mid").value, QStringLiteral("中文"));
}

TEST(Json, RefusesToWriteNonFiniteNumbersAndBadText)
{
    Json j = Json::object({{"a", Json::array({1.0, std::numeric_limits<double>::infinity()})}});
    EXPECT_FALSE(JsonIO::dump(j).has_value());
    EXPECT_FALSE(JsonIO::dump(Json(std::nan(""))).has_value());
    EXPECT_FALSE(JsonIO::dump(Json(std::string("\xff\xfe"))).has_value());
    EXPECT_FALSE(JsonIO::parse(std::string_view("{\"a\":")).has_value());
    EXPECT_FALSE(JsonIO::parse(QByteArray()).has_value());
}

TEST(Json, FieldReadersTellMissingNullAndWrongTypeApart)
{
    const Json j = doc(R"({"t":true,"one":1,"n":null,"s":"x","i":3,"f":3.0,"half":3.5,"big":1e30,
                          "neg":-4,"u":18446744073709551615,"list":["a","b"],"mixed":["a",1],"o":{}})");
    struct Row {
        const char* what;
        Status status;
    };
    // booleans only from true/false
    EXPECT_EQ(JsonField::boolean(j, "t").value, true);
    EXPECT_EQ(JsonField::boolean(j, "one").status, Status::wrongType);
    EXPECT_EQ(JsonField::boolean(j, "s").status, Status::wrongType);
    EXPECT_EQ(JsonField::boolean(j, "n").status, Status::null);
    EXPECT_EQ(JsonField::boolean(j, "absent").status, Status::missing);
    // integers exact
    EXPECT_EQ(JsonField::integer(j, "i").value, 3);
    EXPECT_EQ(JsonField::integer(j, "f").value, 3);
    EXPECT_EQ(JsonField::integer(j, "neg").value, -4);
    EXPECT_EQ(JsonField::integer(j, "half").status, Status::wrongType);
    EXPECT_EQ(JsonField::integer(j, "big").status, Status::wrongType);
    EXPECT_EQ(JsonField::integer(j, "u").status, Status::wrongType);
    EXPECT_EQ(JsonField::integer(j, "t").status, Status::wrongType);
    // numbers from any number
    EXPECT_EQ(JsonField::number(j, "half").value, 3.5);
    EXPECT_EQ(JsonField::number(j, "i").value, 3.0);
    EXPECT_EQ(JsonField::number(j, "s").status, Status::wrongType);
    // strings, lists, objects
    EXPECT_EQ(JsonField::string(j, "i").status, Status::wrongType);
    EXPECT_EQ(JsonField::stringList(j, "list").value, (QStringList{"a", "b"}));
    EXPECT_EQ(JsonField::stringList(j, "mixed").status, Status::wrongType);
    EXPECT_TRUE(JsonField::object(j, "o").ok());
    EXPECT_EQ(JsonField::object(j, "list").status, Status::wrongType);
    EXPECT_TRUE(JsonField::array(j, "list").ok());
    // a member of something that is not an object is missing
    EXPECT_EQ(JsonField::integer(Json::array({1}), "i").status, Status::missing);
    EXPECT_EQ(JsonField::integer(j, "half").valueOr(9), 9);
}

TEST(Json, ANumberBeyondADoubleReadsAsNullAndLeavesTheRestAsWritten)
{
    struct Case {
        const char* text;
        const char* read;  // compact form of what was read
    };
    const Case cases[] = {
        {R"({"a":1e400,"b":2})", R"({"a":null,"b":2})"},
        {R"([-1e400,1.5E+309,1e308])", R"([null,null,1e+308])"},
        {R"([1e-400,0.0000e999999999999999999])", R"([0.0,0.0])"},  // below the smallest: zero
        {"[1"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000]",
         "[null]"},
        {R"({"s":"1e400 \" 1e400","t":[{"n":1e400}]})", R"({"s":"1e400 \" 1e400","t":[{"n":null}]})"},
    };
    for (const Case& c : cases) {
        const auto read = JsonIO::parse(std::string_view(c.text));
        ASSERT_TRUE(read) << c.text;
        EXPECT_EQ(read->dump(), c.read) << c.text;
    }
    // Damage around such a number is still refused.
    for (const char* bad : {R"({"a":1e400)", R"({"a":1e400e})", "[01e400]", "[1.e400]", "[-e400]", "[1e400.5]"})
        EXPECT_FALSE(JsonIO::parse(std::string_view(bad))) << bad;
}

TEST(Json, NestingIsBoundedSoDeepDocumentsAreRefusedQuickly)
{
    const auto nested = [](int depth, char open, char close) {
        return std::string(std::size_t(depth), open) + std::string(std::size_t(depth), close);
    };
    EXPECT_TRUE(JsonIO::parse(nested(JsonIO::maxDepth, '[', ']')));
    EXPECT_FALSE(JsonIO::parse(nested(JsonIO::maxDepth + 1, '[', ']')));
    EXPECT_FALSE(JsonIO::parse(nested(100'000, '[', ']')));
    std::string objects;
    for (int i = 0; i < 100'000; ++i) objects += R"({"a":)";
    EXPECT_FALSE(JsonIO::parse(objects + "1" + std::string(100'000, '}')));
    // Brackets inside strings are text.
    EXPECT_TRUE(JsonIO::parse("[\"" + std::string(100'000, '[') + "\"]"));
}

namespace {
// Same values, of the same types, with members in the same order.
bool sameJson(const Json& a, const Json& b)
{
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto i = a.items().begin(), j = b.items().begin(); i != a.items().end(); ++i, ++j)
            if (i.key() != j.key() || !sameJson(i.value(), j.value())) return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameJson(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}
}  // namespace

// Documents are read as the general JSON parser reads them, whichever way a reader takes:
// escapes, surrogates, duplicate keys, integers at the edges of 64 bits, damaged UTF-8, broken
// syntax, a list whose elements need the general parser in between.
TEST(Json, ReadsEveryDocumentAsTheGeneralParserDoes)
{
    const std::string documents[] = {
        R"([{"a":"x\"\\\/\b\f\n\r\t","b":"\u00e9\u4E2d\ud83d\ude00\u0000"}])",
        R"([{"k":1,"k":2,"j":3}])",
        R"([0,-0,18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809,1.5e3,-2.5E-3,1e-400,0.1])",
        "[\"中文 é 😀\"]",
        " \t\r\n[ 1 , [ ] , { } , \"\" , true , false , null ] \n",
        R"([[1,[2,{"a":[3]}]],{"b":{"c":null}}])",
        R"([{"k":1,"k":2},1e-400,{"x":"\ud83d\ude00"},"after",{"k":"],}","k":"[{"},2])",
        "\xEF\xBB\xBF[1]",
        R"({"a":1,"b":[true]})",
        R"("text")",
        "12",
        "[]",
        R"([1,])",
        R"([,1])",
        "[1] x",
        "[1",
        "[1 2]",
        R"(["a\u12"])",
        R"(["\ud800"])",
        R"(["\udc00"])",
        R"(["\ud800\u0041"])",
        "[\"tab\there\"]",
        "[\"\xC0\xAF\"]",
        "[\"\xED\xA0\x80\"]",
        "[\"\xF4\x90\x80\x80\"]",
        "[\"\xE4\xB8\"]",
        "[tru]",
        "[01]",
        "[1.]",
        "[-]",
        R"(["\x"])",
        R"([{"a" 1}])",
        R"([{"a":1,}])",
        "",
        std::string("[1]\0x]", 6),
        std::string("[1,\0]", 5),
        std::string("[\"a\0\"]", 6),
        std::string("7\0", 2) + std::string(300, '['),
        std::string("[{\"a\":1e400}\0\"]", 16),
    };
    for (const std::string& text : documents) {
        const Json expected = Json::parse(text, nullptr, /*allow_exceptions=*/false);
        const std::optional<Json> read = JsonIO::parse(std::string_view(text));
        ASSERT_EQ(read.has_value(), !expected.is_discarded()) << text;
        if (read) {
            EXPECT_TRUE(sameJson(*read, expected)) << text << " read as " << read->dump();
        }

        std::vector<Json> elements;
        const JsonIO::ElementsResult result = JsonIO::parseElements(text, [&](Json& e) { elements.push_back(e); });
        if (expected.is_discarded()) {
            EXPECT_EQ(result, JsonIO::ElementsResult::notJson) << text;
        } else if (!expected.is_array()) {
            EXPECT_EQ(result, JsonIO::ElementsResult::notArray) << text;
        } else {
            EXPECT_EQ(result, JsonIO::ElementsResult::ok) << text;
            EXPECT_TRUE(sameJson(Json(elements), expected)) << text << " read as " << Json(elements).dump();
        }
    }
    // The elements before the damage stay handed over.
    std::vector<Json> elements;
    const auto collect = [&](Json& e) { elements.push_back(e); };
    EXPECT_EQ(JsonIO::parseElements(R"([{"a":1},{"a":2} {"a":3}])", collect), JsonIO::ElementsResult::notJson);
    EXPECT_EQ(elements.size(), 2u);
    // A number beyond a double reads as null in a list's element too, and the depth counts the list.
    elements.clear();
    EXPECT_EQ(JsonIO::parseElements(R"([{"a":1e400,"b":"\u00e9"},2])", collect), JsonIO::ElementsResult::ok);
    EXPECT_EQ(Json(elements).dump(), R"([{"a":null,"b":"é"},2])");
    const auto nested = [](int depth) { return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']'); };
    EXPECT_EQ(JsonIO::parseElements("[" + nested(JsonIO::maxDepth - 1) + "]", collect), JsonIO::ElementsResult::ok);
    elements.clear();
    EXPECT_EQ(JsonIO::parseElements("[1," + nested(JsonIO::maxDepth) + "]", collect), JsonIO::ElementsResult::notJson);
    EXPECT_EQ(elements.size(), 1u);
    EXPECT_EQ(JsonIO::parseElements("[1,{\"a\":" + nested(JsonIO::maxDepth - 1) + ",\"b\":1e400}]", collect),
              JsonIO::ElementsResult::notJson);
}

// The quick writer gives what the serializer gives with invalid UTF-8 replaced, byte for byte:
// the history written by either reads the same, and a file written before stays as it was.
TEST(Json, TheQuickWriterWritesWhatTheSerializerWrites)
{
    const auto serialized = [](const Json& value) {
        const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
        return QByteArray(text.data(), qsizetype(text.size()));
    };
    std::vector<std::string> strings{"",
                                     "plain",
                                     "quote \" and \\ backslash",
                                     "\b\f\n\r\t",
                                     std::string("\0\x01\x1f\x7f", 4),
                                     "中文 и ελληνικά 😀",
                                     "\xC3\x28",
                                     "\xE0\x80\x80",
                                     "\xED\xA0\x80",
                                     "\xF4\x90\x80\x80",
                                     "\xF0\x9F\x98",
                                     "tail \xC2",
                                     "ok \xC2\xA0 then \xFF",
                                     "/",
                                     "</script>"};
    // Random bytes, biased towards the ones JSON escapes and those that start UTF-8 sequences.
    std::mt19937 random(20240517);
    const std::string alphabet("ab\"\\\n\x01\x1f\x7f\xC2\xA0\xE4\xB8\xAD\xF0\x9F\x98\x80\xED\xBF\xFF", 22);
    for (int i = 0; i < 2000; ++i) {
        std::string s;
        const int length = int(random() % 24);
        for (int k = 0; k < length; ++k) s += alphabet[random() % alphabet.size()];
        strings.push_back(s);
    }
    for (const std::string& s : strings) {
        const Json document = Json::object({{s, Json::array({s, 1, -2, 3.5, 1e300, true, nullptr, Json::object()})},
                                            {"empty", Json::array()},
                                            {"big", std::uint64_t(18446744073709551615ull)}});
        ASSERT_EQ(JsonIO::dumpReplacing(document), serialized(document)) << QByteArray::fromStdString(s).toHex().toStdString();
        ASSERT_EQ(JsonIO::dumpReplacing(Json(s)), serialized(Json(s)));
    }
    // A long text with escapes spread through it, as a history item holds.
    std::string longText;
    for (int i = 0; i < 200000; ++i) longText += (i % 97 == 0) ? "\n\"中\"\t" : "word ";
    const Json item = Json::object({{"text", longText}, {"id", "A"}});
    EXPECT_EQ(JsonIO::dumpReplacing(item), serialized(item));
}
