#pragma once

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"

#include "particle_system/func/rotation_math.h"

#include <glm/vec3.hpp>

#include <memory>

namespace Plm {

// The rotation whose frame has "firstAxis" and "secondAxis" as the two axes that "type" names
// ("func_rotation_from_axes").
class BlockFuncRotationFromAxes final : public BlockKind<BlockFuncRotationFromAxes, BlockFunc> {
public:
    using EnumType = Ps::EnumRotationFromAxesType;
    static constexpr int32_t FirstAxisKey = 0;
    static constexpr int32_t SecondAxisKey = 1;
    static constexpr int32_t OutputKey = 2;

    // Type 0, "firstAxis" (1, 0, 0), "secondAxis" (0, 1, 0), internal; connectors built.
    BlockFuncRotationFromAxes() { initialiseKind(); }
    using BlockKind::BlockKind;
    explicit BlockFuncRotationFromAxes(const BlockFuncRotationFromAxes& other)
        : BlockKind(other)
    {
        copyKind(other);
    }

    EnumType type() const { return type_.value(); }
    const glm::vec3& firstAxis() const { return firstAxis_.value(); }
    const glm::vec3& secondAxis() const { return secondAxis_.value(); }
    bool isFirstAxisExternal() const { return firstAxis_.isExternal(); }
    bool isSecondAxisExternal() const { return secondAxis_.isExternal(); }
    PropBaseTyped<EnumType>& typeProp() { return type_; }
    PropBaseTyped<glm::vec3>& firstAxisProp() { return firstAxis_; }
    PropBaseTyped<glm::vec3>& secondAxisProp() { return secondAxis_; }
    const PropBaseTyped<glm::vec3>& firstAxisProp() const { return firstAxis_; }
    const PropBaseTyped<glm::vec3>& secondAxisProp() const { return secondAxis_; }
    void setType(const boost::optional<EnumType>& value) { type_.edit(value); }
    void setFirstAxis(const boost::optional<glm::vec3>& value) { firstAxis_.edit(value); }
    void setSecondAxis(const boost::optional<glm::vec3>& value) { secondAxis_.edit(value); }
    // Nothing when the flag is unchanged; else the connectors are rebuilt and the block touched.
    void setFirstAxisExternal(bool external);
    void setSecondAxisExternal(bool external);

    // Inputs "firstAxis" (0) and "secondAxis" (1) while external, then the rotation output key 2.
    void updateConnectors() override;

private:
    friend BlockKind;
    static constexpr const char* KindName = "func_rotation_from_axes";

    static const auto& propList();

    Prop<EnumType> type_{*this};
    Prop<glm::vec3> firstAxis_{*this};
    Prop<glm::vec3> secondAxis_{*this};
};

} // namespace Plm
