#pragma once

#include "common/block_renderers/kind_renderer.h"
#include "common/block_renderers/param/param.h"

namespace Plm {
class BlockParamLifetime;
}

namespace Ple::Br {

// The particle's lifetime: caption and icon only; it never reads its block.
template <>
struct Kind<Plm::BlockParamLifetime> {
    static const KindFace Face;
};

using ParamLifetime = KindRenderer<Param, Plm::BlockParamLifetime>;

} // namespace Ple::Br
