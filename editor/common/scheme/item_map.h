#pragma once

namespace Ple::Scheme {

// Deletes the item of every entry of a map of owned item pointers whose key gone names, and
// erases the entry.
template <typename Map, typename Gone>
void deleteItemsWhere(Map& items, Gone gone)
{
    for (auto it = items.begin(); it != items.end();) {
        if (gone(it->first)) {
            delete it->second;
            it = items.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace Ple::Scheme
