#include "particle_layout_model/blocks/glob/block_glob_emitter_dir.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"

namespace Plm {

const utils::HashedString& BlockGlobEmitterDir::staticFactoryName()
{
    static const utils::HashedString name("glob_emitter_dir");
    return name;
}

bool BlockGlobEmitterDir::checkExport(EmitterExportValidityChecker& checker) const
{
    return checker.checkGlobEmitterDir(*this);
}

void BlockGlobEmitterDir::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

} // namespace Plm
