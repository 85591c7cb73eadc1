#include "particle_layout_model/blocks/glob/block_glob_camera_dir.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"

namespace Plm {

const utils::HashedString& BlockGlobCameraDir::staticFactoryName()
{
    static const utils::HashedString name("glob_camera_dir");
    return name;
}

bool BlockGlobCameraDir::checkExport(EmitterExportValidityChecker& checker) const
{
    return checker.checkGlobCameraDir(*this);
}

} // namespace Plm
