#pragma once

#include "common/block_renderers/kind_renderer.h"

namespace Plm {
class BlockFuncTransform;
}

namespace Ple::Br {

// The 2D affine transformation or its inverse: translation, rotation and scale.
template <>
struct Kind<Plm::BlockFuncTransform> {
    // The transformation's, not inverted.
    static const KindFace Face;
    static const KindFace& faceOf(const Plm::BlockFuncTransform& block);
    static QString bodyText(const Plm::BlockFuncTransform& block);
};

using FuncTransform = KindRenderer<Func, Plm::BlockFuncTransform>;

} // namespace Ple::Br
