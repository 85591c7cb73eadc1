/*
 * Defines a source block with one Float output and nothing of its own to store, so saving writes
 * just an empty group named by the factory name.
 */
#pragma once

#include "particle_layout_model/blocks/glob/block_glob_value.h"

namespace Plm {

// The distance the emitter has travelled ("glob_emitter_traveled_dist").
class BlockGlobEmitterTraveledDist final : public BlockGlobValue<BlockGlobEmitterTraveledDist, EnumConnectorType::Float> {
public:
    BlockGlobEmitterTraveledDist() = default;
    explicit BlockGlobEmitterTraveledDist(LoadTag tag)
        : BlockGlobValue(tag)
    {
    }

    static const utils::HashedString& staticFactoryName();
};

} // namespace Plm
