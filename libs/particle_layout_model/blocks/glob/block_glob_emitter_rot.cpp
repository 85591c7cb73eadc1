#include "particle_layout_model/blocks/glob/block_glob_emitter_rot.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"

namespace Plm {

const utils::HashedString& BlockGlobEmitterRot::staticFactoryName()
{
    static const utils::HashedString name("glob_emitter_rot");
    return name;
}

bool BlockGlobEmitterRot::checkExport(EmitterExportValidityChecker& checker) const
{
    return checker.checkGlobEmitterRot(*this);
}

void BlockGlobEmitterRot::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

} // namespace Plm
