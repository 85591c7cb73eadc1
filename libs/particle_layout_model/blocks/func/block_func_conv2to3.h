#pragma once

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"

#include <memory>

namespace Plm {

// (input x, input y, "z") ("func_conv2to3").
class BlockFuncConv2to3 final : public BlockKind<BlockFuncConv2to3, BlockFunc> {
public:
    static constexpr int32_t InputKey = 0;
    static constexpr int32_t ZKey = 1;
    static constexpr int32_t OutputKey = 2;

    // "z" 0, internal; connectors built.
    BlockFuncConv2to3() { initialiseKind(); }
    using BlockKind::BlockKind;
    explicit BlockFuncConv2to3(const BlockFuncConv2to3& other)
        : BlockKind(other)
    {
        copyKind(other);
    }

    float z() const { return z_.value(); }
    bool isZExternal() const { return z_.isExternal(); }
    PropBaseTyped<float>& zProp() { return z_; }
    void setZ(const boost::optional<float>& value) { z_.edit(value); }

    // The vec2 input key 0, input "z" (1) while external, then the vec3 output key 2.
    void updateConnectors() override;

private:
    friend BlockKind;
    static constexpr const char* KindName = "func_conv2to3";

    static const auto& propList();

    Prop<float> z_{*this};
};

} // namespace Plm
