#include "common/block_editors/func/func_vec2rot.h"

#include "particle_layout_model/blocks/func/block_func_vec2rot.h"

#include <QString>

namespace Ple::Be {

void addKindRows(RowsEditor& editor, Plm::BlockFuncVec2Rot& block)
{
    editor.addRow(nullptr, QStringLiteral("Vector"),
                  changerOf(block.inputProp(), block, &Plm::BlockFuncVec2Rot::setInput));
}

} // namespace Ple::Be
