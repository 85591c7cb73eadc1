#pragma once

#include <string>
#include <vector>

namespace utils {

// A file name split for numbered sequences: frame0012.png is prefix "frame", extension ".png",
// numbered. The frame number is the run of decimal digits between prefix and extension.
struct FilePattern {
    std::string prefix;
    std::string extension; // with its dot; empty when the name has none
    bool numbered = false;
};

FilePattern parseFilePattern(const std::string& fileName);
// True when the name is the prefix, at least one digit and nothing but digits, then the
// extension; exact, case-sensitive.
bool fitsFilePattern(const std::string& name, const std::string& prefix, const std::string& extension);
// For a numbered file name: the names of the same sequence in ascending frame order. Otherwise
// the file name alone when the list holds it, else nothing.
std::vector<std::string> matchFilePattern(const std::string& fileName, const std::vector<std::string>& names);

} // namespace utils
