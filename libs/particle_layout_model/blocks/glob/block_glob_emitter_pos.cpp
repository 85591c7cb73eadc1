/*
 * Supplies the emitter position block's factory name as a reference to one shared static.
 */
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"

namespace Plm {

const utils::HashedString& BlockGlobEmitterPos::staticFactoryName()
{
    static const utils::HashedString name("glob_emitter_pos");
    return name;
}

} // namespace Plm
