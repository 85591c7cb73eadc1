#include "particle_layout_model/blocks/glob/block_glob_system_time.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"

namespace Plm {

const utils::HashedString& BlockGlobSystemTime::staticFactoryName()
{
    static const utils::HashedString name("glob_system_time");
    return name;
}

bool BlockGlobSystemTime::checkExport(EmitterExportValidityChecker& checker) const
{
    return checker.checkGlobSystemTime(*this);
}

void BlockGlobSystemTime::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

} // namespace Plm
