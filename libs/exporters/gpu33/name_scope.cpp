#include "exporters/gpu33/name_scope.h"

#include <algorithm>

namespace Plm::GPU33 {

namespace {

// k in base 50, most significant digit first, with the digits a to y and A to Y.
std::string suffix(size_t k)
{
    constexpr size_t Base = 50;
    std::string digits;
    do {
        const size_t digit = k % Base;
        digits.push_back(static_cast<char>(digit < 25 ? 'a' + digit : 'A' + (digit - 25)));
        k /= Base;
    } while (k > 0);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

} // namespace

NameScope::NameScope(std::string prefix)
    : prefix_(std::move(prefix))
{
}

std::string NameScope::uniqueName(const std::string& name)
{
    const std::string candidate = prefix_ + name;
    std::string result = candidate;
    for (size_t k = 0; names_.count(result); ++k) {
        result = candidate + suffix(k);
    }
    names_.insert(result);
    return result;
}

void NameScope::clear()
{
    names_.clear();
}

} // namespace Plm::GPU33
