#pragma once

#include "common/block_editors/rows_editor.h"

namespace Plm {
class BlockFuncConv2to3;
}

namespace Ple::Be {

// A 2D vector made 3D: "Z".
using FuncConv2to3 = KindEditor<Plm::BlockFuncConv2to3>;

void addKindRows(RowsEditor& editor, Plm::BlockFuncConv2to3& block);

} // namespace Ple::Be
