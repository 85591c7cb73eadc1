/*
 * Supplies the emitter direction block's factory name, built once on the first call.
 */
#include "particle_layout_model/blocks/glob/block_glob_emitter_dir.h"

namespace Plm {

const utils::HashedString& BlockGlobEmitterDir::staticFactoryName()
{
    static const utils::HashedString name("glob_emitter_dir");
    return name;
}

} // namespace Plm
