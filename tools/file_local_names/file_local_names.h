#pragma once

#include <filesystem>
#include <istream>
#include <string>
#include <vector>

namespace FileLocal {

// A name that a source keeps to itself at namespace scope: what its anonymous namespaces declare
// (functions, variables, types, aliases), its static functions and variables, its constants (const
// and constexpr variables, which have internal linkage), and the macros it leaves defined.
struct Name {
    std::string name;
    int line = 0;
    std::string kind; // "function", "variable", "type", "alias", "macro"
};

// The file-local names of a C++ source, in the order they appear, each once. Comments, literals
// and function bodies are skipped; operators and macro invocations (TEST(...), Q_DECLARE_...(...))
// are not names.
std::vector<Name> fileLocalNames(const std::string& text);

// A source of a target that compiles in batches.
struct Source {
    std::string target;
    std::string path; // relative to the tree's root
};

// Lines "<target> <path>", as the build writes them (batched_sources.txt).
std::vector<Source> readSources(std::istream& in);

// One name that several sources of one target keep to themselves: in a batch, one file's call
// could reach another file's helper, or its use of the name another file's meaning.
struct Clash {
    std::string target;
    std::string name;
    struct Place {
        std::string path;
        int line = 0;
        std::string kind;
    };
    std::vector<Place> places; // at least two, of different sources, by path
};

// The clashes among the sources of each target, by target and name. A source that cannot be read
// is a clash of its own (name empty, one place).
std::vector<Clash> findClashes(const std::filesystem::path& root, const std::vector<Source>& sources);

std::string format(const Clash& clash);

} // namespace FileLocal
