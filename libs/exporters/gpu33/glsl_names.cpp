/*
 * Works on single bytes in the ASCII range, independent of the locale, to turn names into GLSL
 * identifiers and to copy multi-line text with an indent in front of its non-empty lines.
 */
#include "exporters/gpu33/glsl_names.h"

namespace Plm::GPU33 {

namespace {

// Compared by range because std::isdigit is undefined for a negative char, which a byte of UTF-8
// text can be.
bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAsciiAlnum(char c)
{
    return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

std::string toGlslIdentifier(std::string_view name)
{
    std::string result(name);
    for (char& c : result) {
        // The test is per byte, so a two-byte UTF-8 letter becomes "00". An underscore is replaced
        // too, and different names can meet: "a b" and "a_b" both give "a0b".
        if (!isAsciiAlnum(c)) {
            c = '0';
        }
    }
    // This has to follow the replacement, which can itself put a digit in front: " x" first
    // becomes "0x" and then "_0x".
    if (!result.empty() && isAsciiDigit(result.front())) {
        result.insert(result.begin(), '_');
    }
    return result;
}

void writeIndented(std::ostream& out, std::string_view text, std::string_view indent)
{
    bool lineStart = true;
    for (const char c : text) {
        // The carriage return counts as a line break as well, so no indent gets between the two
        // characters of a CRLF and a line holding nothing else stays empty.
        if (c == '\r' || c == '\n') {
            lineStart = true;
        } else if (lineStart) {
            out << indent;
            lineStart = false;
        }
        out << c;
    }
}

} // namespace Plm::GPU33
