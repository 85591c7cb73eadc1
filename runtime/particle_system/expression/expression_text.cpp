/*
 * Splits expression text into tokens and reads decimal numbers from it. Scanning stops at the
 * given end, so the text needs no terminating zero. Signs are delimiters, so tokenEnd stops after
 * "1e" in "1e-5" while parseNumber takes all four characters; a number must therefore be read with
 * parseNumber, not cut out with tokenEnd first. The only state touched is errno.
 */
#include "particle_system/expression/expression_text.h"

#include <cerrno>
#include <cstdint>

namespace Ps {

namespace {

// Eighteen digits make two groups of nine, each at most 999999999, which fits an int32_t.
constexpr int MaxSignificantDigits = 18;
constexpr int MaxExponent = 511;
// Exponent digits beyond this value cannot change the clamped result; stops the sum overflowing.
constexpr int64_t ExponentSaturation = 1'000'000'000;

// Entry i is 10 to the power 2^i and belongs to bit i of the exponent. The nine entries cover
// exponents up to 511, which is MaxExponent; raising one means extending the other.
const double PowersOf10[] = {10., 100., 1.0e4, 1.0e8, 1.0e16, 1.0e32, 1.0e64, 1.0e128, 1.0e256};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// White space of the "C" locale.
bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

bool isExprDelimiter(char c)
{
    switch (c) {
    case '-':
    case '+':
    case '/':
    case '*':
    case '(':
    case ')':
    case ' ':
    case ',':
        return true;
    default:
        return false;
    }
}

const char* tokenEnd(const char* pos, const char* end)
{
    // Must come first: at the end there is no character to look at.
    if (pos == end) {
        return end;
    }
    if (isExprDelimiter(*pos)) {
        return pos + 1;
    }
    while (pos != end && !isExprDelimiter(*pos)) {
        ++pos;
    }
    return pos;
}

const char* skipSpaces(const char* pos, const char* end)
{
    // A tab is not skipped here, although parseNumber accepts one before a number.
    while (pos != end && *pos == ' ') {
        ++pos;
    }
    return pos;
}

double parseNumber(const char* pos, const char* end, const char** numberEnd)
{
    const char* const start = pos;
    const char* p = pos;
    while (p != end && isCSpace(*p)) {
        ++p;
    }
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }

    // Mantissa: digits with at most one decimal point.
    int digits = 0;
    int pointAt = -1;
    int leadingZeros = 0;
    const char* firstSignificant = nullptr;
    for (; p != end; ++p) {
        if (isDigit(*p)) {
            if (firstSignificant == nullptr) {
                if (*p == '0') {
                    ++leadingZeros;
                } else {
                    firstSignificant = p;
                }
            }
            ++digits;
        } else if (*p == '.' && pointAt < 0) {
            pointAt = digits;
        } else {
            break;
        }
    }
    // A lone "-" or "." ends up here. The start is reported, not the place after the blanks and
    // sign, so the caller sees that nothing was used.
    if (digits == 0) {
        *numberEnd = start;
        return 0.0;
    }
    const char* const exponentAt = p;
    // Leading zeros are not significant: they only move the decimal point.
    const int digitsBeforePoint = pointAt < 0 ? digits : pointAt;
    const int significant = digits - leadingZeros;
    const int kept = significant > MaxSignificantDigits ? MaxSignificantDigits : significant;
    // Power of ten that puts the point back. "0.05" has one digit before the point, two leading
    // zeros and one kept digit: 1 - 2 - 1 = -2, so 5 is divided by 100.
    int64_t exponent = digitsBeforePoint - leadingZeros - kept;

    // The kept digits as two integers: the leading ones beyond nine, and the last nine.
    int32_t high = 0;
    int32_t low = 0;
    const char* d = firstSignificant;
    for (int i = 0; i < kept; ++i, ++d) {
        // The point was not counted as a digit, so it is stepped over without using up a turn of
        // the loop.
        if (*d == '.') {
            ++d;
        }
        if (kept - i > 9) {
            high = 10 * high + (*d - '0');
        } else {
            low = 10 * low + (*d - '0');
        }
    }
    double value = 1.0e9 * high + low;

    p = exponentAt;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool exponentNegative = false;
        if (p != end && (*p == '-' || *p == '+')) {
            exponentNegative = *p == '-';
            ++p;
        }
        int64_t written = 0;
        for (; p != end && isDigit(*p); ++p) {
            if (written < ExponentSaturation) {
                written = 10 * written + (*p - '0');
            }
        }
        exponent += exponentNegative ? -written : written;
    }

    const bool divide = exponent < 0;
    int64_t magnitude = divide ? -exponent : exponent;
    // Keeps the walk below inside the table. errno is set only here and never cleared, so a caller
    // that tests it must reset it beforehand.
    if (magnitude > MaxExponent) {
        magnitude = MaxExponent;
        errno = ERANGE;
    }
    double scale = 1.0;
    // Multiplies the powers whose bits are set: 5 is binary 101, giving 10 * 1.0e4 = 1.0e5.
    for (const double* power = PowersOf10; magnitude != 0; magnitude >>= 1, ++power) {
        if (magnitude & 1) {
            scale *= *power;
        }
    }
    // Small powers of ten are exact as doubles but their inverses are not, so negative exponents
    // divide: 125 / 10 gives exactly 12.5.
    value = divide ? value / scale : value * scale;

    *numberEnd = p;
    return negative ? -value : value;
}

} // namespace Ps
