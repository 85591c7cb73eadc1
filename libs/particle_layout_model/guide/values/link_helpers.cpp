/*
 * Links and removes emitter blocks so that callers need not check first: linking into a missing
 * input or removing an absent block does nothing.
 */
#include "particle_layout_model/guide/values/link_helpers.h"

#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"

namespace Plm::Eg {

void linkInto(Emitter& emitter, const ConnectorRef& output, const Block& input, int32_t key)
{
    if (const auto target = input.findConnectorRef(key)) {
        emitter.addLink({output, *target});
    }
}

bool isLinkedInto(const Emitter& emitter, const ConnectorRef& output, const Block& input, int32_t key)
{
    // The lookup returns an optional index, so index 0 counts as linked.
    return emitter.findLinkIndexByEnds(output, input, key).has_value();
}

void removeBlockIfPresent(Emitter& emitter, const boost::uuids::uuid& id)
{
    if (emitter.findBlock(id)) {
        emitter.removeBlock(id);
    }
}

} // namespace Plm::Eg
