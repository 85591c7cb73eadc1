#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"

#include "particle_layout_model/export/block_kind_export_impl.h"

namespace Plm {

const utils::HashedString& BlockGlobEmitterPos::staticFactoryName()
{
    static const utils::HashedString name("glob_emitter_pos");
    return name;
}

template class BlockKindExport<BlockGlobEmitterPos, BlockGlob>;

} // namespace Plm
