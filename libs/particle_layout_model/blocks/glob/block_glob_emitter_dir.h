/*
 * Defines a source block that outputs one Vec3 under key 0; building the output, cloning and
 * saving all come from the BlockGlobValue base.
 */
#pragma once

#include "particle_layout_model/blocks/glob/block_glob_value.h"

namespace Plm {

// The emitter's direction ("glob_emitter_dir").
class BlockGlobEmitterDir final : public BlockGlobValue<BlockGlobEmitterDir, EnumConnectorType::Vec3> {
public:
    BlockGlobEmitterDir() = default;
    explicit BlockGlobEmitterDir(LoadTag tag)
        : BlockGlobValue(tag)
    {
    }

    static const utils::HashedString& staticFactoryName();
};

} // namespace Plm
