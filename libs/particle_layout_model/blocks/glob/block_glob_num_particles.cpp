#include "particle_layout_model/blocks/glob/block_glob_num_particles.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"

namespace Plm {

const utils::HashedString& BlockGlobNumParticles::staticFactoryName()
{
    static const utils::HashedString name("glob_num_particles");
    return name;
}

bool BlockGlobNumParticles::checkExport(EmitterExportValidityChecker& checker) const
{
    return checker.checkGlobNumParticles(*this);
}

void BlockGlobNumParticles::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

} // namespace Plm
