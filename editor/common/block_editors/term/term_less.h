#pragma once

#include "common/block_editors/rows_editor.h"

namespace Plm {
class BlockTermLess;
}

namespace Ple::Be {

// The terminator comparing two values: "Less. value" and "Great. value".
using TermLess = KindEditor<Plm::BlockTermLess>;

void addKindRows(RowsEditor& editor, Plm::BlockTermLess& block);

} // namespace Ple::Be
