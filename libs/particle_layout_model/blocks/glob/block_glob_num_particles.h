#pragma once

#include "particle_layout_model/blocks/glob/block_glob_value.h"

namespace Plm {

// The emitter's number of particles, as a float ("glob_num_particles").
class BlockGlobNumParticles final : public BlockGlobValue<BlockGlobNumParticles, EnumConnectorType::Float> {
public:
    BlockGlobNumParticles() = default;
    explicit BlockGlobNumParticles(LoadTag tag)
        : BlockGlobValue(tag)
    {
    }

    static const utils::HashedString& staticFactoryName();
};

} // namespace Plm
