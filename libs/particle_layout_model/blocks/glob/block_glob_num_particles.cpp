/*
 * Supplies the particle count block's factory name, built once and returned by reference.
 */
#include "particle_layout_model/blocks/glob/block_glob_num_particles.h"

namespace Plm {

const utils::HashedString& BlockGlobNumParticles::staticFactoryName()
{
    static const utils::HashedString name("glob_num_particles");
    return name;
}

} // namespace Plm
