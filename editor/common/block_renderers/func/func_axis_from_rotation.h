#pragma once

#include "common/block_renderers/kind_renderer.h"

namespace Plm {
class BlockFuncAxisFromRotation;
}

namespace Ple::Br {

// The axes of a rotation's frame: icon only.
template <>
struct Kind<Plm::BlockFuncAxisFromRotation> {
    static const KeyLabel Labels[];
    static const KindFace Face;
};

using FuncAxisFromRotation = KindRenderer<Func, Plm::BlockFuncAxisFromRotation>;

} // namespace Ple::Br
