/*
 * Supplies the camera direction block's factory name, which also names its saved body group.
 */
#include "particle_layout_model/blocks/glob/block_glob_camera_dir.h"

namespace Plm {

const utils::HashedString& BlockGlobCameraDir::staticFactoryName()
{
    static const utils::HashedString name("glob_camera_dir");
    return name;
}

} // namespace Plm
