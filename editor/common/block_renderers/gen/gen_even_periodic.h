#pragma once

#include "common/block_renderers/gen/generator.h"
#include "common/block_renderers/kind_renderer.h"

namespace Plm {
class BlockGenEvenPeriodic;
}

namespace Ple::Br {

// The even periodic generator: the rate, and each other setting that is on or differs from its
// neutral value.
template <>
struct Kind<Plm::BlockGenEvenPeriodic> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockGenEvenPeriodic& block);
};

using GenEvenPeriodic = KindRenderer<Generator, Plm::BlockGenEvenPeriodic>;

} // namespace Ple::Br
