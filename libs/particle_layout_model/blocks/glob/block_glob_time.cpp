/*
 * Supplies the emitter time block's factory name, shared by all its instances.
 */
#include "particle_layout_model/blocks/glob/block_glob_time.h"

namespace Plm {

const utils::HashedString& BlockGlobTime::staticFactoryName()
{
    static const utils::HashedString name("glob_time");
    return name;
}

} // namespace Plm
