/*
 * Gives the positioner its single row, which shows the block's position and writes edits through
 * setPosition; KindEditor calls it when building the rows.
 */
#include "common/block_editors/rows_editor.h"

#include "particle_layout_model/blocks/param/block_positioner.h"

#include <QString>

namespace Ple::Be {

// The emitter's positioner: "Position".
void addKindRows(RowsEditor& editor, Plm::BlockPositioner& block)
{
    editor.addRow(nullptr, QStringLiteral("Position"),
                  changerOf(block.positionProp(), block, &Plm::BlockPositioner::setPosition));
}

} // namespace Ple::Be
