#include "particle_layout_model/blocks/glob/block_glob_time.h"

#include "particle_layout_model/export/block_kind_export_impl.h"

namespace Plm {

const utils::HashedString& BlockGlobTime::staticFactoryName()
{
    static const utils::HashedString name("glob_time");
    return name;
}

template class BlockKindExport<BlockGlobTime, BlockGlob>;

} // namespace Plm
