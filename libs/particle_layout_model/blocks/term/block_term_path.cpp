/*
 * Supplies the properties, default shape and load-time creation of a terminator that works on a
 * path. It takes no inputs, so its connector list is set to empty.
 */
#include "particle_layout_model/blocks/term/block_term_path.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/reflection/reflection_sources.h"

namespace Plm {

const auto& BlockTermPath::propList()
{
    using B = BlockTermPath;
    static const PropList list(propField("path", &B::path_, defaultPath()),
                               propField("subdiv", &B::subdiv_, uint16_t{15}));
    return list;
}

std::unique_ptr<BlockTermPath> BlockTermPath::createForLoad()
{
    // The inherited LoadTag constructor bypasses this class's default one, so initialiseKind does
    // not run from there.
    return std::make_unique<BlockTermPath>(LoadTag{});
}

Path<glm::vec2> BlockTermPath::defaultPath()
{
    Path<glm::vec2> path;
    path.pushBackLinear({false, {-200.0f, 200.0f}});
    path.pushBackLinear({false, {200.0f, 200.0f}});
    return path;
}

void BlockTermPath::updateConnectors()
{
    setConnectors({});
}

template class BlockKind<BlockTermPath, BlockTerminator>;

} // namespace Plm
