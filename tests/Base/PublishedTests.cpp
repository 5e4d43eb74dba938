#include "Base/Published.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Published, NewSubscriberFirstReceivesTheCurrentValue)
{
    Published<int> value(3);
    std::vector<int> got;
    auto sub = value.subscribe([&](const int& v) { got.push_back(v); });
    value = 4;
    EXPECT_EQ(got, (std::vector<int>{3, 4}));
}

TEST(Published, FiresBeforeStoring)
{
    Published<int> value(1);
    std::vector<std::pair<int, int>> seen;  // (delivered, stored at that moment)
    auto sub = value.subscribe([&](const int& v) { seen.emplace_back(v, value.value()); });
    value = 2;
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], std::make_pair(2, 1));
    EXPECT_EQ(value.value(), 2);
}

TEST(Published, DroppedSubscriptionsStopAndMaySelfCancelWhileNotified)
{
    Published<int> value(0);
    int a = 0, b = 0;
    Published<int>::Subscription subA;
    subA = value.subscribe([&](const int&) {
        ++a;
        subA.cancel();  // cancel from inside the callback
    });
    {
        auto subB = value.subscribe([&](const int&) { ++b; });
        value = 1;
    }
    value = 2;
    EXPECT_EQ(a, 2);  // the replay, then the first set, during which it cancelled itself
    EXPECT_EQ(b, 2);  // replay and the first set, not the second
}
