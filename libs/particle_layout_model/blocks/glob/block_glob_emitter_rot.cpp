/*
 * Supplies the emitter rotation block's factory name, under which its body is saved.
 */
#include "particle_layout_model/blocks/glob/block_glob_emitter_rot.h"

namespace Plm {

const utils::HashedString& BlockGlobEmitterRot::staticFactoryName()
{
    static const utils::HashedString name("glob_emitter_rot");
    return name;
}

} // namespace Plm
