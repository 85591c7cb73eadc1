#pragma once

#include "common/block_editors/rows_editor.h"

namespace Plm {
class BlockFuncRandom;
}

namespace Ple::Be {

// A random number: "Start" and "End".
using FuncRandom = KindEditor<Plm::BlockFuncRandom>;

void addKindRows(RowsEditor& editor, Plm::BlockFuncRandom& block);

} // namespace Ple::Be
