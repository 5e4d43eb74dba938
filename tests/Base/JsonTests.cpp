#include "Base/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using JsonField::Status;

namespace {
Json doc(const char* text) { return *JsonIO::parse(std::string_view(text)); }
} // namespace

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
        {"[1" "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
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
