#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"

namespace Plm {

const utils::HashedString& BlockGlobEmitterPos::staticFactoryName()
{
    static const utils::HashedString name("glob_emitter_pos");
    return name;
}

bool BlockGlobEmitterPos::checkExport(EmitterExportValidityChecker& checker) const
{
    return checker.checkGlobEmitterPos(*this);
}

void BlockGlobEmitterPos::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

} // namespace Plm
