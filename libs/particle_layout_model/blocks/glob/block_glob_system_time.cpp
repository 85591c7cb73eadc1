/*
 * Supplies the effect time block's factory name, which also labels its saved group.
 */
#include "particle_layout_model/blocks/glob/block_glob_system_time.h"

namespace Plm {

const utils::HashedString& BlockGlobSystemTime::staticFactoryName()
{
    static const utils::HashedString name("glob_system_time");
    return name;
}

} // namespace Plm
