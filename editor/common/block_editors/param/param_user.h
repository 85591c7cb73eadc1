#pragma once

#include "common/block_editors/rows_editor.h"

namespace Plm {
template <typename T>
class BlockParamUserTyped;
class BlockParamPosition;
class BlockParamVelocity;
} // namespace Plm

namespace Ple::Be {

// A user parameter (float, vec2, vec3, quat): "Name", "Shared burst", "Init value".
template <typename T>
using ParamUser = KindEditor<Plm::BlockParamUserTyped<T>>;
// The velocity and the position: their switches, then the rows of a vec3 user parameter.
using ParamVelocity = KindEditor<Plm::BlockParamVelocity>;
using ParamPosition = KindEditor<Plm::BlockParamPosition>;

template <typename T>
void addKindRows(RowsEditor& editor, Plm::BlockParamUserTyped<T>& block);
void addKindRows(RowsEditor& editor, Plm::BlockParamVelocity& block);
void addKindRows(RowsEditor& editor, Plm::BlockParamPosition& block);

} // namespace Ple::Be
