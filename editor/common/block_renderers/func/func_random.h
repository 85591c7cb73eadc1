#pragma once

#include "common/block_renderers/kind_renderer.h"

namespace Plm {
class BlockFuncRandom;
}

namespace Ple::Br {

// The random number: its range as "[start; end)".
template <>
struct Kind<Plm::BlockFuncRandom> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncRandom& block);
};

using FuncRandom = KindRenderer<Func, Plm::BlockFuncRandom>;

} // namespace Ple::Br
