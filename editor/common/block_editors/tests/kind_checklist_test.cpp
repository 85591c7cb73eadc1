// The README's "Adding a block kind" checklist against the tree (suite KindChecklist): every file
// it names exists, and every list it names ("its line in `...`", "its rows in `...`") holds what it
// owes every kind of the list: its row, or what the row makes (the registry's block, the kind's
// editor); a list it names is one this test knows how to read, and every list this test knows is
// named there; every test and every name of the code it gives is defined in the tree, and its
// example of a row's declared difference names the fields of the table's Allowed in their order.
#include "common/block_editors/create_editor.h"

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/testing/export_kinds.h"
#include "utils/hash/hashed_string.h"

#include <boost/filesystem/operations.hpp>
#include <boost/range/iterator_range.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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

// ---- Kind checklist ----

namespace KindChecklistTests {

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

// What the text gives in backquotes, in its order.
std::vector<std::string> quotedTokens(const std::string& text)
{
    static const std::regex quoted("`([^`]+)`");
    std::vector<std::string> tokens;
    for (std::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it) {
        tokens.push_back((*it)[1]);
    }
    return tokens;
}

// The paths in backquotes that name a file or a folder of the tree ("a/b.h", "a/b.{h,cpp}",
// "a/images/"); a folder's name alone ("func/") and a file's name alone are not paths.
std::vector<std::string> pathsNamed(const std::string& text)
{
    static const std::regex path("[A-Za-z0-9_.{},/-]+");
    std::vector<std::string> paths;
    for (const std::string& token : quotedTokens(text)) {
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

// The first group of every match of the pattern in the text.
std::set<std::string> groupsMatched(const std::string& text, const std::regex& pattern)
{
    std::set<std::string> groups;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        groups.insert((*it)[1]);
    }
    return groups;
}

// The paths the checklist names as lists of kinds: "line in `...`", "row in `...`", "rows in `...`"
// before a path of the tree (a file's name alone refers to a list named before).
std::set<std::string> listsNamed(const std::string& text)
{
    static const std::regex list("(?:line|row|rows) in\\s+`([^`]*/[^`]*)`");
    return groupsMatched(text, list);
}

// The files the checklist names, and those of the folders it names.
std::vector<fs::path> filesNamed(const std::string& text)
{
    std::vector<fs::path> files;
    for (const std::string& path : pathsNamed(text)) {
        if (fs::is_regular_file(Root / path)) {
            files.push_back(Root / path);
        } else if (fs::is_directory(Root / path)) {
            for (const fs::directory_entry& entry : boost::make_iterator_range(fs::directory_iterator(Root / path), {})) {
                if (fs::is_regular_file(entry.path())) {
                    files.push_back(entry.path());
                }
            }
        }
    }
    return files;
}

// The names of the code the checklist gives in backquotes, each as it is defined:
// `PlmTest::everyKind` everyKind, `allFamilies()` allFamilies, `OfTypes<BlockFuncLerp>` OfTypes. A
// path, a file's or a test's name, a placeholder (`check<Name>`) and a word of prose (`sin`) are
// none.
std::set<std::string> codeNamed(const std::string& text)
{
    static const std::regex code("[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*(\\(\\)|<[A-Za-z0-9_:]+>)?");
    std::set<std::string> names;
    for (const std::string& token : quotedTokens(text)) {
        const bool looksLikeCode = token.find("::") != std::string::npos || token.find("()") != std::string::npos
                                   || std::any_of(token.begin(), token.end(), [](char c) { return std::isupper(c); });
        if (!looksLikeCode || !std::regex_match(token, code) || token.find("<Name>") != std::string::npos) {
            continue;
        }
        std::string name = token.substr(0, token.find_first_of("(<"));
        const size_t scope = name.rfind("::");
        names.insert(scope == std::string::npos ? name : name.substr(scope + 2));
    }
    return names;
}

// The tests the checklist names: `Suite.Case`, or `Suite.*` for every case of a suite.
std::set<std::string> testsNamed(const std::string& text)
{
    static const std::regex test("`([A-Z][A-Za-z0-9_]*\\.(?:\\*|[A-Z][A-Za-z0-9_]*))`");
    return groupsMatched(text, test);
}

// The tests the sources of the tree's test folders define, as "Suite.Case" and "Suite.*".
std::set<std::string> testsDefined()
{
    static const std::regex test("\\b(?:TEST|TEST_F|TEST_P|TYPED_TEST)\\(\\s*(\\w+),\\s*(\\w+)\\)");
    std::set<std::string> tests;
    for (const char* top : {"libs", "runtime", "editor", "gpu33", "tools", "updater"}) {
        for (const fs::directory_entry& entry :
             boost::make_iterator_range(fs::recursive_directory_iterator(Root / top), {})) {
            const std::string path = entry.path().generic_string();
            if (entry.path().extension() != ".cpp" || path.find("/tests/") == std::string::npos) {
                continue;
            }
            const std::string text = textOf(entry.path());
            for (std::sregex_iterator it(text.begin(), text.end(), test), end; it != end; ++it) {
                tests.insert(std::string((*it)[1]) + "." + std::string((*it)[2]));
                tests.insert(std::string((*it)[1]) + ".*");
            }
        }
    }
    return tests;
}

// Whether the text holds the name as a word.
bool holdsWord(const std::string& text, const std::string& name)
{
    return std::regex_search(text, std::regex("\\b" + name + "\\b"));
}

// The fields an example of a declared difference sets, in its order: "{.reason = ..., .note = ...}".
std::vector<std::string> fieldsSet(const std::string& text)
{
    static const std::regex example("\\{\\s*\\.reason\\s*=[^}]*\\}");
    static const std::regex field("(?:\\{|,)\\s*\\.([A-Za-z_][A-Za-z0-9_]*)\\s*=");
    std::smatch found;
    if (!std::regex_search(text, found, example)) {
        return {};
    }
    const std::string fields = found[0];
    std::vector<std::string> names;
    for (std::sregex_iterator it(fields.begin(), fields.end(), field), end; it != end; ++it) {
        names.push_back((*it)[1]);
    }
    return names;
}

// The members of a struct of the text, in their order: "struct Name {" to "};", each "type name = ...;".
std::vector<std::string> membersOf(const std::string& text, const std::string& type)
{
    const size_t start = text.find("struct " + type + " {");
    if (start == std::string::npos) {
        return {};
    }
    const std::string body = text.substr(start, text.find("\n};", start) - start);
    static const std::regex member("\\n    [A-Za-z_][^;(]*[ >*&]([A-Za-z_][A-Za-z0-9_]*) = [^;]*;");
    std::vector<std::string> names;
    for (std::sregex_iterator it(body.begin(), body.end(), member), end; it != end; ++it) {
        names.push_back((*it)[1]);
    }
    return names;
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

TEST(KindChecklist, EveryTestItNamesIsDefined)
{
    const std::set<std::string> named = testsNamed(checklist());
    EXPECT_GE(named.size(), 4u);
    const std::set<std::string> defined = testsDefined();
    for (const std::string& test : named) {
        EXPECT_TRUE(defined.count(test)) << test;
    }
}

// A name of the code the checklist gives is defined, or at least used, in a file it names.
TEST(KindChecklist, EveryNameOfTheCodeItGivesIsInAFileItNames)
{
    const std::string text = checklist();
    std::vector<std::string> files;
    for (const fs::path& file : filesNamed(text)) {
        files.push_back(textOf(file));
    }
    const std::set<std::string> names = codeNamed(text);
    EXPECT_GE(names.size(), 10u);
    for (const std::string& name : names) {
        EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const std::string& f) { return holdsWord(f, name); }))
            << name;
    }
}

// The example of a declared difference compiles where a row is written: it sets fields of the
// table's Allowed in their order (as designated initializers must), and names a note that exists.
TEST(KindChecklist, TheExampleOfADeclaredDifferenceFitsTheTable)
{
    const std::string text = checklist();
    const std::vector<std::string> example = fieldsSet(text);
    ASSERT_FALSE(example.empty()) << "no example of a declared difference ({.reason = ...})";
    const std::vector<std::string> members
        = membersOf(textOf(Root / "libs/differential/tests/blocks/block_kinds_test.cpp"), "Allowed");
    ASSERT_FALSE(members.empty());
    auto at = members.begin();
    for (const std::string& field : example) {
        at = std::find(at, members.end(), field);
        EXPECT_TRUE(at != members.end()) << field << ": no field of Allowed, or out of their order "
                                     << testing::PrintToString(members);
    }
    std::smatch note;
    ASSERT_TRUE(std::regex_search(text, note, std::regex("\\.note = NoteCode::([A-Za-z]+)")));
    EXPECT_TRUE(holdsWord(textOf(Root / "libs/exporters/gpu33/compile/validation.h"), std::string(note[1]) + " = "))
        << note[1];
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

// The names of the code, the tests and an example's fields as the test reads them.
TEST(KindChecklist, NamesTestsAndFieldsAreReadFromTheText)
{
    const std::string text = "`PlmTest::everyKind`, `allFamilies()`, `OfTypes<BlockFuncLerp>`, `KIND`, `kindNotes`, "
                             "`check<Name>`, `sin`, `func_lerp`, `a/b.h`, `kind_faces.txt`, `FuncPure.*`, "
                             "`KindChecklist.EveryFileItNamesExists`, `{x}`.\n\n    {.reason = \"a, b\",\n"
                             "     .note = NoteCode::Precision, .steps = 0}\n";
    EXPECT_EQ(codeNamed(text), (std::set<std::string>{"everyKind", "allFamilies", "OfTypes", "KIND", "kindNotes"}));
    EXPECT_EQ(testsNamed(text), (std::set<std::string>{"FuncPure.*", "KindChecklist.EveryFileItNamesExists"}));
    EXPECT_EQ(fieldsSet(text), (std::vector<std::string>{"reason", "note", "steps"}));
    EXPECT_EQ(membersOf("struct Allowed {\n    const char* reason = nullptr;\n    // x\n    std::optional<N> note = {};\n"
                        "    uint32_t steps = Steps;\n};\n",
                        "Allowed"),
              (std::vector<std::string>{"reason", "note", "steps"}));
}

} // namespace KindChecklistTests

} // namespace
