/*
 * Reorders and filters ids directly in the holder's vector, so each change is visible to the
 * holder at once. Lookups are linear searches that report a missing id as size(), and find and
 * contains build on that. Positions passed to the moving operations are checked first, and bad
 * ones leave the order alone.
 */
#include "particle_layout_model/graph/id_list.h"

#include <algorithm>
#include <utility>

namespace Plm {

uint32_t IdListBase::indexOf(const Uuid& id) const
{
    return static_cast<uint32_t>(std::find(ids_->begin(), ids_->end(), id) - ids_->begin());
}

boost::optional<uint32_t> IdListBase::find(const Uuid& id) const
{
    const uint32_t index = indexOf(id);
    if (index == size()) {
        return boost::none;
    }
    return index;
}

void IdListBase::move(uint32_t from, uint32_t to)
{
    if (from >= size() || to >= size()) {
        return;
    }
    // Copied by value, since the erase would invalidate a reference into the vector.
    const Uuid id = (*ids_)[from];
    ids_->erase(ids_->begin() + from);
    ids_->insert(ids_->begin() + to, id);
}

void IdListBase::moveAfter(uint32_t index, const boost::optional<Uuid>& anchor)
{
    if (index >= size()) {
        return;
    }
    const Uuid id = (*ids_)[index];
    if (anchor && *anchor == id) {
        return;
    }
    // The anchor is searched after the removal, so its index already fits the shortened list:
    // moving A after C in [A,B,C,D] finds C at 1 and inserts at 2, giving [B,C,A,D].
    ids_->erase(ids_->begin() + index);
    uint32_t insertAt = 0;
    if (anchor) {
        const auto it = std::find(ids_->begin(), ids_->end(), *anchor);
        if (it == ids_->end()) {
            // Puts the id back where it was, undoing the erase.
            ids_->insert(ids_->begin() + index, id);
            return;
        }
        insertAt = static_cast<uint32_t>(it - ids_->begin()) + 1;
    }
    ids_->insert(ids_->begin() + insertAt, id);
}

void IdListBase::appendUnique(const Uuid& id)
{
    if (!contains(id)) {
        ids_->push_back(id);
    }
}

void IdListBase::retainIf(std::function<bool(const Uuid&)> keep)
{
    // Collected aside, so keep sees the full list and an exception from it changes nothing.
    std::vector<Uuid> kept;
    for (const Uuid& id : *ids_) {
        if (keep(id)) {
            kept.push_back(id);
        }
    }
    *ids_ = std::move(kept);
}

void IdListBase::sortByKey(const KeyFunction& key)
{
    std::vector<Uuid>& ids = *ids_;
    uint32_t bound = size();
    const auto nextKeyed = [&](uint32_t from) -> boost::optional<uint32_t> {
        for (uint32_t i = from; i < bound; ++i) {
            if (key(ids[i])) {
                return i;
            }
        }
        return boost::none;
    };
    for (;;) {
        boost::optional<uint32_t> current = nextKeyed(0);
        if (!current) {
            return;
        }
        for (;;) {
            const boost::optional<uint32_t> next = nextKeyed(*current + 1);
            if (!next) {
                // The largest key of this pass now sits here, so later passes stop before it; this
                // shrinking bound ends the outer loop. Keys [30,none,10,20] become [10,none,20,30]
                // in the first pass, with bound 3.
                bound = *current;
                break;
            }
            const boost::optional<uint32_t> currentKey = key(ids[*current]);
            const boost::optional<uint32_t> nextKey = key(ids[*next]);
            // Strictly greater, so equal keys keep their order.
            if (currentKey && nextKey && *currentKey > *nextKey) {
                std::swap(ids[*current], ids[*next]);
            }
            current = next;
        }
    }
}

} // namespace Plm
