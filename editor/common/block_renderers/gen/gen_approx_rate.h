#pragma once

#include "common/block_renderers/gen/generator.h"
#include "common/block_renderers/kind_renderer.h"

namespace Plm {
class BlockGenApproxRate;
}

namespace Ple::Br {

// The approximate-rate generator: the rate, and the fixed time when on.
template <>
struct Kind<Plm::BlockGenApproxRate> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockGenApproxRate& block);
};

using GenApproxRate = KindRenderer<Generator, Plm::BlockGenApproxRate>;

} // namespace Ple::Br
