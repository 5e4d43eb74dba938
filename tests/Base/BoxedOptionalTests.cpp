#include "Base/BoxedOptional.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

TEST(BoxedOptional, IsOnePointerWide)
{
    static_assert(sizeof(BoxedOptional<std::string>) == sizeof(void*));
    BoxedOptional<std::string> absent;
    EXPECT_FALSE(absent.has_value());
    EXPECT_EQ(absent.value_or("fallback"), "fallback");
    EXPECT_THROW((void)absent.value(), std::bad_optional_access);
}

TEST(BoxedOptional, CopiesAreIndependent)
{
    BoxedOptional<std::string> a = std::string("one");
    BoxedOptional<std::string> b = a;
    *b += " two";
    EXPECT_EQ(*a, "one");
    EXPECT_EQ(*b, "one two");

    b = a;  // assignment over a present value
    EXPECT_EQ(*b, "one");
    b = std::nullopt;
    EXPECT_FALSE(b);
    EXPECT_TRUE(a);

    BoxedOptional<std::string> moved = std::move(a);
    EXPECT_EQ(*moved, "one");
}

TEST(BoxedOptional, ComparesAndConvertsLikeStdOptional)
{
    const BoxedOptional<std::string> present = std::string("x");
    const BoxedOptional<std::string> absent;
    const std::optional<std::string> same = "x", other = "y", none;
    struct Case {
        bool result, expected;
    };
    const Case cases[] = {
        {present == same, true},
        {present == other, false},
        {present == none, false},
        {absent == none, true},
        {absent == std::nullopt, true},
        {present == std::nullopt, false},
        {present == std::string("x"), true},
        {absent == std::string("x"), false},
        {present == absent, false},
        {absent == BoxedOptional<std::string>(), true},
        {same == present, true},
        {present != other, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].result, cases[i].expected) << "case " << i;

    const std::optional<std::string> back = present;
    EXPECT_EQ(back, same);
    const std::optional<std::string> backAbsent = absent;
    EXPECT_FALSE(backAbsent);
    BoxedOptional<std::string> fromOptional = other;
    EXPECT_EQ(*fromOptional, "y");
    fromOptional = none;
    EXPECT_FALSE(fromOptional);
}
