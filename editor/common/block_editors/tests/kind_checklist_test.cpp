// The README's "Adding a block kind" checklist against the tree: every file it names exists, and
// every list it names ("its line in `...`", "its rows in `...`") holds what it owes every kind of
// the list: its row, or what the row makes (the registry's block, the kind's editor);
// a list it names is one this test knows how to read, and every list this test knows is named there.
#include "common/block_editors/create_editor.h"

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/testing/export_kinds.h"
#include "utils/hash/hashed_string.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <typeindex>
#include <vector>

namespace {

namespace fs = boost::filesystem;

const fs::path Root(CORVANE_SOURCE_DIR);

std::string textOf(const fs::path& path)
{
    std::ifstream stream(path.string(), std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The checklist: the README's section "Adding a block kind", up to the next section.
std::string checklist()
{
    const std::string readme = textOf(Root / "README.md");
    const size_t start = readme.find("\n## Adding a block kind\n");
    if (start == std::string::npos) {
        return {};
    }
    const size_t end = readme.find("\n## ", start + 1);
    return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The paths in backquotes that name a file or a folder of the tree ("a/b.h", "a/b.{h,cpp}",
// "a/images/"); a folder's name alone ("func/") and a file's name alone are not paths.
std::vector<std::string> pathsNamed(const std::string& text)
{
    static const std::regex quoted("`([^`]+)`");
    static const std::regex path("[A-Za-z0-9_.{},/-]+");
    std::vector<std::string> paths;
    for (std::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it) {
        const std::string token = (*it)[1];
        const size_t slash = token.find('/');
        if (!std::regex_match(token, path) || slash == std::string::npos || slash + 1 == token.size()) {
            continue;
        }
        const size_t open = token.find('{');
        const size_t close = token.find('}');
        if (open == std::string::npos || close == std::string::npos || close < open) {
            paths.push_back(token);
            continue;
        }
        std::stringstream alternatives(token.substr(open + 1, close - open - 1));
        for (std::string each; std::getline(alternatives, each, ',');) {
            paths.push_back(token.substr(0, open) + each + token.substr(close + 1));
        }
    }
    return paths;
}

// The paths the checklist names as lists of kinds: "line in `...`", "row in `...`", "rows in `...`"
// before a path of the tree (a file's name alone refers to a list named before).
std::set<std::string> listsNamed(const std::string& text)
{
    static const std::regex list("(?:line|row|rows) in\\s+`([^`]*/[^`]*)`");
    std::set<std::string> lists;
    for (std::sregex_iterator it(text.begin(), text.end(), list), end; it != end; ++it) {
        lists.insert((*it)[1]);
    }
    return lists;
}

// What a list owes a kind; empty when it holds the kind's row, else what is missing.
using KindCheck = std::function<std::string(const PlmTest::KindEntry& kind, const std::string& listText)>;

// Whether a line of the text starts a row of a table keyed by saved names: `{"name"` or
// `{"name variant"`, after blanks or a call's opening (`r.push_back({"name", ...`).
bool holdsRow(const std::string& text, const std::string& name)
{
    const std::regex row("(^|\\n)[ \\t]*(?:[A-Za-z_.]+\\()?\\{\"" + name + "[\" ]");
    return std::regex_search(text, row);
}

// Whether the record holds a section headed by the name ("[loaded func_lerp_float]").
bool holdsSection(const std::string& text, const std::string& header)
{
    return text.find("\n" + header + "\n") != std::string::npos || text.starts_with(header + "\n");
}

// A table of cases keyed by the kinds' saved names.
std::string rowOfTheKind(const PlmTest::KindEntry& kind, const std::string& listText)
{
    return holdsRow(listText, kind.name) ? std::string() : "no row of the kind";
}

// Every list the checklist may name as one a kind owes a line or rows to, with what it owes.
const std::map<std::string, KindCheck>& knownLists()
{
    static const std::map<std::string, KindCheck> lists{
        {"libs/particle_layout_model/blocks/block_kinds.h",
         [](const PlmTest::KindEntry& kind, const std::string&) -> std::string {
             const std::unique_ptr<Plm::Block> loaded = Plm::BlockRegistry::instance().create(
                 utils::HashedString(kind.name));
             if (!loaded || std::type_index(typeid(*loaded)) != kind.type) {
                 return "the registry does not make it by its name";
             }
             return {};
         }},
        {"editor/common/block_editors/create_editor.cpp",
         [](const PlmTest::KindEntry& kind, const std::string&) -> std::string {
             const std::unique_ptr<Plm::Block> block = kind.make();
             const Ple::Be::EditorRow* row = Ple::Be::findEditorRow(*block);
             if (!row) {
                 return "no row";
             }
             if (!block->props().empty() && !row->make && !row->editedAbove) {
                 return "settings and no editor";
             }
             return {};
         }},
        {"editor/common/block_renderers/tests/kind_faces.txt",
         [](const PlmTest::KindEntry& kind, const std::string& listText) -> std::string {
             return holdsSection(listText, "[loaded " + std::string(kind.name) + "]") ? std::string()
                                                                                      : "no face of the kind";
         }},
        {"editor/common/block_editors/tests/block_editors_test.cpp",
         [](const PlmTest::KindEntry& kind, const std::string& listText) -> std::string {
             // The rows of a kind whose editor this library makes.
             const std::unique_ptr<Plm::Block> block = kind.make();
             const Ple::Be::EditorRow* row = Ple::Be::findEditorRow(*block);
             if (!row || !row->make) {
                 return {};
             }
             return rowOfTheKind(kind, listText);
         }},
        {"libs/differential/tests/blocks/block_kinds_test.cpp", rowOfTheKind},
    };
    return lists;
}

TEST(KindChecklist, EveryFileItNamesExists)
{
    const std::string text = checklist();
    ASSERT_FALSE(text.empty()) << "no section \"Adding a block kind\" in the README";
    const std::vector<std::string> paths = pathsNamed(text);
    EXPECT_FALSE(paths.empty());
    for (const std::string& path : paths) {
        EXPECT_TRUE(path.ends_with('/') ? fs::is_directory(Root / path) : fs::exists(Root / path)) << path;
    }
}

TEST(KindChecklist, EveryListItNamesHoldsEveryKind)
{
    const std::set<std::string> named = listsNamed(checklist());
    for (const std::string& list : named) {
        EXPECT_TRUE(knownLists().count(list)) << "a list this test cannot read: " << list;
    }
    for (const auto& [list, check] : knownLists()) {
        SCOPED_TRACE(list);
        EXPECT_TRUE(named.count(list)) << "the checklist does not name it";
        const std::string listText = textOf(Root / list);
        ASSERT_FALSE(listText.empty());
        for (const PlmTest::KindEntry& kind : PlmTest::everyKind()) {
            const std::string missing = check(kind, listText);
            EXPECT_TRUE(missing.empty()) << kind.name << ": " << missing;
        }
    }
}

// The checklist's paths and lists as the test reads them, in its prose and in its table's cells.
TEST(KindChecklist, PathsAndListsAreReadFromBackquotes)
{
    const std::string text = "The op `runtime/a/b.h` and its line in `libs/x/list.h`; its rows in `t/c.{h,cpp}`, the "
                             "family `func/`, the file `name.txt`, the folder `a/images/`, `F(x, y)`, its line in "
                             "`list.h`.\n| Model | the block `m/b.{h,cpp}` | its line in `m/kinds.h` | its cases in "
                             "`m/t.cpp` | |\n";
    EXPECT_EQ(pathsNamed(text), (std::vector<std::string>{"runtime/a/b.h", "libs/x/list.h", "t/c.h", "t/c.cpp",
                                                          "a/images/", "m/b.h", "m/b.cpp", "m/kinds.h", "m/t.cpp"}));
    EXPECT_EQ(listsNamed(text), (std::set<std::string>{"libs/x/list.h", "t/c.{h,cpp}", "m/kinds.h"}));
}

// A kind's row is a row of the table, not its name anywhere: an include, a comment or a longer
// name does not stand for it.
TEST(KindChecklist, ARowIsARowOfTheTable)
{
    EXPECT_TRUE(holdsRow("const Case cases[] = {\n    {\"func_lerp_float\", 1},\n};", "func_lerp_float"));
    EXPECT_TRUE(holdsRow("    {\"func_move vec2\",\n     make},", "func_move"));
    EXPECT_TRUE(holdsRow("    r.push_back({\"func_noise\", \"additive\",", "func_noise"));
    EXPECT_FALSE(holdsRow("#include \"blocks/func/func_lerp_float.h\"\n", "func_lerp_float"));
    EXPECT_FALSE(holdsRow("// the row of func_lerp_float went\n", "func_lerp_float"));
    EXPECT_FALSE(holdsRow("    {\"func_transform3\", 1},\n", "func_transform"));
    EXPECT_FALSE(holdsRow("    f(a, {\"func_lerp_float\", 1});\n", "func_lerp_float"));
    EXPECT_TRUE(
        holdsSection("[preset func_lerp_float]\ncaption: x\n[loaded func_lerp_float]\n", "[loaded func_lerp_float]"));
    EXPECT_FALSE(holdsSection("[loaded func_lerp_float2]\n", "[loaded func_lerp_float]"));
}

} // namespace
