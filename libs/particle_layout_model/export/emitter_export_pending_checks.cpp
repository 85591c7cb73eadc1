#include "particle_layout_model/export/emitter_export_validity_checker.h"

// Defaults of the checks that answer with a kind's own export test. Until a kind is part of the
// model no block of it can exist, so these are never reached; each moves next to its kind,
// calling the kind's own test, when the kind is added.
namespace Plm {

bool EmitterExportValidityChecker::checkFuncArea(const BlockFuncArea&)
{
    return true;
}

} // namespace Plm
