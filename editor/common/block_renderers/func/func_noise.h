#pragma once

#include "common/block_renderers/kind_renderer.h"

namespace Plm {
class BlockFuncNoise;
}

namespace Ple::Br {

// The 3D turbulence: smoothness, output range and scale on four lines.
template <>
struct Kind<Plm::BlockFuncNoise> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncNoise& block);
};

using FuncNoise = KindRenderer<Func, Plm::BlockFuncNoise>;

} // namespace Ple::Br
