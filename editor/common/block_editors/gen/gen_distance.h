#pragma once

#include "common/block_editors/rows_editor.h"

namespace Plm {
class BlockGenDistance;
}

namespace Ple::Be {

// The distance generator: "Distance", "Start phase" and "Burst".
using GenDistance = KindEditor<Plm::BlockGenDistance>;

void addKindRows(RowsEditor& editor, Plm::BlockGenDistance& block);

} // namespace Ple::Be
