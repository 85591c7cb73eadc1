/*
 * Supplies the travelled distance block's factory name; changing the text changes the saved group
 * name.
 */
#include "particle_layout_model/blocks/glob/block_glob_emitter_traveled_dist.h"

namespace Plm {

const utils::HashedString& BlockGlobEmitterTraveledDist::staticFactoryName()
{
    static const utils::HashedString name("glob_emitter_traveled_dist");
    return name;
}

} // namespace Plm
