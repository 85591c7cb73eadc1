#pragma once

#include "common/block_editors/rows_editor.h"

namespace Plm {
template <typename T>
class BlockFuncLerp;
}

namespace Ple::Be {

// A linear interpolation (float, vec2, vec3): "A", "B" and "Interp.", not bounded to 0..1.
template <typename T>
using FuncLerp = KindEditor<Plm::BlockFuncLerp<T>>;

template <typename T>
void addKindRows(RowsEditor& editor, Plm::BlockFuncLerp<T>& block);

} // namespace Ple::Be
