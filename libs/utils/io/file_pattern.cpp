/*
 * Finds the files of a numbered sequence given the name of one of them. That name is cut into
 * prefix, digits and extension, a list of names is filtered by the two outer parts, and what
 * remains is sorted by the value of the digits. It works on strings alone.
 */
#include "utils/io/file_pattern.h"

#include <algorithm>
#include <cstdint>

namespace utils {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Expects a name that fitsFilePattern accepted, since subtracting '0' makes sense for digits only.
// Leading zeros add nothing: 0012 gives 12.
uint64_t frameNumber(const std::string& name, size_t prefixLength, size_t extensionLength)
{
    uint64_t number = 0;
    for (size_t i = prefixLength; i + extensionLength < name.size(); ++i) {
        number = number * 10 + static_cast<uint64_t>(name[i] - '0');
    }
    return number;
}

} // namespace

FilePattern parseFilePattern(const std::string& fileName)
{
    FilePattern pattern;
    std::string stem = fileName;
    // The last dot decides: frame.0012 has the extension .0012 and is not numbered.
    const size_t dot = fileName.rfind('.');
    if (dot != std::string::npos) {
        if (dot > 0) {
            pattern.extension = fileName.substr(dot);
            stem = fileName.substr(0, dot);
        } else {
            stem.clear();
        }
    }
    size_t digitsStart = stem.size();
    while (digitsStart > 0 && isDigit(stem[digitsStart - 1])) {
        --digitsStart;
    }
    pattern.numbered = digitsStart < stem.size();
    pattern.prefix = stem.substr(0, digitsStart);
    return pattern;
}

bool fitsFilePattern(const std::string& name, const std::string& prefix, const std::string& extension)
{
    // Leaves room for a digit and keeps prefix and extension from overlapping, which the range
    // given to all_of relies on.
    if (name.size() <= prefix.size() + extension.size()) {
        return false;
    }
    if (name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    if (name.compare(name.size() - extension.size(), extension.size(), extension) != 0) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                       name.end() - static_cast<std::ptrdiff_t>(extension.size()), isDigit);
}

std::vector<std::string> matchFilePattern(const std::string& fileName, const std::vector<std::string>& names)
{
    const FilePattern pattern = parseFilePattern(fileName);
    std::vector<std::string> result;
    if (!pattern.numbered) {
        if (std::find(names.begin(), names.end(), fileName) != names.end()) {
            result.push_back(fileName);
        }
        return result;
    }
    for (const std::string& name : names) {
        if (fitsFilePattern(name, pattern.prefix, pattern.extension)) {
            result.push_back(name);
        }
    }
    const size_t p = pattern.prefix.size();
    const size_t e = pattern.extension.size();
    // By value 9 comes before 10; equal values, as in a1.png and a01.png, keep the list's order.
    std::stable_sort(result.begin(), result.end(), [p, e](const std::string& a, const std::string& b) {
        return frameNumber(a, p, e) < frameNumber(b, p, e);
    });
    return result;
}

} // namespace utils
