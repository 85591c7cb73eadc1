#pragma once

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"

#include <glm/vec3.hpp>

#include <memory>

namespace Plm {

// The rotation about "axis" by "angle" degrees ("func_rotation_axis").
class BlockFuncRotationAxis final : public BlockKind<BlockFuncRotationAxis, BlockFunc> {
public:
    static constexpr int32_t AxisKey = 0;
    static constexpr int32_t AngleKey = 1;
    static constexpr int32_t OutputKey = 2;

    // "axis" (0, 0, 1), "angle" 1, both internal; connectors built.
    BlockFuncRotationAxis() { initialiseKind(); }
    using BlockKind::BlockKind;
    explicit BlockFuncRotationAxis(const BlockFuncRotationAxis& other)
        : BlockKind(other)
    {
        copyKind(other);
    }

    const glm::vec3& axis() const { return axis_.value(); }
    float angle() const { return angle_.value(); }
    bool isAxisExternal() const { return axis_.isExternal(); }
    bool isAngleExternal() const { return angle_.isExternal(); }
    PropBaseTyped<glm::vec3>& axisProp() { return axis_; }
    PropBaseTyped<float>& angleProp() { return angle_; }
    void setAxis(const boost::optional<glm::vec3>& value) { axis_.edit(value); }
    void setAngle(const boost::optional<float>& value) { angle_.edit(value); }
    // Each rebuilds the connectors, then touches (deep).
    void setAxisExternal(bool external);
    void setAngleExternal(bool external);

    // Inputs "axis" (0) and "angle" (1) while external, then the rotation output key 2.
    void updateConnectors() override;

private:
    friend BlockKind;
    static constexpr const char* KindName = "func_rotation_axis";

    static const auto& propList();

    Prop<glm::vec3> axis_{*this};
    Prop<float> angle_{*this};
};

} // namespace Plm
