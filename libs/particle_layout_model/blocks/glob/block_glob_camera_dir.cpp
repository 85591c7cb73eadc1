#include "particle_layout_model/blocks/glob/block_glob_camera_dir.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"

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

void BlockGlobCameraDir::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

} // namespace Plm
