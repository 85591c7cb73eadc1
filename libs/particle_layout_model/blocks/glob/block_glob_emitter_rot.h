/*
 * Defines a source block whose single output is a Quat rather than a Vec3; the rest of its
 * behaviour is inherited from BlockGlobValue.
 */
#pragma once

#include "particle_layout_model/blocks/glob/block_glob_value.h"

namespace Plm {

// The emitter's rotation ("glob_emitter_rot").
class BlockGlobEmitterRot final : public BlockGlobValue<BlockGlobEmitterRot, EnumConnectorType::Quat> {
public:
    BlockGlobEmitterRot() = default;
    explicit BlockGlobEmitterRot(LoadTag tag)
        : BlockGlobValue(tag)
    {
    }

    static const utils::HashedString& staticFactoryName();
};

} // namespace Plm
