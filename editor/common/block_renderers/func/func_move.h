#pragma once

#include "common/block_renderers/kind_renderer.h"

namespace Plm {
class BlockFuncMove;
}

namespace Ple::Br {

// The movement at a speed: the speed per second; captioned by the moved value's type.
template <>
struct Kind<Plm::BlockFuncMove> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static const KindFace& faceOf(const Plm::BlockFuncMove& block);
    static QString bodyText(const Plm::BlockFuncMove& block);
};

using FuncMove = KindRenderer<Func, Plm::BlockFuncMove>;

} // namespace Ple::Br
