#pragma once

#include "common/block_renderers/kind_renderer.h"

namespace Plm {
class BlockFuncConv2to3;
}

namespace Ple::Br {

// The 2D to 3D conversion: the input with the added z.
template <>
struct Kind<Plm::BlockFuncConv2to3> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncConv2to3& block);
};

using FuncConv2to3 = KindRenderer<Func, Plm::BlockFuncConv2to3>;

} // namespace Ple::Br
