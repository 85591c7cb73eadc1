#include "utils/containers/index_of_or_append.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A value met again keeps its first index; a new one goes to the end; repeats are not added.
TEST(IndexOfOrAppend, FirstIndexOrTheNewLastOne)
{
    std::vector<std::string> textures{"a.png", "b.png", "a.png"};
    EXPECT_EQ(utils::indexOfOrAppend(textures, std::string("a.png")), 0u);
    EXPECT_EQ(utils::indexOfOrAppend(textures, std::string("b.png")), 1u);
    EXPECT_EQ(utils::indexOfOrAppend(textures, std::string("c.png")), 3u);
    EXPECT_EQ(utils::indexOfOrAppend(textures, std::string("c.png")), 3u);
    EXPECT_EQ(textures, (std::vector<std::string>{"a.png", "b.png", "a.png", "c.png"}));

    std::vector<int> empty;
    EXPECT_EQ(utils::indexOfOrAppend(empty, 7), 0u);
    EXPECT_EQ(empty, std::vector<int>{7});
}
