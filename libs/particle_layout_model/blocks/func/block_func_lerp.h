/*
 * Declares an interpolation block whose three operands are properties that can also be fed through
 * inputs. Each property is bound to its block when the block is made, then filled by the default
 * constructor or from another block. The setters go through the property's edit, while the
 * connectors follow the external flags and not the values.
 */
#pragma once

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <type_traits>

namespace Plm {

// (1 - interp) * from + interp * to ("func_lerp_float", "_vec2", "_vec3").
template <typename T>
class BlockFuncLerp final : public BlockKind<BlockFuncLerp<T>, BlockFunc> {
    using Kind = BlockKind<BlockFuncLerp<T>, BlockFunc>;

public:
    // Connector keys, passed on by updateConnectors. They must stay distinct within the block.
    static constexpr int32_t FromKey = 0;
    static constexpr int32_t ToKey = 1;
    static constexpr int32_t InterpKey = 2;
    static constexpr int32_t OutputKey = 3;

    // "from", "to" zero and "interp" 0, all external; connectors built.
    BlockFuncLerp() { this->initialiseKind(); }
    using Kind::Kind;
    // Explicit, so a block can't be copied by accident, as when passed by value. The properties
    // are first bound to this new block, not to the other one; copyKind runs in the body because
    // the base is built before they exist.
    explicit BlockFuncLerp(const BlockFuncLerp& other)
        : Kind(other)
    {
        this->copyKind(other);
    }

    const T& from() const { return from_.value(); }
    const T& to() const { return to_.value(); }
    float interp() const { return interp_.value(); }
    PropBaseTyped<T>& fromProp() { return from_; }
    PropBaseTyped<T>& toProp() { return to_; }
    PropBaseTyped<float>& interpProp() { return interp_; }
    const PropBaseTyped<T>& fromProp() const { return from_; }
    const PropBaseTyped<T>& toProp() const { return to_; }
    const PropBaseTyped<float>& interpProp() const { return interp_; }

    void setFrom(const boost::optional<T>& value) { from_.edit(value); }
    void setTo(const boost::optional<T>& value) { to_.edit(value); }
    void setInterp(const boost::optional<float>& value) { interp_.edit(value); }

    // Output key 3, then inputs "from" (0), "to" (1), "interp" (2) while external.
    void updateConnectors() override;

private:
    // Gives the base access to the private KindName and propList.
    friend Kind;
    // The last branch takes every T that isn't float or vec2, so a further value type needs a
    // branch of its own or it would share the vec3 name.
    static constexpr const char* KindName = std::is_same_v<T, float>       ? "func_lerp_float"
                                            : std::is_same_v<T, glm::vec2> ? "func_lerp_vec2"
                                                                           : "func_lerp_vec3";

    static const auto& propList();

    Prop<T> from_{*this};
    Prop<T> to_{*this};
    Prop<float> interp_{*this};
};

// Keeps including files from instantiating these classes themselves; the source file holds the
// single instantiation of each.
extern template class BlockFuncLerp<float>;
extern template class BlockFuncLerp<glm::vec2>;
extern template class BlockFuncLerp<glm::vec3>;

} // namespace Plm
