#pragma once

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/blocks/func/enum_vector_types.h"
#include "particle_layout_model/props/prop.h"

#include <memory>

namespace Plm {

// A random 2D or 3D vector of length "radius" ("func_random_vec").
class BlockFuncRandomVec final : public BlockKind<BlockFuncRandomVec, BlockFunc> {
public:
    static constexpr int32_t RadiusKey = 0;
    static constexpr int32_t OutputKey = 1;

    // "radius" 1, internal; connectors built.
    explicit BlockFuncRandomVec(EnumVectorTypes type);
    using BlockKind::BlockKind;
    explicit BlockFuncRandomVec(const BlockFuncRandomVec& other)
        : BlockKind(other)
    {
        copyKind(other);
    }

    static std::unique_ptr<BlockFuncRandomVec> create(EnumVectorTypes type);

    EnumVectorTypes type() const { return type_.value(); }
    // Any type but Vec2 counts as 3D.
    bool is3d() const { return type() != EnumVectorTypes::Vec2; }
    float radius() const { return radius_.value(); }
    bool isRadiusExternal() const { return radius_.isExternal(); }
    PropBaseTyped<EnumVectorTypes>& typeProp() { return type_; }
    PropBaseTyped<float>& radiusProp() { return radius_; }
    void setRadius(const boost::optional<float>& value) { radius_.edit(value); }
    // Rebuilds the connectors, then touches (deep).
    void setRadiusExternal(bool external);

    // Input "radius" (0) while external, then the vec2 or vec3 output key 1.
    void updateConnectors() override;

private:
    friend BlockKind;
    static constexpr const char* KindName = "func_random_vec";

    static const auto& propList();

    SharedProp<EnumVectorTypes> type_{*this};
    Prop<float> radius_{*this};
};

} // namespace Plm
