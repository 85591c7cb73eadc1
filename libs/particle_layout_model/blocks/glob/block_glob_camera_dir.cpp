#include "particle_layout_model/blocks/glob/block_glob_camera_dir.h"

#include "particle_layout_model/export/block_kind_export_impl.h"

namespace Plm {

const utils::HashedString& BlockGlobCameraDir::staticFactoryName()
{
    static const utils::HashedString name("glob_camera_dir");
    return name;
}

template class BlockKindExport<BlockGlobCameraDir, BlockGlob>;

} // namespace Plm
