/*
 * Declares the look and body text of the approximate-distance generator for code that names its
 * renderer type.
 */
#pragma once

#include "common/block_renderers/gen/generator.h"
#include "common/block_renderers/kind_renderer.h"

namespace Plm {
// A declaration is enough, as bodyText takes the block by reference.
class BlockGenApproxDistance;
}

namespace Ple::Br {

// The approximate-distance generator: the distance.
template <>
struct Kind<Plm::BlockGenApproxDistance> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockGenApproxDistance& block);
};

using GenApproxDistance = KindRenderer<Generator, Plm::BlockGenApproxDistance>;

} // namespace Ple::Br
