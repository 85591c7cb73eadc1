#pragma once

#include "common/block_editors/rows_editor.h"

namespace Plm {
class BlockFuncVec2Rot;
}

namespace Ple::Be {

// The angle of a 2D vector: "Vector".
using FuncVec2Rot = KindEditor<Plm::BlockFuncVec2Rot>;

void addKindRows(RowsEditor& editor, Plm::BlockFuncVec2Rot& block);

} // namespace Ple::Be
