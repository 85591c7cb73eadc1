#include "particle_layout_model/blocks/glob/block_glob_emitter_traveled_dist.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"

namespace Plm {

const utils::HashedString& BlockGlobEmitterTraveledDist::staticFactoryName()
{
    static const utils::HashedString name("glob_emitter_traveled_dist");
    return name;
}

bool BlockGlobEmitterTraveledDist::checkExport(EmitterExportValidityChecker& checker) const
{
    return checker.checkGlobEmitterTraveledDist(*this);
}

void BlockGlobEmitterTraveledDist::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

} // namespace Plm
