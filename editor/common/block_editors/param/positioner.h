#pragma once

#include "common/block_editors/rows_editor.h"

namespace Plm {
class BlockPositioner;
}

namespace Ple::Be {

// The emitter's positioner: "Position".
using Positioner = KindEditor<Plm::BlockPositioner>;

void addKindRows(RowsEditor& editor, Plm::BlockPositioner& block);

} // namespace Ple::Be
