/*
 * Adds the single row of a distance generator's editor, binding the distance to its setter; the
 * range starts at 0.001, so a distance of zero or below is outside it.
 */
#include "common/block_editors/rows_editor.h"

#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"

#include <QString>

namespace Ple::Be {

// The approximate distance generator: "Distance for 100% of part.".
void addKindRows(RowsEditor& editor, Plm::BlockGenApproxDistance& block)
{
    editor.addRow(nullptr, QStringLiteral("Distance for 100% of part."),
                  changerOf(block.distanceProp(), block, &Plm::BlockGenApproxDistance::setDistance), LinkIcon::With,
                  Range{0.001f, MaxFloat}, "<p>100% of the emitter's capacity will be generated over this distance.");
}

} // namespace Ple::Be
