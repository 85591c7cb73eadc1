#pragma once

#include "common/block_renderers/gen/generator.h"
#include "common/block_renderers/kind_renderer.h"

namespace Plm {
class BlockGenPeriodic;
}

namespace Ple::Br {

// The periodic generator: the rate, the fixed time and shots when on, the start phase and the burst.
template <>
struct Kind<Plm::BlockGenPeriodic> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockGenPeriodic& block);
};

using GenPeriodic = KindRenderer<Generator, Plm::BlockGenPeriodic>;

} // namespace Ple::Br
