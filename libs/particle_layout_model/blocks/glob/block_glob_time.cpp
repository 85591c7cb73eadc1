#include "particle_layout_model/blocks/glob/block_glob_time.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"

namespace Plm {

const utils::HashedString& BlockGlobTime::staticFactoryName()
{
    static const utils::HashedString name("glob_time");
    return name;
}

bool BlockGlobTime::checkExport(EmitterExportValidityChecker& checker) const
{
    return checker.checkGlobTime(*this);
}

void BlockGlobTime::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

} // namespace Plm
