#include "particle_layout_model/blocks/glob/block_glob_emitter_rot.h"

#include "particle_layout_model/export/block_kind_export_impl.h"

namespace Plm {

const utils::HashedString& BlockGlobEmitterRot::staticFactoryName()
{
    static const utils::HashedString name("glob_emitter_rot");
    return name;
}

template class BlockKindExport<BlockGlobEmitterRot, BlockGlob>;

} // namespace Plm
