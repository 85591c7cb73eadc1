#pragma once

// What the checks of the tree's sources share: the code of a source without comments and with
// string literals emptied, the arguments of a call, the places where patterns match (file, line
// and the construct found) and the walk over the sources that are not allowed their constructs.
#include <filesystem>
#include <functional>
#include <regex>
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

// A place allowed the constructs of a check, and why.
struct Allowed {
    std::string_view path; // a file, or a folder ending in '/'; relative to the tree root
    std::string_view reason;
};

// A construct a check looks for.
struct Pattern {
    std::regex regex;
    // The construct's name in a finding; "%1" in it stands for the match's first group.
    std::string what;
    // When set, a match is a finding only when the arguments of the call whose '(' follows it pass.
    std::function<bool(const std::vector<std::string>& arguments)> arguments = {};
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
// Whether the first of one or two arguments names a file: a string that is not a Qt resource, or
// an expression that makes or holds a path.
bool namesAFile(const std::vector<std::string>& arguments);
// Whether the arguments are a call's, not the parameters of a function's declaration
// ("const char* name").
bool isCall(const std::vector<std::string>& arguments);

// Where the patterns match in a source's code, one finding per line, in line order. Preprocessor
// lines and forward declarations are passed over; a text that holds none of the words is not
// parsed.
std::vector<Finding> findIn(const std::filesystem::path& file, std::string_view text,
                            const std::vector<Pattern>& patterns, const std::vector<std::string_view>& words);

// The sources (.cpp, .h, .hpp, .cc) under the tree's folders (libs, runtime, editor, updater,
// gpu33), relative to the root and sorted, apart from the allowed places and from the folders that
// test, measure or fuzz the code (tests, testing, benchmarks, fuzz).
std::vector<std::filesystem::path> checkedSources(const std::filesystem::path& root,
                                                  const std::vector<Allowed>& allowed);
// The findings in every checked source.
std::vector<Finding> checkTree(const std::filesystem::path& root, const std::vector<Allowed>& allowed,
                               const std::function<std::vector<Finding>(const std::filesystem::path& file,
                                                                        std::string_view text)>& check);

// "path:line: what: text"
std::string format(const Finding& finding);

// The main of a check's program, "<program> <tree root>": prints every finding of the tree and,
// when there is one, their number with the advice, exiting 1; 0 when it finds nothing, 2 on a
// wrong command line.
int runCheck(int argc, char** argv, const std::string& program,
             const std::function<std::vector<Finding>(const std::filesystem::path& root)>& check,
             const std::string& advice);

} // namespace SourceScan
