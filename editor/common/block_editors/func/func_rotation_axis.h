#pragma once

#include "common/block_editors/rows_editor.h"

namespace Plm {
class BlockFuncRotationAxis;
}

namespace Ple::Be {

// A rotation about an axis: "Axis" and "Angle".
using FuncRotationAxis = KindEditor<Plm::BlockFuncRotationAxis>;

void addKindRows(RowsEditor& editor, Plm::BlockFuncRotationAxis& block);

} // namespace Ple::Be
