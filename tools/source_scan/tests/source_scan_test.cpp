// What the checks share, from a source's code up to the run of a check over a tree.
//
// Sections and their suites:
//   1. A source's code            SourceCode
//   2. Functions of a source      SourceFunctions
//   3. The tree's sources         SourceTree
//   4. Allowed places             AllowedPlaces

#include "source_scan/source_scan.h"
#include "source_scan/testing/scratch_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// ---- A source's code ----
// Comments out, string contents emptied, lines kept.

namespace CodeTests {

TEST(SourceCode, KeepsTheCodeAndItsLinesAlone)
{
    const struct {
        const char* text;
        const char* code;
    } cases[] = {
        {"f(); // g();\nh();", "f(); \nh();"},
        {"f(/* a\nb */ x);", "f(\n  x);"},
        {"s = \"fs::remove(a);\";", "s = \"S\";"},
        {"icon(\":/images/a.png\");", "icon(\"R\");"},
        {"c = '\"'; d = \"\\\"\";", "c = ' '; d = \"S\";"},
        {"s = R\"x(a \" b\n)x\"; t();", "s = \"S\"\n; t();"},
        {"auto R = 1;", "auto R = 1;"},
    };
    for (const auto& c : cases) {
        // The text is streamed so that a failure tells which row broke, as the rows share one
        // expectation.
        EXPECT_EQ(SourceScan::codeOf(c.text), c.code) << c.text;
    }
}

// Only commas outside nested brackets split the arguments: g(b, c), {d, e} and h[1] each stay
// whole. The blank after a comma is kept, so " g(b, c)" begins with one.
TEST(SourceCode, ReadsTheArgumentsOfACall)
{
    const std::string code = "f(a, g(b, c), {d, e}, h[1]);";
    // Offset 1 is the '(' right after the one-letter name f; argumentsAt is given the bracket, not
    // the name.
    EXPECT_EQ(SourceScan::argumentsAt(code, 1), (std::vector<std::string>{"a", " g(b, c)", " {d, e}", " h[1]"}));
    EXPECT_TRUE(SourceScan::argumentsAt("f()", 1).empty());
    // An unclosed call gives the same empty result as f(), so a caller can't tell the two apart by
    // the arguments alone.
    EXPECT_TRUE(SourceScan::argumentsAt("f(a, b", 1).empty()) << "not closed";
    EXPECT_TRUE(SourceScan::isCall({"path", "error"}));
    // A type followed by a name, as in "const char* name", marks a parameter of a declaration,
    // while bare names such as path and error pass as a call's arguments.
    EXPECT_FALSE(SourceScan::isCall({"const char* name"}));
}

// The code holds one line for each way a variable can get the type: by value, by pointer, as a
// reference parameter, in a unique_ptr, by new and by make_unique. The last two name QFile only on
// the right of the '=', so e and g are found by what they are given. The names come back in the
// order of the code.
TEST(SourceCode, FindsTheVariablesOfAType)
{
    const std::string code = "QFile a(path);\nQFile* b = open();\nvoid f(const QFile& c);\n"
                             "std::unique_ptr<QFile> d;\ne = new QFile(path);\nauto g = std::make_unique<QFile>(p);\n"
                             "QFileInfo info(path);\nQFile::remove(x);\n";
    // info and x are missing on purpose: QFileInfo only starts with the type's name, and
    // QFile::remove(x) uses the type as a scope without declaring anything.
    EXPECT_EQ(SourceScan::variablesOf(code, {"QFile"}), (std::vector<std::string>{"a", "b", "c", "d", "e", "g"}));
}

} // namespace CodeTests

// ---- Functions of a source ----
// The functions and classes a source defines or declares, named as the allowed places name them,
// with the lines they take.

namespace FunctionTests {

// The numbers at the right of the text are its own lines, and the expected spans refer to them, so
// a line added in the middle shifts every span after it. The text gathers shapes that are easy to
// misread: an anonymous namespace, a lambda at namespace level, a member initializer with braces,
// an operator, a linkage specification and a test macro.
TEST(SourceFunctions, NamesEachFunctionAndClassWithItsLines)
{
    const std::string text = "namespace Ple {\n"                                        // 1
                             "namespace {\n"                                            // 2
                             "int helper(int x)\n"                                      // 3
                             "{\n"                                                      // 4
                             "    return x;\n"                                          // 5
                             "}\n"                                                      // 6
                             "const auto make = [](int x) { return x; };\n"             // 7
                             "} // namespace\n"                                         // 8
                             "class Tree : public QTreeWidget {\n"                      // 9
                             "public:\n"                                                // 10
                             "    explicit Tree(QWidget* parent);\n"                    // 11
                             "    void refresh() { update(); }\n"                       // 12
                             "    bool operator==(const Tree& other) const;\n"          // 13
                             "};\n"                                                     // 14
                             "Tree::Tree(QWidget* parent)\n"                            // 15
                             "    : QTreeWidget(parent)\n"                              // 16
                             "    , rows_{1, 2}\n"                                      // 17
                             "{\n"                                                      // 18
                             "    refresh();\n"                                         // 19
                             "}\n"                                                      // 20
                             "} // namespace Ple\n"                                     // 21
                             "extern \"C\" int LLVMFuzzerTestOneInput(const char* d)\n" // 22
                             "{\n"                                                      // 23
                             "    return 0;\n"                                          // 24
                             "}\n"                                                      // 25
                             "TEST_F(Suite, Case)\n"                                    // 26
                             "{\n"                                                      // 27
                             "}\n";                                                     // 28
    std::vector<std::string> found;
    // functionsIn reads code, not raw text, so codeOf runs first. It keeps the lines, which is why
    // the spans still match the numbering of the text; the "C" of the linkage specification
    // arrives as "S".
    for (const SourceScan::FunctionSpan& span : SourceScan::functionsIn(SourceScan::codeOf(text))) {
        found.push_back(span.name + " " + std::to_string(span.firstLine) + "-" + std::to_string(span.lastLine));
    }
    EXPECT_EQ(found, (std::vector<std::string>{"Ple::helper 3-6", "Ple::Tree 9-14", "Ple::Tree::Tree 11-11",
                                               "Ple::Tree::refresh 12-12", "Ple::Tree::operator== 13-13",
                                               "Ple::Tree::Tree 15-20", "LLVMFuzzerTestOneInput 22-25",
                                               "TEST_F 26-28"}));
}

// The code has no comments or literals, so it goes to functionsIn without codeOf and the offsets
// can be checked against the same string. The spans come in the order of their heads: the class,
// the declaration inside it, then the definition outside.
TEST(SourceFunctions, ASpanHoldsItsKindAndWhereItsBodyLies)
{
    const std::string code = "class A {\n    void f();\n};\nvoid A::f()\n{\n    g();\n}\n";
    const std::vector<SourceScan::FunctionSpan> spans = SourceScan::functionsIn(code);
    // ASSERT ends the test here when the number differs, because the lines below index the vector.
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].kind, SourceScan::FunctionSpan::Class);
    EXPECT_EQ(spans[1].kind, SourceScan::FunctionSpan::Declaration);
    EXPECT_EQ(spans[1].open, std::string::npos);
    EXPECT_EQ(spans[2].kind, SourceScan::FunctionSpan::Function);
    // open and end are the offsets of the two braces themselves, so the length needs the + 1 to
    // take in the closing one.
    EXPECT_EQ(code.substr(spans[2].open, spans[2].end - spans[2].open + 1), "{\n    g();\n}");
    EXPECT_EQ(code.substr(spans[2].begin, 4), "void");
}

// A name matches only from a "::" boundary: "Downloader::download" is the end of the qualified
// text but cuts UpdateDownloader in two, so it fails. With a trailing "::" the name may be any
// whole scope around the function, outer (Ple::) or inner (UpdateDownloader::), and the same
// boundary rule turns down "Downloader::".
TEST(SourceFunctions, ANameIsTheFunctionsLastPartsOrAScopeAroundIt)
{
    const struct {
        const char* qualified;
        const char* name;
        bool names;
    } cases[] = {
        {"Ple::UpdateDownloader::download", "UpdateDownloader::download", true},
        {"Ple::UpdateDownloader::download", "Ple::UpdateDownloader::download", true},
        {"Ple::UpdateDownloader::download", "download", true},
        {"Ple::UpdateDownloader::download", "Downloader::download", false},
        {"Ple::UpdateDownloader::download", "UpdateDownloader::", true},
        {"Ple::UpdateDownloader::download", "Ple::", true},
        {"Ple::UpdateDownloader::download", "Downloader::", false},
        {"FileIoTests::TEST_F", "FileIoTests::", true},
        {"main", "main", true},
        // Named from the global namespace: whole, not by its end.
        {"Ple::UpdateDownloader::download", "::Ple::UpdateDownloader::download", true},
        {"Ple::UpdateDownloader::download", "::UpdateDownloader::download", false},
        {"Other::Ple::UpdateDownloader::download", "::Ple::UpdateDownloader::download", false},
        {"removeLog", "::removeLog", true},
        {"Log::removeLog", "::removeLog", false},
        {"Ple::UpdateDownloader::download", "::Ple::UpdateDownloader::", true},
        {"Other::Ple::UpdateDownloader::download", "::Ple::", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SourceScan::namesFunction(c.qualified, c.name), c.names) << c.qualified << " " << c.name;
    }
}

} // namespace FunctionTests

// ---- The tree's sources ----
// Every C and C++ source of the tree's folders, tools/ included, read once; the code that tests,
// measures or fuzzes only when a check reads it; the headers a source includes.

namespace TreeTests {

// Fourteen files are written. Seven are plain sources, one for each of seven extensions and spread
// over the six folders; four lie in folders for tests, testing, benchmarks and fuzzing. The last
// three must never come back: docs is not a source folder, .txt is not a source extension, and
// a.cpp.orig counts by its last extension.
TEST(SourceTree, ReadsEverySourceOfTheTreesFoldersOnce)
{
    ScanTest::ScratchTree tree;
    for (const char* file : {"libs/a/a.cpp", "libs/a/a.inl", "runtime/b.cxx", "editor/c.hpp", "updater/d.c",
                             "gpu33/e.hh", "tools/f/f.cc", "libs/a/tests/a_test.cpp", "editor/testing/kit.h",
                             "libs/a/benchmarks/bench.cpp", "libs/a/fuzz/fuzz.cpp", "docs/notes.cpp", "libs/a/notes.txt",
                             "libs/a/a.cpp.orig"}) {
        tree.write(file, "int x;\n");
    }
    // The lambda reads the tree anew for each setting. generic_string gives forward slashes on
    // every platform, so the expected paths hold on Windows too.
    const auto files = [&tree](bool withTestCode) {
        std::vector<std::string> found;
        for (const SourceScan::Source& source : SourceScan::readTree(tree.root(), withTestCode)) {
            // An EXPECT can stand in a lambda that returns a value, whereas a fatal ASSERT needs a
            // function returning void.
            EXPECT_EQ(source.text, "int x;\n");
            found.push_back(source.file.generic_string());
        }
        return found;
    };
    // The vectors are compared in order, so this checks the sorting, and that no file is read
    // twice, along with the choice of files.
    EXPECT_EQ(files(false), (std::vector<std::string>{"editor/c.hpp", "gpu33/e.hh", "libs/a/a.cpp", "libs/a/a.inl",
                                                      "runtime/b.cxx", "tools/f/f.cc", "updater/d.c"}));
    EXPECT_EQ(files(true), (std::vector<std::string>{"editor/c.hpp", "editor/testing/kit.h", "gpu33/e.hh",
                                                     "libs/a/a.cpp", "libs/a/a.inl", "libs/a/benchmarks/bench.cpp",
                                                     "libs/a/fuzz/fuzz.cpp", "libs/a/tests/a_test.cpp",
                                                     "runtime/b.cxx", "tools/f/f.cc", "updater/d.c"}));
}

// Each include takes another way to its file: "x/a.h" is found from the root editor/, "b.h" from
// the including source's own folder, and "utils/io/c.h" from libs/, with blanks between '#' and
// include. <QFile> is not quoted and "missing.h" has no entry in the tree, so both are passed over
// without an error.
TEST(SourceTree, TheHeadersASourceIncludesAreThoseOfTheTreeItNames)
{
    std::vector<SourceScan::Source> sources = {
        SourceScan::sourceOf("editor/x/a.cpp", "#include \"x/a.h\"\n#include \"b.h\"\n#include <QFile>\n"
                                               "#  include \"utils/io/c.h\"\n#include \"missing.h\"\n"),
        SourceScan::sourceOf("editor/x/a.h", ""),
        SourceScan::sourceOf("editor/x/b.h", ""),
        SourceScan::sourceOf("libs/utils/io/c.h", ""),
        SourceScan::sourceOf("tools/d/d.h", ""),
    };
    std::map<fs::path, const SourceScan::Source*> tree;
    for (const SourceScan::Source& source : sources) {
        // The map points into the vector, so sources must not grow or be reassigned once it is
        // filled.
        tree.emplace(source.file, &source);
    }
    std::vector<std::string> found;
    for (const SourceScan::Source* header : SourceScan::includedSources(sources[0], tree)) {
        found.push_back(header->file.generic_string());
    }
    // tools/d/d.h is in the tree but no include names it, so its absence shows that the result
    // follows the includes and not the whole map.
    EXPECT_EQ(found, (std::vector<std::string>{"editor/x/a.h", "editor/x/b.h", "libs/utils/io/c.h"}));
}

} // namespace TreeTests

// ---- Allowed places ----
// One shape for what every check allows: a folder, a file, or a function, class or signal a file
// defines or declares, with its reason; a place that allows nothing, or gives no reason, is found
// itself.

namespace AllowedTests {

// Every finding made here has the same what and text, so the tests tell findings apart by file and
// line alone.
SourceScan::Finding at(const char* file, int line)
{
    return {file, line, "a write", "text"};
}

TEST(AllowedPlaces, AFolderAFileOrANameInAFileAllowsWhatLiesThere)
{
    const std::vector<SourceScan::Source> sources = {
        SourceScan::sourceOf("editor/x/a.cpp", "namespace Ple {\n"    // 1
                                               "void Tree::f()\n"     // 2
                                               "{\n"                  // 3
                                               "    write();\n"       // 4
                                               "}\n"                  // 5
                                               "void Tree::g()\n"     // 6
                                               "{\n"                  // 7
                                               "    write();\n"       // 8
                                               "}\n"                  // 9
                                               "}\n"),                // 10
        SourceScan::sourceOf("editor/x/b.h", "class B : public QObject {\n"                 // 1
                                             "Q_SIGNALS:\n"                                   // 2
                                             "    void failed(const QString& message);\n"   // 3
                                             "    void done();\n"                           // 4
                                             "};\n"),                                       // 5
    };
    // The order matters, as the rows below refer to these by index from 0 to 4. The last lies in a
    // file that is not among the sources, which a folder can still allow.
    const std::vector<SourceScan::Finding> findings = {at("editor/x/a.cpp", 4), at("editor/x/a.cpp", 8),
                                                       at("editor/x/b.h", 3), at("editor/x/b.h", 4),
                                                       at("editor/y/c.cpp", 1)};
    // "editor/x" without its slash is read as a file and allows nothing, and "ee::f" fails for
    // cutting the name Tree. "B::failed" allows the one line of the signal's declaration, leaving
    // done() at index 3, while "B" allows the whole class body and leaves 0, 1 and 4.
    const struct {
        const char* place;
        std::vector<int> left; // the findings left, by index
    } cases[] = {
        {"editor/", {}},
        {"editor/x/", {4}},
        {"editor/x", {0, 1, 2, 3, 4}},
        {"editor/x/a.cpp", {2, 3, 4}},
        {"editor/x/a.cpp:Tree::f", {1, 2, 3, 4}},
        {"editor/x/a.cpp:Ple::Tree::g", {0, 2, 3, 4}},
        {"editor/x/a.cpp:Tree::", {2, 3, 4}},
        {"editor/x/a.cpp:Ple::", {2, 3, 4}},
        {"editor/x/a.cpp:ee::f", {0, 1, 2, 3, 4}},
        {"editor/x/b.cpp:Tree::f", {0, 1, 2, 3, 4}},
        {"editor/x/b.h:B::failed", {0, 1, 3, 4}},
        {"editor/x/b.h:B", {0, 1, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        std::vector<bool> used;
        const std::vector<SourceScan::Allowed> allowed = {{c.place, "a reason"}};
        std::vector<int> left;
        // notAllowed takes the findings by value, so the list is whole again for the next row.
        for (const SourceScan::Finding& finding : SourceScan::notAllowed(findings, allowed, sources, &used)) {
            for (size_t k = 0; k < findings.size(); ++k) {
                // File and line are different for each of the five findings, so every finding left
                // maps back to exactly one index.
                if (findings[k].file == finding.file && findings[k].line == finding.line) {
                    left.push_back(static_cast<int>(k));
                }
            }
        }
        EXPECT_EQ(left, c.left);
        // One place gives one flag, which must be true exactly when something was taken out:
        // "editor/x/" leaves 1 of 5 and is used, "editor/x" leaves all 5 and is not.
        EXPECT_EQ(used, std::vector<bool>{left.size() < findings.size()});
    }
}

TEST(AllowedPlaces, APlaceThatAllowsNothingIsFoundWithItsReason)
{
    ScanTest::ScratchTree tree;
    tree.write("editor/x/a.cpp", "void f()\n{\n    write();\n}\nvoid g()\n{\n}\n");
    tree.write("editor/x/tests/a_test.cpp", "void t()\n{\n    write();\n}\n");
    SourceScan::Check check;
    check.allowed = {{"editor/x/a.cpp:f", "the writer"}, {"editor/x/a.cpp:g", "a writer that went"},
                     {"editor/gone.cpp", "a file that went"}, {"editor/x/a.cpp:f", " "}};
    check.find = [](const std::vector<SourceScan::Source>& sources) {
        std::vector<SourceScan::Finding> found;
        for (const SourceScan::Source& source : sources) {
            // The search goes on from one past the last match, so a source with several writes
            // gives a finding for each.
            for (size_t at = source.code.find("write();"); at != std::string::npos;
                 at = source.code.find("write();", at + 1)) {
                found.push_back({source.file, SourceScan::lineAt(source.code, at), "a write", "write();"});
            }
        }
        return found;
    };
    std::vector<std::string> found;
    for (const SourceScan::Finding& finding : SourceScan::checkTree(tree.root(), check)) {
        found.push_back(SourceScan::format(finding));
    }
    // The write in f is allowed and the one in a_test.cpp is not reported, as readsTestCode is
    // false by default. What remains are complaints about the places, in the order of the allowed
    // list and with no line number. A blank reason counts as none, even though that place does
    // cover a write.
    EXPECT_EQ(found, (std::vector<std::string>{
                         "editor/x/a.cpp: an allowed place that allows nothing (editor/x/a.cpp:g): a writer that went",
                         "editor/gone.cpp: an allowed place that allows nothing (editor/gone.cpp): a file that went",
                         "editor/x/a.cpp: an allowed place without its reason: editor/x/a.cpp:f"}));
    check.readsTestCode = true;
    EXPECT_EQ(SourceScan::format(SourceScan::checkTree(tree.root(), check).front()),
              "editor/x/tests/a_test.cpp:3: a write: write();")
        << "the test code, read";
}

} // namespace AllowedTests

} // namespace
