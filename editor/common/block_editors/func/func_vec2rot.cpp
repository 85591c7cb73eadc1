#include "common/block_editors/rows_editor.h"

#include "particle_layout_model/blocks/func/block_func_vec2rot.h"

#include <QString>

namespace Ple::Be {

// The angle of a 2D vector: "Vector".
void addKindRows(RowsEditor& editor, Plm::BlockFuncVec2Rot& block)
{
    editor.addRow(nullptr, QStringLiteral("Vector"),
                  changerOf(block.inputProp(), block, &Plm::BlockFuncVec2Rot::setInput));
}

} // namespace Ple::Be
