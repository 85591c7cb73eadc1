#pragma once

#include "common/block_renderers/kind_renderer.h"

namespace Plm {
class BlockFuncRot2Vec;
}

namespace Ple::Br {

// The 2D vector from an angle: the angle and the length.
template <>
struct Kind<Plm::BlockFuncRot2Vec> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncRot2Vec& block);
};

using FuncRot2Vec = KindRenderer<Func, Plm::BlockFuncRot2Vec>;

} // namespace Ple::Br
