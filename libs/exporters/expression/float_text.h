#pragma once

#include <charconv>
#include <string>

namespace Plm::Expression {

// A finite float as printf's "%g" writes it, with the fewest significant digits from six up that
// read back as the same float (nine always do): 0.5, 1e-05, 3.1415927, 1234567, 1e+06. The "C"
// locale's form, whatever the program's locale is.
inline std::string floatText(float value)
{
    constexpr int LeastDigits = 6;
    constexpr int ExactDigits = 9;
    char buffer[32];
    for (int digits = LeastDigits;; ++digits) {
        const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(value),
                                                           std::chars_format::general, digits);
        float back = 0.0f;
        const std::from_chars_result read = std::from_chars(buffer, written.ptr, back);
        if (digits == ExactDigits || (read.ec == std::errc() && back == value)) {
            return std::string(buffer, written.ptr);
        }
    }
}

} // namespace Plm::Expression
