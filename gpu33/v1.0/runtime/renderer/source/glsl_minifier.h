#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace Plm::GPU33 {

// Shortens GLSL text: drops comments and renames identifiers, copying everything else (blanks,
// line breaks, operators, numbers) unchanged. An identifier first met on a line after a
// declaration word ("uniform", "in", "out", "#define", ...) gets its hashed name, which the runtime
// computes again; any other identifier gets the next short name (a, b, ...). Reserved words,
// swizzles and registered words stay. Names given once stay in force for the minifier's life.
class GlslMinifier {
public:
    GlslMinifier();

    // Keeps a word unchanged in every later minification.
    void addReservedWord(std::string word);
    // The hashed name of a plain name with this minifier's seed.
    std::string uniqueIdentifier(const std::string& name) const;
    // Reads the input to its end and writes the minified text to the output.
    void minify(std::istream& input, std::ostream& output);

private:
    const std::string& rename(const std::string& word, bool hashedLine);
    std::string nextShortName(const std::string& word);

    uint64_t seed_ = 0;
    std::unordered_set<std::string> reservedWords_;
    std::unordered_map<std::string, std::string> emittedNames_;
    std::unordered_map<std::string, std::string> shortNames_;
    int32_t skippedNames_ = 0;
};

} // namespace Plm::GPU33
