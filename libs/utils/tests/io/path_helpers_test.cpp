/*
 * Checks path helpers that work on the text alone, path queries that read the disk, and the
 * matching of numbered file names. The text-only tests run tables of inputs and expected results
 * and need no files. The disk tests share a fixture that gives each of them its own folder, in
 * which they create files and links before asking about them. The file name tests go from
 * splitting one name, through testing a name against a prefix and extension, to picking a whole
 * sequence out of a list.
 */
#include "utils/io/file_pattern.h"
#include "utils/io/path_helpers.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>

#include <gtest/gtest.h>

#include <set>

namespace fs = boost::filesystem;

namespace {

// A fresh folder under the system's temporary folder, removed with the fixture.
class PathQueries : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / fs::unique_path("utils-paths-%%%%-%%%%-%%%%");
        fs::create_directories(root);
        // The temporary folder may itself be reached through a link. Resolving it here lets the
        // tests compare results with paths built from root. It has to follow the creation, since
        // canonical fails on a path that does not exist.
        root = fs::canonical(root);
    }
    void TearDown() override { fs::remove_all(root); }

    // Creates the file and any folders missing above it, and returns its full path under root.
    fs::path touch(const fs::path& relative)
    {
        const fs::path p = root / relative;
        fs::create_directories(p.parent_path());
        // The unnamed stream is closed at the end of this statement, so the file is complete on
        // disk before the path is returned.
        fs::ofstream(p) << "x";
        return p;
    }

    fs::path root;
};

} // namespace

TEST(PathHelpers, NormalizesLexically)
{
    // A ".." removes the name before it. In "a/../../x" the first one removes "a" and the second
    // has nothing left to remove, so it stays: "../x". Directly below the root it is dropped
    // instead, so "/../a" gives "/a". Backslashes count as separators.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a/./b/../c", "a/c"},
        {"a/../../x", "../x"},
        {"../../a", "../../a"},
        {"/proj/effects/../textures/./t.png", "/proj/textures/t.png"},
        {"/../a", "/a"},
        {"a/b/..", "a"},
        {"a/..", ""},
        {"a\\b\\..\\c", "a/c"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utils::normalizePath(c.in).generic_string(), c.out) << c.in;
    }
}

TEST(PathHelpers, MakesRelativePaths)
{
    // From "/proj/a/b" to "/other" no folder is shared, so three ".." climb to the root before
    // "other" is added. Equal paths give an empty path, which differs from no result; that is
    // reserved for mixing an absolute and a relative path.
    const struct {
        const char* base;
        const char* path;
        const char* relative; // nullptr: none
    } cases[] = {
        {"/proj/effects", "/proj/textures/t.png", "../textures/t.png"},
        {"/proj", "/proj/export/web", "export/web"},
        {"/proj", "/proj", ""},
        {"/proj/a/b", "/other", "../../../other"},
        {"/proj/./x/..", "/proj/y", "y"},
        {"/Proj", "/proj/x", "../proj/x"},
        {"\\proj\\effects", "\\proj\\t.png", "../t.png"},
        {"proj", "/proj/x", nullptr},
        {"/proj", "x", nullptr},
    };
    for (const auto& c : cases) {
        const auto result = utils::makeRelativePath(c.base, c.path);
        if (c.relative) {
            // Stops the test before an empty optional would be dereferenced below.
            ASSERT_TRUE(result) << c.base << " " << c.path;
            EXPECT_EQ(result->generic_string(), c.relative) << c.base << " " << c.path;
        } else {
            EXPECT_FALSE(result) << c.base << " " << c.path;
        }
    }
}

TEST(PathHelpers, MakesAbsolutePaths)
{
    EXPECT_EQ(utils::makeAbsolutePath("t.png", "/proj").generic_string(), "/proj/t.png");
    EXPECT_EQ(utils::makeAbsolutePath("/x.png", "/proj").generic_string(), "/x.png");
    EXPECT_EQ(utils::makeAbsolutePath("textures\\t.png", "/proj").generic_string(), "/proj/textures/t.png");
    // The ".." stays in the result: the path is joined to its base but not normalized.
    EXPECT_EQ(utils::makeAbsolutePath("../t.png", "/proj/fx").generic_string(), "/proj/fx/../t.png");
}

TEST_F(PathQueries, ReadTheDisk)
{
    const fs::path file = touch("tex/Frame.png");
    const fs::path dir = root / "tex";

    EXPECT_TRUE(utils::isDirectory(dir));
    EXPECT_FALSE(utils::isDirectory(file));
    EXPECT_FALSE(utils::isDirectory(root / "missing"));
    EXPECT_FALSE(utils::isDirectory(file / "below-a-file")); // status fails: not a directory
    EXPECT_TRUE(utils::isRegularFile(file));
    EXPECT_FALSE(utils::isRegularFile(dir));
    EXPECT_FALSE(utils::isRegularFile(root / "missing"));

    EXPECT_EQ(utils::canonicalPath("tex/../tex/Frame.png", root), file);
    // An absolute path ignores the base, so the base need not exist.
    EXPECT_EQ(utils::canonicalPath(file, "/elsewhere"), file);
    EXPECT_FALSE(utils::canonicalPath("tex/none.png", root));
    EXPECT_FALSE(utils::canonicalPath("tex/Frame.png/x", root));
    fs::create_directory_symlink(dir, root / "link");
    EXPECT_EQ(utils::canonicalPath("link/Frame.png", root), file);

    EXPECT_TRUE(utils::existsWithExactCase(file));
    EXPECT_TRUE(utils::existsWithExactCase(dir));
    // Must be false even on a file system that ignores case, where this spelling would open the
    // file.
    EXPECT_FALSE(utils::existsWithExactCase(root / "tex/frame.png"));
    EXPECT_FALSE(utils::existsWithExactCase(root / "tex/missing.png"));
    // Listed through a link, the spelling differs from the canonical path.
    EXPECT_FALSE(utils::existsWithExactCase(root / "link/Frame.png"));
    // The current folder belongs to the whole process, so it is put back before the fixture
    // removes the tree. The check between uses EXPECT, which lets the restoring line run even on
    // failure. A bare relative name is refused although the file is there.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    EXPECT_FALSE(utils::existsWithExactCase("Frame.png"));
    fs::current_path(cwd);
}

TEST_F(PathQueries, InsideAFolderOnlyWhenTheResolvedPathIs)
{
    const fs::path textures = root / "textures";
    touch("textures/sub/a.png");
    touch("secret.png");
    // This link leads to the parent of textures, so "up/secret.png" looks as if it were below
    // textures but is really root's secret.png.
    fs::create_directory_symlink(root, textures / "up");
    fs::create_directory_symlink(textures / "sub", textures / "inner");
    fs::create_symlink(root / "secret.png", textures / "secret.png");
    fs::create_symlink(root / "none.png", textures / "dangling.png");
    fs::create_symlink(textures / "sub" / "a.png", textures / "alias.png");
    fs::create_directory_symlink(textures, root / "textures link");

    // In "sub/../../secret.png" the first ".." returns to textures and the second to root, so the
    // file lies outside although the text begins with the folder.
    const struct {
        fs::path path;
        bool inside;
    } cases[] = {
        {textures / "sub/a.png", true},
        {textures / "sub/new/b.png", true},     // not there yet
        {textures / "inner/a.png", true},       // a link that stays inside
        {textures / "alias.png", true},
        {textures / "up/secret.png", false},    // a folder link that leaves
        {textures / "up/new/x.png", false},     // the same, for a path still to be made
        {textures / "secret.png", false},       // a file link that leaves
        {textures / "dangling.png", false},     // a link to nothing: writing through it would leave
        {textures / "sub/../../secret.png", false},
        {textures, false},                      // the folder itself is not below it
        {root / "secret.png", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utils::isInsideFolder(c.path, textures), c.inside) << c.path;
    }
    // A folder still to be made, written with a trailing separator.
    EXPECT_TRUE(utils::isInsideFolder(root / "assets/new/a.png", root / "assets/"));
    // A folder reached through a link is the folder it leads to.
    EXPECT_TRUE(utils::isInsideFolder(textures / "sub/a.png", root / "textures link"));
    // Both sides are resolved first: the folder becomes textures, and "up" leads out of it to
    // root.
    EXPECT_FALSE(utils::isInsideFolder(textures / "up/secret.png", root / "textures link"));
}

TEST(FilePattern, ParsesNames)
{
    // The extension starts at the last dot, and the digits just before it are cut from the prefix:
    // "a.b12.png" gives "a.b" and ".png". A name with nothing before its only dot yields empty
    // parts and is not numbered.
    const struct {
        const char* name;
        const char* prefix;
        const char* extension;
        bool numbered;
    } cases[] = {
        {"frame0012.png", "frame", ".png", true},
        {"0001.tga", "", ".tga", true},
        {"logo.png", "logo", ".png", false},
        {"shot12", "shot", "", true},
        {"a.b12.png", "a.b", ".png", true},
        {".png", "", "", false},
        {"", "", "", false},
    };
    for (const auto& c : cases) {
        const utils::FilePattern p = utils::parseFilePattern(c.name);
        EXPECT_EQ(p.prefix, c.prefix) << c.name;
        EXPECT_EQ(p.extension, c.extension) << c.name;
        EXPECT_EQ(p.numbered, c.numbered) << c.name;
    }
}

TEST(FilePattern, FitsOnlyDigitsBetweenPrefixAndExtension)
{
    EXPECT_TRUE(utils::fitsFilePattern("img_07.png", "img_", ".png"));
    EXPECT_TRUE(utils::fitsFilePattern("12", "", ""));
    // At least one digit is required between prefix and extension.
    EXPECT_FALSE(utils::fitsFilePattern("img_.png", "img_", ".png"));
    EXPECT_FALSE(utils::fitsFilePattern("img_08.PNG", "img_", ".png"));
    EXPECT_FALSE(utils::fitsFilePattern("img_0a.png", "img_", ".png"));
    EXPECT_FALSE(utils::fitsFilePattern("IMG_01.png", "img_", ".png"));
    EXPECT_FALSE(utils::fitsFilePattern("img_01.png.bak", "img_", ".png"));
}

TEST(FilePattern, MatchesSequences)
{
    const std::vector<std::string> names = {"img_10.png", "img_07.png", "img_7.png",  "img_.png",
                                            "img_08.PNG", "other_01.png", "img_9.png"};
    const auto frames = utils::matchFilePattern("img_07.png", names);
    // The checks below index up to frames[3], so a wrong size has to end the test here.
    ASSERT_EQ(frames.size(), 4u);
    // 07 and 7 are the same number, so their order is left open and the first two are compared as
    // a set. After them 9 comes before 10, by value; sorted as text, 10 would come first.
    EXPECT_EQ(std::set<std::string>(frames.begin(), frames.begin() + 2), (std::set<std::string>{"img_07.png", "img_7.png"}));
    EXPECT_EQ(frames[2], "img_9.png");
    EXPECT_EQ(frames[3], "img_10.png");

    // A name without a number matches only itself, with case respected.
    EXPECT_EQ(utils::matchFilePattern("logo.png", {"a.png", "logo.png"}), std::vector<std::string>{"logo.png"});
    EXPECT_TRUE(utils::matchFilePattern("logo.png", {"a.png", "Logo.png"}).empty());
    EXPECT_TRUE(utils::matchFilePattern("f1.png", {}).empty());
}
