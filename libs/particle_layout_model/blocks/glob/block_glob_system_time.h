/*
 * Defines a source block with one Float output; it differs from the other Float sources just by
 * its type and the factory name it returns.
 */
#pragma once

#include "particle_layout_model/blocks/glob/block_glob_value.h"

namespace Plm {

// The effect's time ("glob_system_time").
class BlockGlobSystemTime final : public BlockGlobValue<BlockGlobSystemTime, EnumConnectorType::Float> {
public:
    BlockGlobSystemTime() = default;
    explicit BlockGlobSystemTime(LoadTag tag)
        : BlockGlobValue(tag)
    {
    }

    static const utils::HashedString& staticFactoryName();
};

} // namespace Plm
