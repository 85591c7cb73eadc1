#include "common/block_renderers/testing/palette_presets.h"

#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/props/prop_base.h"

#include <vector>

namespace BrTest {

void makeAllExternal(Plm::Block& block)
{
    // A copy: rebuilding the connectors must not disturb the walk.
    const std::vector<Plm::PropBase*> props = block.props();
    for (Plm::PropBase* prop : props) {
        prop->setExternal(true);
    }
}

} // namespace BrTest
