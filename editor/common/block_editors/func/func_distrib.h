#pragma once

#include "common/block_editors/rows_editor.h"

namespace Plm {
template <typename T>
class BlockFuncDistrib;
}

namespace Ple::Be {

// A value made of components (float, vec2, vec3): one row per component, "X", "Y", "Z".
template <typename T>
using FuncDistrib = KindEditor<Plm::BlockFuncDistrib<T>>;

template <typename T>
void addKindRows(RowsEditor& editor, Plm::BlockFuncDistrib<T>& block);

} // namespace Ple::Be
