/*
 * Defines a Vec3 source block without properties; create() builds its output, while a directly
 * constructed block has none until updateConnectors runs.
 */
#pragma once

#include "particle_layout_model/blocks/glob/block_glob_value.h"

namespace Plm {

// The emitter's position ("glob_emitter_pos").
class BlockGlobEmitterPos final : public BlockGlobValue<BlockGlobEmitterPos, EnumConnectorType::Vec3> {
public:
    BlockGlobEmitterPos() = default;
    explicit BlockGlobEmitterPos(LoadTag tag)
        : BlockGlobValue(tag)
    {
    }

    static const utils::HashedString& staticFactoryName();
};

} // namespace Plm
