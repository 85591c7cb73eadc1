#pragma once

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_kind.h"

#include <memory>

namespace Plm {

// The X, Y and Z axes of a rotation's frame ("func_axis_from_rotation").
class BlockFuncAxisFromRotation final : public BlockKind<BlockFuncAxisFromRotation, BlockFunc> {
public:
    static constexpr int32_t InputKey = 0;
    // Axis i goes out on key FirstOutputKey + i.
    static constexpr int32_t FirstOutputKey = 1;

    BlockFuncAxisFromRotation() { initialiseKind(); }
    using BlockKind::BlockKind;
    explicit BlockFuncAxisFromRotation(const BlockFuncAxisFromRotation& other)
        : BlockKind(other)
    {
        copyKind(other);
    }

    // The rotation input key 0, then three vec3 outputs.
    void updateConnectors() override;

private:
    friend BlockKind;
    static constexpr const char* KindName = "func_axis_from_rotation";

    // No properties of its own: the kind's group is stored empty.
    static const auto& propList();
};

} // namespace Plm
