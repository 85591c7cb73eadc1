/*
 * Checks the list of recent projects through its public calls: order, capacity, lookup, moving and
 * pruning. Most tests build a list, change it and compare the paths read back by index, newest
 * first. Only the pruning test touches the disk, in a temporary folder of its own.
 */
#include "common/shell/project_recents.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace bfs = boost::filesystem;
using Ple::ProjectRecents;

std::vector<std::string> entries(const ProjectRecents& r)
{
    std::vector<std::string> result;
    for (size_t i = 0; i < r.size(); ++i) {
        result.push_back(r.at(i).string());
    }
    return result;
}

// Adds the items from last to first, because each new path goes to the front; {"a", "b"} adds b,
// then a, and reads back as a, b.
ProjectRecents listOf(std::initializer_list<const char*> newestFirst)
{
    ProjectRecents r(20);
    std::vector<const char*> items(newestFirst);
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        r.add(*it);
    }
    return r;
}

TEST(ProjectRecents, AddInsertsFirstAndFindsListedPathsWhateverTheSeparators)
{
    ProjectRecents r = listOf({"/p/a.cvproj", "/p/b.cvproj"});
    // A listed path gives its present index and stays where it is; only a new one goes in at 0.
    EXPECT_EQ(r.add("/p/b.cvproj"), 1u);
    EXPECT_EQ(r.add("\\p\\b.cvproj"), 1u);
    EXPECT_EQ(entries(r), (std::vector<std::string>{"/p/a.cvproj", "/p/b.cvproj"}));
    EXPECT_EQ(r.add("/p/c.cvproj"), 0u);
    EXPECT_EQ(r.at(0), bfs::path("/p/c.cvproj"));
    // Letter case counts.
    EXPECT_EQ(r.add("/p/C.cvproj"), 0u);
    EXPECT_EQ(r.size(), 4u);
}

TEST(ProjectRecents, TheTwentyFirstPathDropsTheOldest)
{
    ProjectRecents r(20);
    for (int i = 0; i < 20; ++i) {
        r.add("/p/" + std::to_string(i));
    }
    EXPECT_EQ(r.add("/p/new"), 0u);
    EXPECT_EQ(r.size(), 20u);
    EXPECT_EQ(r.at(0), bfs::path("/p/new"));
    // The loop leaves /p/19 first and /p/0 last, so the new path pushes out /p/0 and /p/1 becomes
    // the last.
    EXPECT_EQ(r.at(19), bfs::path("/p/1"));
    EXPECT_EQ(r.indexOf("/p/0"), 20u);
}

TEST(ProjectRecents, MoveToFrontAndOutOfRangeIndices)
{
    struct Case {
        size_t index;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0, {"a", "b", "c", "d"}},
        {4, {"a", "b", "c", "d"}},
        {99, {"a", "b", "c", "d"}},
        {2, {"c", "a", "b", "d"}},
        {3, {"d", "a", "b", "c"}},
    };
    for (const Case& c : cases) {
        ProjectRecents r = listOf({"a", "b", "c", "d"});
        r.moveToFront(c.index);
        EXPECT_EQ(entries(r), c.expected) << c.index;
    }
    ProjectRecents r = listOf({"a"});
    EXPECT_TRUE(r.at(1).empty());
    EXPECT_TRUE(r.at(1000).empty());
    EXPECT_FALSE(r.exists(1));
}

TEST(ProjectRecents, RemoveMissingKeepsExistingFilesAndFoldersInOrder)
{
    const bfs::path dir = bfs::temp_directory_path() / bfs::unique_path("corvane-recents-%%%%%%");
    bfs::create_directories(dir / "folder");
    std::ofstream(dir / "one.cvproj") << "x";
    ProjectRecents r(20);
    r.add(dir / "folder");
    r.add(dir / "missing2.cvproj");
    r.add(dir / "missing1.cvproj");
    r.add(dir / "one.cvproj");
    // The last added comes first: one.cvproj, missing1, missing2, folder, so indices 0 and 3
    // exist.
    EXPECT_TRUE(r.exists(0));
    EXPECT_FALSE(r.exists(1));
    EXPECT_TRUE(r.exists(3));
    EXPECT_EQ(r.removeMissing(), 2u);
    EXPECT_EQ(entries(r), (std::vector<std::string>{(dir / "one.cvproj").string(), (dir / "folder").string()}));
    ProjectRecents empty(20);
    EXPECT_EQ(empty.removeMissing(), 0u);
    // EXPECT checks go on after a failure, so a failed one still reaches this clean-up.
    bfs::remove_all(dir);
}

} // namespace
