/*
 * Adds two rows to the editor of a random number block, binding its start and end to their setters
 * as separate values without a range.
 */
#include "common/block_editors/rows_editor.h"

#include "particle_layout_model/blocks/func/block_func_random.h"

#include <QString>

namespace Ple::Be {

// A random number: "Start" and "End".
void addKindRows(RowsEditor& editor, Plm::BlockFuncRandom& block)
{
    using Random = Plm::BlockFuncRandom;
    editor.addRow(nullptr, QStringLiteral("Start"), changerOf(block.startProp(), block, &Random::setStart));
    editor.addRow(nullptr, QStringLiteral("End"), changerOf(block.endProp(), block, &Random::setEnd));
}

} // namespace Ple::Be
