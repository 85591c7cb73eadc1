#include "particle_layout_model/blocks/glob/block_glob_system_time.h"

#include "particle_layout_model/export/block_kind_export_impl.h"

namespace Plm {

const utils::HashedString& BlockGlobSystemTime::staticFactoryName()
{
    static const utils::HashedString name("glob_system_time");
    return name;
}

template class BlockKindExport<BlockGlobSystemTime, BlockGlob>;

} // namespace Plm
