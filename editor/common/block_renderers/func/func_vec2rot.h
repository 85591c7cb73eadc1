#pragma once

#include "common/block_renderers/kind_renderer.h"

namespace Plm {
class BlockFuncVec2Rot;
}

namespace Ple::Br {

// The angle of a 2D vector: the vector.
template <>
struct Kind<Plm::BlockFuncVec2Rot> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncVec2Rot& block);
};

using FuncVec2Rot = KindRenderer<Func, Plm::BlockFuncVec2Rot>;

} // namespace Ple::Br
