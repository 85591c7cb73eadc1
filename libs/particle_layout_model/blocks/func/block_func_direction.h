/*
 * Declares a block template that yields a direction between two points, scaled by a length, for 2D
 * and 3D vectors. Its state is three properties, each able to hold a value or be fed through an
 * input connector. Getters read the effective values, setters edit the overrides, and
 * updateConnectors() turns the external modes into inputs. The template's larger members are
 * defined in the source file, which also instantiates the two supported vector types.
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

// The unit vector from "from" towards "to", times "length" ("func_direction_vec2", "_vec3").
template <typename T>
class BlockFuncDirection final : public BlockKind<BlockFuncDirection<T>, BlockFunc> {
    using Kind = BlockKind<BlockFuncDirection<T>, BlockFunc>;

public:
    static constexpr int32_t FromKey = 0;
    static constexpr int32_t ToKey = 1;
    static constexpr int32_t LengthKey = 2;
    static constexpr int32_t OutputKey = 3;

    // "from", "to" zero and external; "length" 1, internal; connectors built.
    BlockFuncDirection() { this->initialiseKind(); }
    using Kind::Kind;
    // Being explicit, this constructor rules out implicit copies such as passing the block by
    // value.
    explicit BlockFuncDirection(const BlockFuncDirection& other)
        : Kind(other)
    {
        // The properties of this class do not exist yet while the Kind base is being constructed,
        // so they are copied here in the body.
        this->copyKind(other);
    }

    const T& from() const { return from_.value(); }
    const T& to() const { return to_.value(); }
    float length() const { return length_.value(); }
    PropBaseTyped<T>& fromProp() { return from_; }
    PropBaseTyped<T>& toProp() { return to_; }
    PropBaseTyped<float>& lengthProp() { return length_; }
    const PropBaseTyped<T>& fromProp() const { return from_; }
    const PropBaseTyped<T>& toProp() const { return to_; }
    const PropBaseTyped<float>& lengthProp() const { return length_; }

    void setFrom(const boost::optional<T>& value) { from_.edit(value); }
    void setTo(const boost::optional<T>& value) { to_.edit(value); }
    void setLength(const boost::optional<float>& value) { length_.edit(value); }

    // Output key 3, then inputs "from" (0), "to" (1), "length" (2) while external.
    void updateConnectors() override;

private:
    friend Kind;
    // Any T other than glm::vec2 takes the vec3 name, so a further vector type would need its own
    // case.
    static constexpr const char* KindName =
        std::is_same_v<T, glm::vec2> ? "func_direction_vec2" : "func_direction_vec3";

    // The return type is deduced from the definition, so the function can be used only after that
    // definition, in the source file.
    static const auto& propList();

    // Each property is bound to this block on construction, so a copied block must bind its own
    // properties too.
    Prop<T> from_{*this};
    Prop<T> to_{*this};
    Prop<float> length_{*this};
};

// Keeps including files from instantiating these two versions themselves; they link against the
// source file's code.
extern template class BlockFuncDirection<glm::vec2>;
extern template class BlockFuncDirection<glm::vec3>;

} // namespace Plm
