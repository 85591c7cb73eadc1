#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace utils {

// The index of the first element equal to value; without one, value is appended and its index
// returned.
template <typename T>
size_t indexOfOrAppend(std::vector<T>& items, const T& value)
{
    const auto it = std::find(items.begin(), items.end(), value);
    if (it != items.end()) {
        return static_cast<size_t>(it - items.begin());
    }
    items.push_back(value);
    return items.size() - 1;
}

} // namespace utils
