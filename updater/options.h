#pragma once

#include <string>
#include <variant>

namespace Updater {

struct Options {
    unsigned pid = 0; // 0: do not wait
    std::string archive;
    std::string installDir; // without trailing separators
};

extern const char* const UsageText;
extern const char* const InvalidPidText;

// The options in any order; each one takes the argument that follows it, the last one wins.
// Returns the options, or the text of the failure.
std::variant<Options, std::string> parseOptions(int argc, const char* const* argv);

} // namespace Updater
