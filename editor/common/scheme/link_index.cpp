/*
 * Builds two arrays from the emitter's links, one holding both ends of each link and one the
 * output ends only, and answers look-ups by binary search. The constructor has to pass both
 * through keepFirst before a look-up, which relies on sorted entries.
 */
#include "common/scheme/link_index.h"

#include "particle_layout_model/emitter/emitter.h"

#include <algorithm>

namespace Ple {

LinkIndex::LinkIndex(const Plm::Emitter& emitter)
{
    const uint32_t n = emitter.numLinks();
    anyEnd_.reserve(2 * n);
    outputEnd_.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const Plm::Link& link = emitter.linkAt(i);
        anyEnd_.emplace_back(link.output, i);
        anyEnd_.emplace_back(link.input, i);
        outputEnd_.emplace_back(link.output, i);
    }
    keepFirst(anyEnd_);
    keepFirst(outputEnd_);
}

void LinkIndex::keepFirst(Entries& entries)
{
    // By connector, then link index: the first entry of each connector names its first link.
    std::sort(entries.begin(), entries.end());
    // unique keeps the first entry of a run: (A, 2), (A, 5), (B, 1) becomes (A, 2), (B, 1).
    entries.erase(
        std::unique(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
        entries.end());
}

boost::optional<uint32_t> LinkIndex::lookUp(const Entries& entries, const Plm::ConnectorRef& ref)
{
    const auto it = std::lower_bound(entries.begin(), entries.end(), ref,
                                     [](const auto& entry, const Plm::ConnectorRef& key) { return entry.first < key; });
    // lower_bound stops at the first entry not less than ref, which may belong to a later
    // connector.
    if (it == entries.end() || it->first != ref) {
        return boost::none;
    }
    return it->second;
}

boost::optional<uint32_t> LinkIndex::firstAt(const Plm::ConnectorRef& ref) const
{
    return lookUp(anyEnd_, ref);
}

boost::optional<uint32_t> LinkIndex::firstFrom(const Plm::ConnectorRef& ref) const
{
    return lookUp(outputEnd_, ref);
}

} // namespace Ple
