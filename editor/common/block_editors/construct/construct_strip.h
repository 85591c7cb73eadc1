#pragma once

#include "common/block_editors/rows_editor.h"

namespace Plm {
class BlockConstructStrip;
}

namespace Ple::Be {

// The strip constructor: its texture, rotation switch, size, colour, opacity and texture repeat.
using ConstructStrip = KindEditor<Plm::BlockConstructStrip>;

void addKindRows(RowsEditor& editor, Plm::BlockConstructStrip& block);

} // namespace Ple::Be
