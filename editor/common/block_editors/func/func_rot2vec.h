#pragma once

#include "common/block_editors/rows_editor.h"

namespace Plm {
class BlockFuncRot2Vec;
}

namespace Ple::Be {

// A 2D vector from an angle in degrees: "Angle" and "Length".
using FuncRot2Vec = KindEditor<Plm::BlockFuncRot2Vec>;

void addKindRows(RowsEditor& editor, Plm::BlockFuncRot2Vec& block);

} // namespace Ple::Be
