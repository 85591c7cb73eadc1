#pragma once

#include "common/block_editors/rows_editor.h"

namespace Plm {
class BlockGenApproxDistance;
}

namespace Ple::Be {

// The approximate distance generator: "Distance for 100% of part.".
using GenApproxDistance = KindEditor<Plm::BlockGenApproxDistance>;

void addKindRows(RowsEditor& editor, Plm::BlockGenApproxDistance& block);

} // namespace Ple::Be
