#pragma once

#include "common/block_editors/rows_editor.h"

namespace Plm {
class BlockFuncNoise;
}

namespace Ple::Be {

// A noise vector: its switches and smoothness, then the "Output range" group.
using FuncNoise = KindEditor<Plm::BlockFuncNoise>;

void addKindRows(RowsEditor& editor, Plm::BlockFuncNoise& block);

} // namespace Ple::Be
