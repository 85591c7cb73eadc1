#pragma once

#include <cstring>
#include <span>

// Lexical helpers of the expression compiler. Texts are byte ranges [begin, end).
namespace Ps {

// Whether the character separates tokens: one of "-+/*() ,".
bool isExprDelimiter(char c);

// End of the token at `pos`: one character for a delimiter, else the run up to the next delimiter
// or `end`.
const char* tokenEnd(const char* pos, const char* end);

// First position at or after `pos` that is not a space character (only ' ' counts as blank).
const char* skipSpaces(const char* pos, const char* end);

// Index of the entry whose zero-terminated `name` equals the token [begin, tokenEnd) byte for
// byte, or -1.
template <typename Entry>
int findExprToken(std::span<const Entry> table, const char* begin, const char* tokenEnd)
{
    const size_t length = static_cast<size_t>(tokenEnd - begin);
    for (size_t i = 0; i < table.size(); ++i) {
        const char* name = table[i].name;
        if (name != nullptr && std::strlen(name) == length && std::memcmp(name, begin, length) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Reads a decimal number (leading white space, optional sign, at most 18 significant digits, an
// optional exponent) and sets `*numberEnd` after the last character used; when there are no
// digits `*numberEnd` is `pos` and the result is 0.
double parseNumber(const char* pos, const char* end, const char** numberEnd);

} // namespace Ps
