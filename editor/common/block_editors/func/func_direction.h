#pragma once

#include "common/block_editors/rows_editor.h"

namespace Plm {
template <typename T>
class BlockFuncDirection;
}

namespace Ple::Be {

// A direction (vec2, vec3): "From", "To" and "Length".
template <typename T>
using FuncDirection = KindEditor<Plm::BlockFuncDirection<T>>;

template <typename T>
void addKindRows(RowsEditor& editor, Plm::BlockFuncDirection<T>& block);

} // namespace Ple::Be
