#pragma once

#include <locale>
#include <string>

namespace GPU33::Testing {

// Makes a locale with a decimal comma and grouped thousands the program's global locale for the
// scope, and gives the previous one back when the scope ends.
class CommaDecimalLocale {
public:
    CommaDecimalLocale()
        : previous_(std::locale::global(std::locale(std::locale::classic(), new Comma)))
    {
    }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;
    ~CommaDecimalLocale() { std::locale::global(previous_); }

private:
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };

    std::locale previous_;
};

} // namespace GPU33::Testing
