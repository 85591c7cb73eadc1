/*
 * Looks up the guide's constructor block by id and narrows it with dynamic_cast, which also passes
 * a failed lookup on as null.
 */
#include "particle_layout_model/guide/sections/quads_block.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/core/emitter_guide.h"

namespace Plm::Eg {

BlockConstructQuads* quadsBlock(const EmitterGuide& guide)
{
    return dynamic_cast<BlockConstructQuads*>(guide.emitter().findBlock(guide.constructBlockId()));
}

} // namespace Plm::Eg
