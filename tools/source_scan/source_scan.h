#pragma once

// What the checks of the tree's sources share: one reading of a source (its code without comments
// and with string literals emptied), the arguments of a call, the functions and classes a source
// defines, the places where patterns match, one shape for the places a check allows with their
// reasons, and the run of a check over the tree.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace SourceScan {

struct Finding {
    std::filesystem::path file; // relative to the tree root
    int line = 0;
    std::string what;           // the construct found
    std::string text;           // the line, trimmed
};

// A source as every check reads it.
struct Source {
    std::filesystem::path file; // relative to the tree root
    std::string text;           // as written
    std::string code;           // codeOf(text)
};
Source sourceOf(std::filesystem::path file, std::string text);

// A place of the tree where a check allows what it finds, and why. One form for every check:
//   "folder/"      everything under the folder;
//   "file"         everything in the file;
//   "file:Name"    what lies in the function, class or signal Name that the file defines or
//                  declares: Name with as many of its classes and namespaces as tell it apart
//                  ("UpdateDownloader::download"); a class's name allows its whole body, and a
//                  name ending in "::" every function and class inside that namespace or class.
//                  A name that starts with "::" names it from the global namespace, whole
//                  ("::Ple::UpdateDownloader::download", "::removeLog" of an anonymous
//                  namespace): no other name that ends alike.
// Paths are relative to the tree root.
struct Allowed {
    std::string_view place;
    std::string_view reason;

    std::string_view file() const;
    std::string_view name() const; // empty for a file or a folder
};

// A function or class a source defines, or a function it declares: its name, qualified by the
// named namespaces and classes around it and as its definition writes it
// ("Ple::UpdateDownloader::download"), its lines (a body's from its head to its '}', a
// declaration's all) and where it lies in the code.
struct FunctionSpan {
    enum Kind { Function, Class, Declaration };

    std::string name;
    int firstLine = 0;
    int lastLine = 0;
    Kind kind = Function;
    size_t begin = 0;                   // the head's first character
    size_t open = std::string::npos;    // the body's '{'; npos for a declaration
    size_t end = 0;                     // the body's '}', or the declaration's ';'
};

// A construct a check looks for.
struct Pattern {
    std::regex regex;
    // The construct's name in a finding; "%1" in it stands for the match's first group, "%2" for
    // its second.
    std::string what;
    // When set, a match is a finding only when the arguments of the call whose '(' follows it pass.
    std::function<bool(const std::vector<std::string>& arguments)> arguments = {};
    // When set, a match is a finding only when it passes, read in the code it was found in at the
    // offset at.
    std::function<bool(const std::string& code, size_t at, const std::smatch& match)> matched = {};
    // When set, the pattern is looked for only in the statements that hold one of these words: a
    // pattern that would be tried at every character of a source is tried where it can match.
    std::vector<std::string> anchors = {};
};

// The text with comments taken out and string and character literals emptied, lines kept: a
// literal that names a Qt resource (":/...") becomes "R", any other string "S".
std::string codeOf(std::string_view text);
// The top-level arguments of the call whose '(' is at open, each as written; empty when it is not
// closed.
std::vector<std::string> argumentsAt(const std::string& code, size_t open);
std::string trimmed(std::string_view text);
// The line (from 1) that holds the offset of a text.
int lineAt(std::string_view code, size_t offset);
// A line of a text (from 1), trimmed; empty past the last.
std::string lineText(std::string_view text, int line);
// The bracket ("(", "[", "{" or "<") that closes the one at open, counting only brackets of its
// kind; npos when none does before end.
size_t closingOf(std::string_view code, size_t open, size_t end = std::string::npos);
bool isIdentifierChar(char c);
// Whether the text holds the word as a whole word of code, not as a part of a longer one.
bool holdsWord(std::string_view text, std::string_view word);
// The word that ends just before the offset, blanks skipped: the variable a member is called on
// ("file" of "file.remove("), or the scope a name is qualified with ("fs" of "fs::remove").
std::string nameBefore(const std::string& code, size_t at);
// A member an argument of a call names: by address ("&Ple::Tree::failed": its class and its name)
// or by Qt's macros ("SIGNAL(failed(QString))", "SLOT(open())": its name alone); an empty name
// when the argument names none.
struct Member {
    std::string owner;
    std::string name;
    bool byMacro = false;
};
Member memberNamed(const std::string& argument);
// The functions a body calls, as it names them.
struct Calls {
    std::set<std::string> unqualified; // f(...)
    std::set<std::string> members;     // f of object.f(...) and object->f(...)
    std::set<std::string> qualified;   // "X::f" of X::f(...)
};
// The calls of a body, but for those on the objects left out (the event a handler reads).
Calls callsIn(const std::string& body, const std::set<std::string>& leftOut = {});
// Whether the first of one or two arguments names a file: a string that is not a Qt resource, or
// an expression that makes or holds a path.
bool namesAFile(const std::vector<std::string>& arguments);
// Whether the arguments are a call's, not the parameters of a function's declaration
// ("const char* name").
bool isCall(const std::vector<std::string>& arguments);

// A pattern looked for in the statements that hold one of the anchors.
Pattern patternOf(const std::string& regex, std::string what, std::vector<std::string> anchors,
                  std::function<bool(const std::vector<std::string>& arguments)> arguments = {});

// Where the patterns match in a source's code, one finding per line, in line order. Preprocessor
// lines but a macro's definition, and forward declarations, are passed over.
std::vector<Finding> findIn(const Source& source, const std::vector<Pattern>& patterns);

// The functions and classes a source's code defines or declares at namespace and class level, in
// order; lambdas and classes inside a function belong to it.
std::vector<FunctionSpan> functionsIn(const std::string& code);
// Whether a qualified name is the name given or ends with "::" and it; a name ending in "::" names
// what lies inside that namespace or class; a name starting with "::" is matched whole, from the
// global namespace.
bool namesFunction(std::string_view qualified, std::string_view name);

// The variables a source's code declares of one of the types, or gives an object of one of them:
// "QFile file(...)", "QFile* f =", "const QFile& f)", "std::unique_ptr<QFile> f",
// "f = new QFile(...)", "f = std::make_unique<QFile>(...)".
std::vector<std::string> variablesOf(const std::string& code, const std::vector<std::string>& types);

// The sources of the tree the source's quoted includes name: a path from an include root
// (libs/, runtime/, editor/, tools/ or the root) or from the source's own folder.
std::vector<const Source*> includedSources(const Source& source, const std::map<std::filesystem::path, const Source*>& tree);
// A tree file that an include names from one of the include roots or from the including file's
// folder, as the compiler looks for it; empty when none is there.
std::filesystem::path resolveInclude(const std::filesystem::path& including, const std::string& include, bool quoted,
                                     const std::function<bool(const std::filesystem::path&)>& exists);

// Whether a file is a C or C++ source or header (.c, .cc, .cpp, .cxx, .h, .hh, .hpp, .hxx, .inl, .ipp).
bool isSourceFile(const std::filesystem::path& file);
// Whether a path relative to the tree root lies in a folder that tests, measures or fuzzes the
// code (tests, testing, benchmarks, fuzz), wherever it sits.
bool isTestCode(const std::filesystem::path& relative);
// The folders of the tree that hold its sources.
const std::vector<std::string>& sourceFolders();
// The sources under the tree's folders (libs, runtime, editor, updater, gpu33, tools), relative to
// the root and sorted; those that test, measure or fuzz the code only when withTestCode.
std::vector<std::filesystem::path> sourceFiles(const std::filesystem::path& root, bool withTestCode);
// The file's bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& file);
std::vector<Source> readTree(const std::filesystem::path& root, bool withTestCode);

// A check of the tree: what it finds in the sources, and the places it allows.
struct Check {
    // Whether it reads the code that tests, measures or fuzzes the tree; when not, that code is
    // allowed wherever it sits.
    bool readsTestCode = false;
    std::vector<Allowed> allowed;
    std::function<std::vector<Finding>(const std::vector<Source>& sources)> find;
};

// The findings that no allowed place allows, in the order they came. used, when given, tells for
// each allowed place whether it allowed one.
std::vector<Finding> notAllowed(std::vector<Finding> findings, const std::vector<Allowed>& allowed,
                                const std::vector<Source>& sources, std::vector<bool>* used = nullptr);
// What the check finds in the sources, the allowed places taken out; and each allowed place that
// allows nothing (a place that went, or code that no longer needs it) or gives no reason, found at
// its file.
std::vector<Finding> check(const Check& check, const std::vector<Source>& sources);
// check over the tree's sources.
std::vector<Finding> checkTree(const std::filesystem::path& root, const Check& check);

// "path:line: what: text"
std::string format(const Finding& finding);

// The main of a check's program, "<program> <tree root>": prints every finding of the tree and,
// when there is one, their number with the advice, exiting 1; 0 when it finds nothing, 2 on a
// wrong command line.
int runCheck(int argc, char** argv, const std::string& program, const Check& check, const std::string& advice);

} // namespace SourceScan
