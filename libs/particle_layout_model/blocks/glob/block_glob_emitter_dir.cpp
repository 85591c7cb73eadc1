#include "particle_layout_model/blocks/glob/block_glob_emitter_dir.h"

#include "particle_layout_model/export/block_kind_export_impl.h"

namespace Plm {

const utils::HashedString& BlockGlobEmitterDir::staticFactoryName()
{
    static const utils::HashedString name("glob_emitter_dir");
    return name;
}

template class BlockKindExport<BlockGlobEmitterDir, BlockGlob>;

} // namespace Plm
