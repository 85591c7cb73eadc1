#pragma once

#include "common/block_renderers/kind_renderer.h"

namespace Plm {
class BlockFuncRandomVec;
}

namespace Ple::Br {

// The random 2D or 3D vector: its length between bars; captioned and drawn by its dimension.
template <>
struct Kind<Plm::BlockFuncRandomVec> {
    static const KeyLabel Labels[];
    // The 3D vector's.
    static const KindFace Face;
    static const KindFace& faceOf(const Plm::BlockFuncRandomVec& block);
    static QString bodyText(const Plm::BlockFuncRandomVec& block);
};

using FuncRandomVec = KindRenderer<Func, Plm::BlockFuncRandomVec>;

} // namespace Ple::Br
