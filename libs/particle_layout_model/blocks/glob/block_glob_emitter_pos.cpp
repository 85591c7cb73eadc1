#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"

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

} // namespace Plm
