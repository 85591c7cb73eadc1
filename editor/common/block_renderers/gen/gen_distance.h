#pragma once

#include "common/block_renderers/gen/generator.h"
#include "common/block_renderers/kind_renderer.h"

namespace Plm {
class BlockGenDistance;
}

namespace Ple::Br {

// The distance generator: the distance between bars, the start phase and the burst.
template <>
struct Kind<Plm::BlockGenDistance> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockGenDistance& block);
};

using GenDistance = KindRenderer<Generator, Plm::BlockGenDistance>;

} // namespace Ple::Br
