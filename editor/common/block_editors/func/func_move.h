#pragma once

#include "common/block_editors/rows_editor.h"

namespace Plm {
class BlockFuncMove;
}

namespace Ple::Be {

// A value moving at a speed: "Speed (per sec.)" of the block's value type.
using FuncMove = KindEditor<Plm::BlockFuncMove>;

void addKindRows(RowsEditor& editor, Plm::BlockFuncMove& block);

} // namespace Ple::Be
