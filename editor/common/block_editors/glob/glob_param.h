#pragma once

#include "common/block_editors/rows_editor.h"

namespace Plm {
template <typename T>
class BlockGlobParamTyped;
}

namespace Ple::Be {

// A global parameter (float, vec2, vec3, quat): "Name" and "Default value", which is never an
// input.
template <typename T>
using GlobParam = KindEditor<Plm::BlockGlobParamTyped<T>>;

template <typename T>
void addKindRows(RowsEditor& editor, Plm::BlockGlobParamTyped<T>& block);

} // namespace Ple::Be
