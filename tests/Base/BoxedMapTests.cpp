#include "Base/BoxedMap.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using Names = std::map<std::string, std::string>;

TEST(BoxedMap, EmptyBoxReadsAsAnEmptyMapAndCopiesAreDeep)
{
    static_assert(sizeof(BoxedMap<Names>) == sizeof(void*));
    BoxedMap<Names> box;
    EXPECT_TRUE(box.empty());
    EXPECT_EQ(box.find("a"), box.end());
    EXPECT_EQ(box, Names());
    EXPECT_EQ(box.begin(), box.end());

    box = {{"a", "1"}, {"b", "2"}};
    BoxedMap<Names> copy = box;
    copy["a"] = "changed";
    EXPECT_EQ(box.find("a")->second, "1");
    EXPECT_EQ(copy.size(), 2u);
    EXPECT_FALSE(copy == box);

    // Emptied by erasing, clearing or assigning an empty map: equal to a box never filled.
    EXPECT_EQ(copy.erase("a") + copy.erase("b") + copy.erase("missing"), 2u);
    EXPECT_EQ(copy, BoxedMap<Names>());
    box = Names();
    EXPECT_TRUE(box.empty());
    EXPECT_EQ(box, copy);
}
