/*
 * Checks the file-local name scanner on source snippets held in memory, then the clash search on
 * small trees written to disk. The snippet tests compare kinds and names in order of appearance,
 * and a separate test covers line numbers. The disk tests build a temporary tree, fill it first,
 * and then pass a target list through the same reading and searching calls that the command-line
 * tool makes. Their expectations are whole formatted messages, so a change in wording, in sort
 * order or in reported lines fails them too.
 */
#include "file_local_names.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// "kind name" for each name, in order.
std::vector<std::string> namesOf(const std::string& text)
{
    std::vector<std::string> result;
    for (const FileLocal::Name& name : FileLocal::fileLocalNames(text)) {
        // The line number is left out here, so the case table can be edited without counting
        // lines.
        result.push_back(name.kind + " " + name.name);
    }
    return result;
}

// One snippet and what the scanner must return for it. The order of `expected` matters, because
// the vectors are compared element by element.
struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> expected;
};

// Most cases mix names that must be reported with look-alikes that must not. In
// StaticAndConstantsOutside, `Pointer` is left out because only the characters it points to are
// const, while `Names` is reported because its pointers are const as well; `Shared` and
// `Everywhere` are left out because extern and inline give them external linkage. Several cases
// end with a plain declaration, such as `afterMacro` or `last`, which shows that the scanner found
// its place again after the difficult text before it.
const Case Cases[] = {
    {"AnonymousNamespace",
     "namespace {\n"
     "int helper(int x) { return x + 1; }\n"
     "double scale = 2.0;\n"
     "struct Row { int a; };\n"
     "using Rows = std::vector<Row>;\n"
     "typedef int Count;\n"
     "enum class Mode : int { A, B };\n"
     "template <typename T> T twice(T v) { return v + v; }\n"
     "void declared(const Row&);\n"
     "}\n",
     {"function helper", "variable scale", "type Row", "alias Rows", "alias Count", "type Mode", "function twice",
      "function declared"}},
    {"InsideNamedNamespaces",
     "namespace Plm::Eg {\nnamespace {\nvoid a() {}\n} // namespace\nvoid b() {}\n}\n"
     "namespace Outer { namespace { namespace Inner { int c() { return 0; } } } }\n",
     {"function a", "function c"}},
    {"StaticAndConstantsOutside",
     "static int counter = 0;\n"
     "static void bump() { ++counter; }\n"
     "constexpr int Limit = 4;\n"
     "const QString Title = \"t\";\n"
     "const char* const Names[] = {\"a\", \"b\"};\n"
     "const char* Pointer = nullptr;\n"
     "extern const int Shared;\n"
     "inline constexpr int Everywhere = 1;\n"
     "int exported(int);\n"
     "void defined() {}\n",
     {"variable counter", "function bump", "variable Limit", "variable Title", "variable Names"}},
    {"BodiesAndMembersAreNotNames",
     "namespace {\n"
     "class Widget {\npublic:\n    static int count;\n    void paint() { int local = 0; (void)local; }\n};\n"
     "}\n"
     "void Widget::paint2() { static int calls = 0; }\n"
     "int Plm::value() { return 1; }\n"
     "Widget::Widget() : a_{1}, b_(2), c_{3} { int x = 0; }\n"
     "namespace { int after() { return 0; } }\n",
     {"type Widget", "function after"}},
    {"MacrosAndTests",
     "#define LOCAL_MACRO(x) (x)\n"
     "#define GONE 1\n"
     "#undef GONE\n"
     "namespace {\n"
     "TEST(Suite, Case) { EXPECT_EQ(1, 1); }\n"
     "INSTANTIATE_TEST_SUITE_P(All, Fixture, ::testing::Values(1, 2));\n"
     "}\n"
     "Q_DECLARE_METATYPE(Foo)\n"
     "namespace { int afterMacro() { return 2; } }\n",
     {"macro LOCAL_MACRO", "function afterMacro"}},
    {"DefaultArgumentsWithBraces",
     "namespace {\n"
     "int first(const Row& row = {}, int n = 2) { return n; }\n"
     "int second() { return 1; }\n"
     "}\n",
     {"function first", "function second"}},
    {"LiteralsAndComments",
     "namespace {\n"
     "const char* const Glsl = R\"glsl(void main() { namespace { } })glsl\";\n"
     "// int commented() {}\n"
     "/* namespace { int hidden; } */\n"
     "const char Brace = '{';\n"
     "constexpr int Big = 1'000'000;\n"
     "const glm::vec3 Origin(0.0f);\n"
     "int last() { return '}'; }\n"
     "}\n",
     {"variable Glsl", "variable Brace", "variable Big", "variable Origin", "function last"}},
    {"OperatorsAndLambdas",
     "namespace {\n"
     "bool operator==(const Row& a, const Row& b) { return a.a == b.a; }\n"
     "std::ostream& operator<<(std::ostream& out, const Row&) { return out; }\n"
     "const auto square = [](int x) { return x * x; };\n"
     "int afterLambda() { return square(2); }\n"
     "const std::vector<std::pair<int, int>> Pairs = {{1, 2}, {3, 4}};\n"
     "struct Point { int x; } origin;\n"
     "}\n",
     {"variable square", "function afterLambda", "variable Pairs", "type Point"}},
    {"AfterAFunctionTemplate",
     "namespace {\n"
     "template <class Kind>\nstd::unique_ptr<Block> make()\n{\n    return Kind::create();\n}\n"
     "const Row Rows[] = {{make<A>}};\n"
     "}\n",
     {"function make", "variable Rows"}},
    {"ExternCBlock",
     "extern \"C\" {\nint visible(int);\n}\n"
     "namespace { extern \"C\" int alsoHere(); }\n",
     {"function alsoHere"}},
};

TEST(FileLocalNames, NamesOfASource)
{
    for (const Case& c : Cases) {
        // Adds the case's name to a failure message, since every case fails at the same EXPECT
        // line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(namesOf(c.text), c.expected);
    }
}

TEST(FileLocalNames, LinesOfNames)
{
    const std::vector<FileLocal::Name> names = FileLocal::fileLocalNames(
        "// one\n#define A \\\n  2\nnamespace {\n/* two\nthree */\nint f();\n}\n");
    // Stops the test on a wrong count, because the indexing below would otherwise read past the
    // end.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].name, "A");
    EXPECT_EQ(names[0].line, 2);
    EXPECT_EQ(names[1].name, "f");
    EXPECT_EQ(names[1].line, 7);
}

// A throw-away tree of sources.
class Tree {
public:
    // Must run inside a test body, as the folder's name uses the running test's name. The process
    // id keeps parallel runs apart, but two trees alive in one test would share a folder, and the
    // second would delete the first's files.
    Tree()
        : root_(fs::temp_directory_path()
                / (std::string("file_local_names_") + ::testing::UnitTest::GetInstance()->current_test_info()->name()
                   + "_" + std::to_string(::getpid())))
    {
        // Clears what an interrupted run with the same process id may have left behind.
        fs::remove_all(root_);
    }
    ~Tree() { fs::remove_all(root_); }

    void write(const std::string& path, const std::string& text) const
    {
        // An ofstream creates no folders, so the parents have to exist first.
        fs::create_directories((root_ / path).parent_path());
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a later check reads it.
        std::ofstream(root_ / path) << text;
    }
    std::vector<FileLocal::Clash> check(const std::string& list) const
    {
        std::istringstream in(list);
        return FileLocal::findClashes(root_, FileLocal::readSources(in));
    }

private:
    fs::path root_;
};

// Two sources of one target with one helper: in a batch, a call of either file could reach the other's.
TEST(FileLocalNames, ClashesWithinATarget)
{
    Tree tree;
    // Types meet as errors or in different namespaces, and each PrintTo serves its file's types: no clash.
    tree.write("a/one.cpp", "namespace {\nvoid expressions(Builder& b) {}\nstruct Row {};\n"
                            "void PrintTo(const Row&, std::ostream*);\n}\n");
    tree.write("a/two.cpp", "namespace Other {\nnamespace {\n\nvoid expressions(Builder& b) {}\nstruct Row {};\n"
                            "void PrintTo(const Row&, std::ostream*);\n}\n}\n");
    // This `Limit` belongs to `tests` only, so it does not join the two in `other`: names are
    // compared within one target.
    tree.write("a/three.cpp", "static constexpr int Limit = 2;\n");
    // `expressions` is neither static nor in an anonymous namespace here, so it does not clash
    // with the one a/one.cpp brings into `other`.
    tree.write("b/four.cpp", "constexpr int Limit = 3;\nvoid expressions(Builder& b) {}\n");
    tree.write("b/five.cpp", "namespace { int Limit = 1; }\n");
    const std::vector<FileLocal::Clash> clashes = tree.check(
        "tests a/one.cpp\ntests a/two.cpp\ntests a/three.cpp\nother b/four.cpp\nother b/five.cpp\n"
        "other a/one.cpp\n");
    ASSERT_EQ(clashes.size(), 2u);
    EXPECT_EQ(FileLocal::format(clashes[0]),
              "other: `Limit` is file-local in b/five.cpp:1 (variable) and b/four.cpp:1 (variable)");
    EXPECT_EQ(FileLocal::format(clashes[1]),
              "tests: `expressions` is file-local in a/one.cpp:2 (function) and a/two.cpp:4 (function)");
}

TEST(FileLocalNames, UnreadableSourceIsReported)
{
    Tree tree;
    // Nothing was written to the tree, so the listed source does not exist. It must still yield an
    // entry, or a wrong path in the list would pass as having no clashes.
    const std::vector<FileLocal::Clash> clashes = tree.check("tests missing.cpp\n");
    ASSERT_EQ(clashes.size(), 1u);
    EXPECT_EQ(FileLocal::format(clashes[0]), "missing.cpp: cannot be read (target tests)");
}

} // namespace
