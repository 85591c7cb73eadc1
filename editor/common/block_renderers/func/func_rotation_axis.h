#pragma once

#include "common/block_renderers/kind_renderer.h"

namespace Plm {
class BlockFuncRotationAxis;
}

namespace Ple::Br {

// The rotation about an axis: the axis, then "α" and the angle.
template <>
struct Kind<Plm::BlockFuncRotationAxis> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncRotationAxis& block);
};

using FuncRotationAxis = KindRenderer<Func, Plm::BlockFuncRotationAxis>;

} // namespace Ple::Br
