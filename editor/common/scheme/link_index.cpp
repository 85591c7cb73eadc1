#include "common/scheme/link_index.h"

#include "particle_layout_model/emitter/emitter.h"

namespace Ple {

namespace {

boost::optional<uint32_t> lookUp(const std::map<Plm::ConnectorRef, uint32_t>& map, const Plm::ConnectorRef& ref)
{
    const auto it = map.find(ref);
    return it == map.end() ? boost::none : boost::optional<uint32_t>(it->second);
}

} // namespace

LinkIndex::LinkIndex(const Plm::Emitter& emitter)
{
    const uint32_t n = emitter.numLinks();
    for (uint32_t i = 0; i < n; ++i) {
        const Plm::Link& link = emitter.linkAt(i);
        // The first link of each end wins.
        anyEnd_.emplace(link.output, i);
        anyEnd_.emplace(link.input, i);
        outputEnd_.emplace(link.output, i);
    }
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
