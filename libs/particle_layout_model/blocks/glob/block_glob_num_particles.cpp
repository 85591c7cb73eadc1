#include "particle_layout_model/blocks/glob/block_glob_num_particles.h"

#include "particle_layout_model/export/block_kind_export_impl.h"

namespace Plm {

const utils::HashedString& BlockGlobNumParticles::staticFactoryName()
{
    static const utils::HashedString name("glob_num_particles");
    return name;
}

template class BlockKindExport<BlockGlobNumParticles, BlockGlob>;

} // namespace Plm
