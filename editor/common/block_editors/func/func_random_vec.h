#pragma once

#include "common/block_editors/rows_editor.h"

namespace Plm {
class BlockFuncRandomVec;
}

namespace Ple::Be {

// A random vector: "Radius", whatever its vector type.
using FuncRandomVec = KindEditor<Plm::BlockFuncRandomVec>;

void addKindRows(RowsEditor& editor, Plm::BlockFuncRandomVec& block);

} // namespace Ple::Be
