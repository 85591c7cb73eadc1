/*
 * Defines a Float source block on top of BlockGlobValue, which reaches staticFactoryName through
 * the derived type, without a virtual call.
 */
#pragma once

#include "particle_layout_model/blocks/glob/block_glob_value.h"

namespace Plm {

// The emitter's time ("glob_time").
class BlockGlobTime final : public BlockGlobValue<BlockGlobTime, EnumConnectorType::Float> {
public:
    BlockGlobTime() = default;
    explicit BlockGlobTime(LoadTag tag)
        : BlockGlobValue(tag)
    {
    }

    static const utils::HashedString& staticFactoryName();
};

} // namespace Plm
