#pragma once

#include "common/block_editors/rows_editor.h"

namespace Plm {
class BlockFuncTransform;
}

namespace Ple::Be {

// A 2D transform: "Translation", "Rotation" and "Scale", none of them an input.
using FuncTransform = KindEditor<Plm::BlockFuncTransform>;

void addKindRows(RowsEditor& editor, Plm::BlockFuncTransform& block);

} // namespace Ple::Be
